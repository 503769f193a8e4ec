#!/usr/bin/env bash
# Times hostile raster pages with the Release build: a tiling cell that
# paints its own pattern, 4,096 tiles of a 10,000-path cell, and 1,000 paths
# under one soft mask (scripts/raster-page.py). Each must end fast, refused
# by its limit or its re-entry guard where it has one.
#   bench/raster-hostile.sh [work-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
NXPDF_EXTRA_DEPS=1 "$root/scripts/install-deps.sh"
build="$root/build/release"
mkdir -p "$build"
{ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNXPDF_BUILD_TESTS=OFF &&
  cmake --build "$build" -j 2 --target nxpdf-page-pictures; } >"$build/raster-hostile-build.log" 2>&1
work=${1:-$(mktemp -d)}
for kind in self-tiling many-tiles masked-paths; do
  /usr/bin/python3 "$root/scripts/raster-page.py" "$work/$kind.pdf" 1 "$kind"
  echo "== $kind"
  /usr/bin/time -v "$build/tools/nxpdf-page-pictures" "$work/$kind.pdf" "$work/$kind" 2>&1 >/dev/null |
    grep -E "^warning|Elapsed|Maximum resident"
done
