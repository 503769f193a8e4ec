#!/usr/bin/env bash
# Times every PDF of the shared corpus (../shared/corpus/documents beside the
# repository, or $NXPDF_CORPUS) with a single-threaded Release build, once
# with NXPDF_LAYOUT=positioned and once in the default layout. From the
# converter's progress stages (nxpdf-convert --stage-times) it prints, per
# file and layout, the seconds per page spent interpreting pages and the
# seconds per page of everything after it (passes, planning, compiling, XML,
# ZIP), with the peak memory; then the medians over the files and two
# ratios: after / interpretation in the default layout, and default /
# positioned total time per page. Skips when the corpus is absent. Not run
# in CI.
#   scripts/bench.sh [nxpdf-convert options...]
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
         -DNXPDF_BUILD_BENCH=ON && cmake --build "$build" -j "${NXPDF_JOBS:-$(nproc)}"; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

tool="$build/tools/nxpdf-convert"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
rows="$out/rows.tsv"
: >"$rows"

# Converts one file in one layout; prints "status pages interpret after
# peak_kb" (interpret and after in seconds per page, "-" when unknown).
convert() {
  local layout=$1 pdf=$2 status stage pages interpret after peak_kb
  set +e
  if [ "$layout" = positioned ]; then
    NXPDF_LAYOUT=positioned /usr/bin/time -f '%M' -o "$out/time.txt" \
      "$tool" --threads 1 --stage-times "${extra[@]}" "$pdf" "$out/out.docx" 2>"$out/err.txt"
  else
    env -u NXPDF_LAYOUT /usr/bin/time -f '%M' -o "$out/time.txt" \
      "$tool" --threads 1 --stage-times "${extra[@]}" "$pdf" "$out/out.docx" 2>"$out/err.txt"
  fi
  status=$?
  set -e
  peak_kb=$(tail -1 "$out/time.txt")
  stage=$(grep '^stage-times: ' "$out/err.txt" | tail -1 || true)
  pages=- interpret=- after=-
  if [ "$status" -eq 0 ] && [ -n "$stage" ]; then
    read -r pages interpret after < <(awk '{p = $3; printf "%d %.6f %.6f\n", p, (p > 0 ? $5 / p : 0), (p > 0 ? $7 / p : 0)}' <<<"$stage")
  fi
  echo "$status $pages $interpret $after ${peak_kb:-0}"
}

extra=("$@")
printf '%-36s %5s | %-26s | %-26s | %8s\n' "" "" "positioned s/page" "default s/page" ""
printf '%-36s %5s | %12s %12s | %12s %12s | %8s\n' file pages interpret after interpret after peak_MiB
shopt -s nullglob
for pdf in "$corpus"/*.pdf; do
  name=$(basename "$pdf")
  read -r ps pp pi pa _ < <(convert positioned "$pdf")
  read -r ds dp di da dk < <(convert default "$pdf")
  printf '%-36s %5s | %12s %12s | %12s %12s | %8s\n' "${name:0:36}" "$dp" "$pi" "$pa" "$di" "$da" \
    "$(awk -v k="$dk" 'BEGIN {printf "%.1f", k / 1024}')"
  if [ "$ds" -ne 0 ] || [ "$ps" -ne 0 ]; then
    echo "    status positioned $ps, default $ds: $(grep -v '^warning: ' "$out/err.txt" | head -1)"
  fi
  if [ "$pi" != - ] && [ "$di" != - ]; then printf '%s\t%s\t%s\t%s\n' "$pi" "$pa" "$di" "$da" >>"$rows"; fi
done

if [ ! -s "$rows" ]; then
  echo "no file converted in both layouts"
  exit 0
fi
# Medians over the files converted in both layouts.
awk -F'\t' '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { n++; pi[n] = $1; pa[n] = $2; di[n] = $3; da[n] = $4; pt[n] = $1 + $2; dt[n] = $3 + $4 }
  END {
    mpi = median(pi, n); mpa = median(pa, n); mdi = median(di, n); mda = median(da, n)
    mpt = median(pt, n); mdt = median(dt, n)
    printf "median over %d files, s/page: positioned interpret %.4f after %.4f; default interpret %.4f after %.4f\n",
           n, mpi, mpa, mdi, mda
    printf "default after / interpret: %.2f (goal at most 1)\n", (mdi > 0 ? mda / mdi : 0)
    printf "default / positioned total per page: %.2f (goal at most 1.5)\n", (mpt > 0 ? mdt / mpt : 0)
  }' "$rows"
