#!/usr/bin/env bash
# Builds one libFuzzer target from tests/fuzz/<name>.cpp with Debian clang
# (-fsanitize=fuzzer,address,undefined) and runs it for a number of seconds.
#
#   scripts/fuzz.sh <name> [seconds] [extra libFuzzer arguments...]
#   scripts/fuzz.sh --list
#
# A target names the engine sources it needs, and extra link flags, in
# comment lines of its own file (globs allowed, relative to the repository):
#
#   // fuzz-sources: src/syntax/lexer.cpp src/syntax/parser.cpp
#   // fuzz-libs: -lz
#
# A target over the whole engine names its CMake target instead
# (// fuzz-engine: convert_fuzz); the engine is then built with CMake in
# build/fuzz-engine. Extra folders of seeds may follow the seconds, for
# example PDFs each prefixed with the byte 2 (convert_fuzz's mode byte for a
# whole file in the default layout).
#
# Seeds are taken from tests/fuzz/<name>_seeds/ when that folder exists; the
# growing corpus and any crash files stay in build/fuzz/<name>/. Needs the
# packages clang-16 and libclang-rt-16-dev (NXPDF_EXTRA_DEPS=1
# scripts/install-deps.sh). Not part of CI.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [ "${1:-}" = "--list" ]; then
  for f in "$root"/tests/fuzz/*.cpp; do [ -e "$f" ] && basename "$f" .cpp; done
  exit 0
fi
if [ $# -lt 1 ]; then
  echo "usage: $0 <name> [seconds] [libFuzzer args...] | --list" >&2
  exit 2
fi

name="$1"
seconds="${2:-60}"
shift $(( $# >= 2 ? 2 : 1 ))
case "$name" in
  *[!A-Za-z0-9_]*) echo "fuzz target names are letters, digits and '_'" >&2; exit 2 ;;
esac
case "$seconds" in
  ''|*[!0-9]*) echo "seconds must be a whole number" >&2; exit 2 ;;
esac

target="$root/tests/fuzz/$name.cpp"
[ -f "$target" ] || { echo "no such fuzz target: $target" >&2; exit 2; }

# The engine is C++23 and its headers use std::expected. libstdc++ 12 hides it
# unless __cpp_concepts says 202002, which clang 16 supports without saying so
# and clang 14 does not support; so take clang 16 and tell the library.
default_cxx=clang++
std_flags=(-std=c++2b)
if command -v clang++-16 >/dev/null; then
  default_cxx=clang++-16
  std_flags+=(-D__cpp_concepts=202002L -Wno-builtin-macro-redefined -Wno-macro-redefined)
fi
CXX="${CXX_FUZZ:-$default_cxx}"
command -v "$CXX" >/dev/null || { echo "$CXX not found: install clang-16 and libclang-rt-16-dev (NXPDF_EXTRA_DEPS=1)" >&2; exit 2; }

out="$root/build/fuzz/$name"
mkdir -p "$out/corpus" "$out/artifacts"
export LSAN_OPTIONS="suppressions=$root/tests/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
corpora=("$out/corpus")
[ -d "$root/tests/fuzz/${name}_seeds" ] && corpora+=("$root/tests/fuzz/${name}_seeds")

# run_fuzzer <binary> [libFuzzer arguments...]: new units go to the first
# corpus folder, the target's own.
run_fuzzer() {
  local binary="$1"
  shift
  echo "running $name for ${seconds}s"
  exec "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$out/artifacts/" -print_final_stats=1 "${corpora[@]}" "$@"
}

# A target that needs the whole engine says so in a line of its own
# (// fuzz-engine: <cmake target>): the engine is then built once with CMake,
# instrumented for coverage, in build/fuzz-engine, in parallel and through
# ccache like the other builds.
engine_target="$(sed -n 's|^// *fuzz-engine: *||p' "$target" | head -n 1)"
if [ -n "$engine_target" ]; then
  engine_build="$root/build/fuzz-engine"
  # CMake gives the language standard itself.
  flags="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
  flags+=" ${std_flags[*]:1}"
  if [ -n "${CXX_FUZZ_FLAGS:-}" ]; then flags+=" $CXX_FUZZ_FLAGS"; fi
  echo "building $engine_target in $engine_build"
  CCACHE_BASEDIR="$root" CC="${CC_FUZZ:-${CXX/clang++/clang}}" CXX="$CXX" cmake -S "$root" -B "$engine_build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG -DNXPDF_BUILD_TESTS=OFF -DNXPDF_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
  CCACHE_BASEDIR="$root" cmake --build "$engine_build" --target "$engine_target" -j"$(nproc)" >/dev/null
  run_fuzzer "$engine_build/tests/fuzz/$engine_target" "$@"
fi

# Collect the declared sources (expanding globs inside the repository) and libraries.
sources=()
libs=()
while IFS= read -r line; do
  for pattern in $line; do
    matched=0
    for f in "$root"/$pattern; do
      [ -f "$f" ] || continue
      sources+=("$f")
      matched=1
    done
    [ $matched = 1 ] || { echo "fuzz-sources entry matches no file: $pattern" >&2; exit 2; }
  done
done < <(sed -n 's|^// *fuzz-sources:||p' "$target")
while IFS= read -r line; do
  for lib in $line; do libs+=("$lib"); done
done < <(sed -n 's|^// *fuzz-libs:||p' "$target")

binary="$out/$name"

echo "building $binary (${#sources[@]} engine sources)"
# CXX_FUZZ_FLAGS come last, so they may replace the language standard.
# shellcheck disable=SC2086
"$CXX" "${std_flags[@]}" -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined ${CXX_FUZZ_FLAGS:-} \
  -I"$root/src" -I"$root/include" \
  "$target" "${sources[@]}" "${libs[@]}" -o "$binary"

run_fuzzer "$binary" "$@"
