#!/usr/bin/env bash
# Converts one PDF to .docx with a Release build of the engine.
#   scripts/convert.sh in.pdf [out.docx] [nxpdf-convert options...]
# Without arguments it converts the sample in samples/ to build/release/sample.docx.
# The exit status is the converter's status value (0 on success).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

build="$root/build/release"
log="$build/convert-build.log"
mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNXPDF_BUILD_TESTS=OFF &&
       cmake --build "$build" -j "$(nproc)" --target nxpdf-convert; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "convert: the build failed" >&2
  exit 1
fi

if [ $# -eq 0 ]; then
  set -- "$root/samples/sample.pdf" "$build/sample.docx"
fi
exec "$build/tools/nxpdf-convert" "$@"
