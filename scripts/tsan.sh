#!/usr/bin/env bash
# Builds the page worker pool, the conversion driver, the font policy and
# the package writer with ThreadSanitizer in a build folder of its own and
# runs their tests: the threads there share the document, the font policy,
# the cancel flag, the progress callback, the package's parts and the main
# document's chunks while they are compressed beside the writer, the pieces
# of the main document written on the workers and handed over in order, the
# painted faces' outlines made ahead, the Word faces measured page by page,
# the paragraphs the pagination pass measures page by page, and the fonts and pictures packed ahead while the main document is
# written.
set -euo pipefail
source "$(dirname "$0")/build-env.sh"
build="${NXPDF_TSAN_BUILD_DIR:-$root/build/tsan}"
# "program filter" pairs. The core test program runs without the
# whole-document conversions, which start no threads of their own; the
# package writer's tests are those that pack on several threads.
runs=(
  "core_tests -DocxConversion.*"
  "docx_write_tests ParallelEntryWriter.*:EntryPrepacker.*:DocumentPartPacker.*:WriteDocx.*"
  "docx_fonts_tests PaintedFacesTest.OutlinesMadeAhead*"
  "docx_planning_font_passes_tests WordFontFacesTest.PagesMeasuredOnWorkers*"
  "docx_planning_feedback_tests ApplyPaginationConstraints.PageWorkers*"
)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNXPDF_SANITIZE=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g -fsanitize=thread" -DCMAKE_C_FLAGS_DEBUG="-O1 -g -fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
programs=()
for run in "${runs[@]}"; do programs+=("${run%% *}"); done
cmake --build "$build" -j "$jobs" --target "${programs[@]}"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
# ThreadSanitizer of GCC 12 cannot map its shadow memory under the high
# address randomisation of newer kernels; run without randomisation.
norandom=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  norandom=(setarch "$(uname -m)" -R)
fi
for run in "${runs[@]}"; do
  program=${run%% *}
  filter=${run#* }
  echo "== $program --gtest_filter=$filter"
  "${norandom[@]}" "$build/tests/$program" --gtest_filter="$filter" --gtest_brief=1
done
