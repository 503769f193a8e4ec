#!/usr/bin/env bash
# Converts every PDF of the shared corpus (../shared/corpus/documents beside
# the repository, or $NXPDF_CORPUS) with a Release build and prints, per
# file, the status, pages converted, seconds, pages per second and peak
# memory; then the totals, the median seconds per page and the largest peak.
# Skips when the corpus is absent.
#   scripts/bench.sh [nxpdf-convert options...]     (e.g. --threads 1)
# Google Benchmark programs (bench/*_bench.cpp) are built too; run them from
# build/bench/bench/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus="${NXPDF_CORPUS:-$root/../shared/corpus/documents}"
if [ ! -d "$corpus" ]; then
  echo "bench: no corpus at $corpus; skipped"
  exit 0
fi
"$root/scripts/install-deps.sh"
if [ ! -x /usr/bin/time ]; then
  echo "bench: /usr/bin/time is missing (Debian package 'time')" >&2
  exit 1
fi

build="$root/build/bench"
log="$build/bench-build.log"
mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNXPDF_BUILD_TESTS=OFF \
         -DNXPDF_BUILD_BENCH=ON && cmake --build "$build" -j "$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

tool="$build/tools/nxpdf-convert"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

printf '%-40s %6s %6s %9s %9s %10s\n' file status pages seconds pages/s peak_MiB
total_pages=0
total_seconds=0
per_page=()
max_peak_kb=0
shopt -s nullglob
for pdf in "$corpus"/*.pdf; do
  name=$(basename "$pdf")
  set +e
  /usr/bin/time -v -o "$out/time.txt" "$tool" "$@" "$pdf" "$out/${name%.pdf}.docx" 2>"$out/err.txt"
  status=$?
  set -e
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,t,":"); s=0; for(i=1;i<=n;i++) s=s*60+t[i]; print s}' "$out/time.txt")
  peak_kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$out/time.txt")
  pages=-
  if [ "$status" -eq 0 ]; then
    # The converted page count comes from the tool's closing report line.
    pages=$(sed -n 's/.*: \([0-9]*\) of [0-9]* pages.*/\1/p' "$out/err.txt" | tail -1)
    pages=${pages:--}
  fi
  rate=-
  if [ "$pages" != "-" ]; then
    rate=$(awk -v p="$pages" -v s="$seconds" 'BEGIN {printf "%.1f", (s > 0 ? p / s : 0)}')
    total_pages=$((total_pages + pages))
    if [ "$pages" -gt 0 ]; then per_page+=("$(awk -v p="$pages" -v s="$seconds" 'BEGIN {print s / p}')"); fi
    total_seconds=$(awk -v a="$total_seconds" -v b="$seconds" 'BEGIN {print a + b}')
  fi
  [ "${peak_kb:-0}" -gt "$max_peak_kb" ] && max_peak_kb=$peak_kb
  printf '%-40s %6s %6s %9s %9s %10s\n' "$name" "$status" "$pages" "$seconds" "$rate" \
    "$(awk -v k="$peak_kb" 'BEGIN {printf "%.1f", k / 1024}')"
  if [ "$status" -ne 0 ]; then grep -v '^warning: ' "$out/err.txt" | sed 's/^/    /' | head -2; fi
done
if [ "$total_pages" -gt 0 ]; then
  awk -v p="$total_pages" -v s="$total_seconds" 'BEGIN {printf "total: %d pages in %.2f s, %.1f pages/s\n", p, s, p / s}'
else
  echo "total: no file converted completely"
fi
if [ ${#per_page[@]} -gt 0 ]; then
  printf '%s\n' "${per_page[@]}" | sort -g | awk '{v[NR] = $1} END {m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
    printf "median: %.4f s per page over %d files\n", m, NR}'
fi
awk -v k="$max_peak_kb" 'BEGIN {printf "largest peak: %.1f MiB\n", k / 1024}'
