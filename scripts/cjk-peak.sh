#!/usr/bin/env bash
# Peak memory of a reflow conversion of a generated 20-page CJK story
# (scripts/cjk-story-pdf.py, font from fonts-noto-cjk): once through
# nxpdf-convert as the PDF comes, once through story_flow_bench with every
# text run marked breakable, so that each ideograph gets a break
# opportunity. Prints both peaks in MiB and how many break opportunities
# reached word/document.xml. Uses the Release build of scripts/bench.sh
# (build/bench, or NXPDF_BENCH_BUILD), which it does not build.
#   scripts/cjk-peak.sh [pages]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${NXPDF_BENCH_BUILD:-$root/build/bench}"
pages="${1:-20}"
for program in tools/nxpdf-convert bench/story_flow_bench; do
  if [ ! -x "$build/$program" ]; then
    echo "cjk-peak: $build/$program is missing; run scripts/bench.sh first" >&2
    exit 1
  fi
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$root/scripts/cjk-story-pdf.py" "$out/cjk.pdf" "$pages"

peak() {  # the peak resident size in MiB from /usr/bin/time -v output
  awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$1"
}
breaks() {  # U+200B in the package's document part
  unzip -p "$1" word/document.xml | grep -o $'\u200b' | wc -l
}

run() {  # runs a program, showing its output only when it fails
  if ! "$@" >"$out/log.txt" 2>&1; then
    cat "$out/log.txt" >&2
    exit 1
  fi
}
run /usr/bin/time -v -o "$out/plain.txt" "$build/tools/nxpdf-convert" --threads 1 --flow-mode reflow \
  "$out/cjk.pdf" "$out/plain.docx"
NXPDF_CJK_STORY_PDF="$out/cjk.pdf" NXPDF_CJK_STORY_DOCX="$out/breaks.docx" \
  run /usr/bin/time -v -o "$out/breaks.txt" "$build/bench/story_flow_bench" \
  --benchmark_filter=BM_ConvertCjkStoryWithBreakFlags
echo "pages $pages: nxpdf-convert peak $(peak "$out/plain.txt") MiB ($(breaks "$out/plain.docx") break opportunities);" \
  "with break flags peak $(peak "$out/breaks.txt") MiB ($(breaks "$out/breaks.docx") break opportunities)"
