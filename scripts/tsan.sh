#!/usr/bin/env bash
# Builds the page worker pool, the conversion driver and the font policy
# with ThreadSanitizer in a build folder of its own and runs their tests: the
# threads there share the document, the font policy, the cancel flag and the
# progress callback.
set -euo pipefail
source "$(dirname "$0")/build-env.sh"
build="${NXPDF_TSAN_BUILD_DIR:-$root/build/tsan}"
tests=(core_driver_test core_api_test core_page_worker_pool_test core_font_policy_test)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNXPDF_SANITIZE=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g -fsanitize=thread" -DCMAKE_C_FLAGS_DEBUG="-O1 -g -fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$build" -j "$jobs" --target "${tests[@]}"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
# ThreadSanitizer of GCC 12 cannot map its shadow memory under the high
# address randomisation of newer kernels; run without randomisation.
norandom=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  norandom=(setarch "$(uname -m)" -R)
fi
status=0
for t in "${tests[@]}"; do
  echo "== $t"
  "${norandom[@]}" "$build/tests/$t" --gtest_brief=1 || status=1
done
exit $status
