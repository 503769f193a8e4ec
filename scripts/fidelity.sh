#!/usr/bin/env bash
# Builds the converter in Release and scores it on the corpus documents with
# the shared fidelity tool, printing its summary. Not part of CI.
#
#   scripts/fidelity.sh [corpus-dir] [out-dir]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
NXPDF_EXTRA_DEPS=1 "$root/scripts/install-deps.sh"
corpus="${1:-$root/../shared/corpus/documents}"
out="${2:-$root/build/fidelity}"
tool="$root/../shared/tools/fidelity/run.py"
if [ ! -d "$corpus" ] || [ ! -f "$tool" ]; then
  echo "fidelity: no corpus at $corpus or no tool at $tool, skipping"
  exit 0
fi
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNXPDF_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target nxpdf-convert -j"${NXPDF_JOBS:-4}" >/dev/null
rm -rf "$out"
/usr/bin/python3 "$tool" --corpus "$corpus" --out "$out" --ours "$build/tools/nxpdf-convert --quiet {src} {dst}"
cat "$out/summary.md"
