#!/usr/bin/env bash
# Fuzzes the bilevel decoders (CCITT Group 3/4, MMR, the CCITT TIFF reader
# and JBIG2) for a number of seconds, starting from seeds made of the libtiff
# fax strips of tests/image/ccitt_fixtures.h.
#
#   scripts/fuzz-fax.sh [seconds] [extra libFuzzer arguments...]
#
# Builds and runs tests/fuzz/fax_fuzz.cpp through scripts/fuzz.sh with
# clang 16 (clang-16 and libclang-rt-16-dev). Crash files land in build/fuzz/fax_fuzz/artifacts/.
# Not part of CI.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-300}"
shift $(( $# >= 1 ? 1 : 0 ))

seeds="$root/build/fuzz/fax_fuzz/seeds"
mkdir -p "$seeds"
# Each seed: decoder, width (2 bytes), height - 1, K, flags, split, data.
python3 - "$root/tests/image/ccitt_fixtures.h" "$seeds" <<'PY'
import re, sys, pathlib
text = open(sys.argv[1]).read()
out = pathlib.Path(sys.argv[2])
widths = {m.group(1): int(m.group(2)) for m in re.finditer(r'k(\w+)Width = (\d+);', text)}
heights = {m.group(1): m.group(2).count('{') for m in re.finditer(r'k(\w+)Runs = \{(.*?)\n\};', text, re.S)}
params = {'G4': (-1, 0), 'G3OneDimensional': (0, 1), 'G3TwoDimensional': (3, 1), 'G3NoEol': (0, 0),
          'G3NoEolAligned': (0, 2), 'G3EolAligned': (0, 3)}
for m in re.finditer(r'k(Coverage|Shapes)(\w+)\[\] = \{(.*?)\};', text, re.S):
    picture, coding, body = m.groups()
    if coding not in params:
        continue
    data = bytes(int(x, 16) for x in re.findall(r'0x([0-9a-f]{2})', body))
    k, flags = params[coding]
    # The harness adds 1 to the width and takes the height modulo 64.
    w = widths[picture] - 1
    h = (heights[picture] - 1) % 64
    for mode in (0, 1, 2) if k < 0 else (0, 2):
        head = bytes([mode, w >> 8, w & 255, h, k & 255, flags, 0])
        (out / f'{picture}{coding}_{mode}').write_bytes(head + data)
PY

# The engine's Result is std::expected, which libstdc++ 12 offers only to
# compilers that announce C++20 concepts in full: clang 16 handles the
# header once told so (clang 14 does not).
export CXX_FUZZ="${CXX_FUZZ:-clang++-16}"
export CXX_FUZZ_FLAGS="${CXX_FUZZ_FLAGS:--std=c++2b -D__cpp_concepts=202002L -Wno-macro-redefined}"
# JBIG2 seeds: the JBIG2 image streams of the sample PDFs, when they are
# beside the repository (poppler-utils and qpdf find and copy them).
corpus="$root/../shared/corpus"
if [ -d "$corpus" ] && command -v pdfimages >/dev/null && command -v qpdf >/dev/null; then
  for pdf in $(grep -l -a JBIG2Decode "$corpus"/robustness/*.pdf 2>/dev/null | head -60); do
    { timeout 20 pdfimages -list "$pdf" 2>/dev/null || true; } | awk '$9 == "jbig2" && $11 ~ /^[0-9]+$/ {print $4, $5, $11}' |
      while read -r w h object; do
        data="$(mktemp)"
        timeout 20 qpdf --show-object="$object" --raw-stream-data "$pdf" > "$data" 2>/dev/null || { rm -f "$data"; continue; }
        python3 - "$data" "$w" "$h" "$seeds/jbig2_$(basename "$pdf" .pdf)_$object" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
w, h = int(sys.argv[2]) - 1, int(sys.argv[3]) - 1
if w < 65536 and h < 65536:
    # Decoder 3, width, height low byte, height high byte, flags (keep
    # samples), no globals.
    open(sys.argv[4], 'wb').write(bytes([3, w >> 8, w & 255, h & 255, h >> 8, 1, 0]) + data)
PY
        rm -f "$data"
      done
  done
fi

exec "$root/scripts/fuzz.sh" fax_fuzz "$seconds" "$@" "$seeds"
