#!/usr/bin/env bash
# Converts one PDF to .docx with a Release build of the engine.
#   scripts/convert.sh in.pdf [out.docx] [nxpdf-convert options...]
# Without arguments it converts the sample in samples/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNXPDF_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target nxpdf-convert >/dev/null

if [ $# -eq 0 ]; then
  set -- "$root/samples/sample.pdf" "$build/sample.docx"
fi
exec "$build/tools/nxpdf-convert" "$@"
