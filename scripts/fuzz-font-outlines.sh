#!/usr/bin/env bash
# Fuzzes the Word outline conversion (CFF to TrueType, the space glyph) and
# the editable coverage builder for a number of seconds, starting from small
# TrueType and CFF fonts made with python3-fonttools (the fixture fonts of
# the outline tests).
#
#   scripts/fuzz-font-outlines.sh [seconds] [extra libFuzzer arguments...]
#
# Builds and runs tests/fuzz/font_outlines_fuzz.cpp through scripts/fuzz.sh
# with clang 16 (clang-16 and libclang-rt-16-dev), under address and
# undefined-behaviour sanitizers. Crash files land in
# build/fuzz/font_outlines_fuzz/artifacts/. Not part of CI.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-300}"
shift $(( $# >= 1 ? 1 : 0 ))

seeds="$root/build/fuzz/font_outlines_fuzz/seeds"
mkdir -p "$seeds"
if [ -z "$(ls -A "$seeds")" ]; then
  # The test header holds the script between its R"PY( and )PY" markers.
  script="$(mktemp)"
  sed -n '/kOutlineFontScript = R"PY(/,/^)PY";/p' "$root/tests/docx/fonts/outline_fixture_fonts.h" | sed '1d;$d' > "$script"
  /usr/bin/python3 "$script" "$seeds"
  rm -f "$script"
fi

export CXX_FUZZ="${CXX_FUZZ:-clang++-16}"
# See scripts/fuzz-fax.sh: libstdc++ 12's std::expected needs clang 16 told
# that C++20 concepts are complete.
export CXX_FUZZ_FLAGS="${CXX_FUZZ_FLAGS:--std=c++2b -D__cpp_concepts=202002L -Wno-macro-redefined -I/usr/include/freetype2}"
exec "$root/scripts/fuzz.sh" font_outlines_fuzz "$seconds" -max_len=65536 "$@" "$seeds"
