#!/usr/bin/env bash
# Peak resident memory of conversions against their memory limit, outside CI:
# LaTeX-like articles of 10, 100, 300 and 1,000 pages, eight pages sharing
# one 100 MiB content stream and eight pages sharing one 100 MiB image, each
# at 64, 128 and 512 MiB on 1 and 8 page workers. A run holds when it ends
# with status 6 or peaks within the limit plus 64 MiB.
#
#   scripts/memory-sweep.sh [converter]
#
# The converter is build/mem-rel/tools/nxpdf-convert unless named.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
converter="${1:-$root/build/mem-rel/tools/nxpdf-convert}"
[ -x "$converter" ] || { echo "memory-sweep: no converter at $converter" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

files=()
for pages in 10 100 300 1000; do
  python3 "$root/scripts/memory-fixtures.py" article "$work/article-$pages.pdf" "$pages"
  files+=("article-$pages")
done
python3 "$root/scripts/memory-fixtures.py" shared-stream "$work/shared-stream.pdf"
python3 "$root/scripts/memory-fixtures.py" shared-image "$work/shared-image.pdf"
files+=(shared-stream shared-image)

failures=0
printf '| file | limit MiB | threads | status | peak RSS MiB | limit + 64 | holds |\n|---|---|---|---|---|---|---|\n'
for file in "${files[@]}"; do
  for limit in 64 128 512; do
    for threads in 1 8; do
      status=0
      /usr/bin/time -f '%M' -o "$work/time" "$converter" --quiet --threads "$threads" --memory-limit-mb "$limit" \
        "$work/$file.pdf" "$work/out.docx" >/dev/null 2>"$work/err" || status=$?
      peak_kib="$(tail -1 "$work/time")"
      peak_mib=$((peak_kib / 1024))
      bound=$((limit + 64))
      holds=yes
      if [ "$status" -ne 6 ] && [ "$peak_mib" -gt "$bound" ]; then
        holds=NO
        failures=$((failures + 1))
      fi
      printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$file" "$limit" "$threads" "$status" "$peak_mib" "$bound" "$holds"
    done
  done
done
echo "runs past their limit: $failures"
[ "$failures" -eq 0 ]
