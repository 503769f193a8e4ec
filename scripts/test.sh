#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer and warnings as errors, and runs every test.
set -euo pipefail
source "$(dirname "$0")/build-env.sh"
build="${NXPDF_TEST_BUILD_DIR:-$root/build/asan}"
# -Og rather than -O1: the instrumented objects compile about a sixth faster
# (most of the build is sanitizer code generation), and the tests run about
# as fast. scripts/layout-sweep.sh shares this build folder and these flags.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNXPDF_SANITIZE=ON -DNXPDF_WERROR=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-Og -g1" >/dev/null
echo "DeviceCMYK table: $(sed -n 's/^NXPDF_CMYK_TABLE_BUILT:INTERNAL=//p' "$build/CMakeCache.txt")"
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 300
