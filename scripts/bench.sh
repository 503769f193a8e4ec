#!/usr/bin/env bash
# Times every PDF of the shared corpus (../shared/corpus/documents beside the
# repository, or $NXPDF_CORPUS) with a single-threaded Release build, with
# NXPDF_LAYOUT=positioned, in the default layout and in reflow mode
# (--flow-mode reflow). From the converter's progress stages (nxpdf-convert
# --stage-times) it prints, per file and layout, the seconds per page spent
# interpreting pages and the seconds per page of everything after it
# (passes, planning, compiling, XML, ZIP), with the peak memory; then the
# medians over the files and, for the default layout and reflow mode, two
# ratios: after / interpretation, and total per page against positioned.
# Skips when the corpus is absent. Not run in CI.
#   scripts/bench.sh [nxpdf-convert options...]
# Google Benchmark programs (bench/*_bench.cpp) are built too; run them from
# build/bench/bench/ (story_flow_bench: story planning per page, 20 against
# 200 pages). NXPDF_JOBS sets the build's jobs (default 2); NXPDF_BENCH_BUILD
# names the build folder (default build/bench).
#
#   scripts/bench.sh --threads [nxpdf-convert options...]
# prints instead, for a generated 500-page LaTeX-like article
# (scripts/memory-fixtures.py) and for the corpus' files concatenated into
# one PDF (qpdf), the wall time of one conversion on 1, 2, 4 and 8 page
# workers, the speed-up against one worker, the peak memory, and the
# --stage-times split (interpretation, document passes, compiling, writing
# the package). NXPDF_BENCH_CONVERTER times another build's nxpdf-convert
# (an older tree, to compare) instead of building this one;
# NXPDF_BENCH_PAGES sets the article's pages (default 500). The article's
# package passes the default memory limit of 512 MiB (its main part alone
# holds some 400 MB of XML), so its rows run with --memory-limit-mb
# $NXPDF_BENCH_MEMORY_MB (default 4096); a failed conversion shows "-" in
# every stage column.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus="${NXPDF_CORPUS:-$root/../shared/corpus/documents}"
threads_table=0
if [ "${1:-}" = "--threads" ]; then
  threads_table=1
  shift
fi
if [ ! -d "$corpus" ]; then
  echo "bench: no corpus at $corpus; skipped"
  exit 0
fi
"$root/scripts/install-deps.sh"
if [ ! -x /usr/bin/time ]; then
  echo "bench: /usr/bin/time is missing (Debian package 'time')" >&2
  exit 1
fi

if [ -n "${NXPDF_BENCH_CONVERTER:-}" ]; then
  tool="$NXPDF_BENCH_CONVERTER"
else
  build="${NXPDF_BENCH_BUILD:-$root/build/bench}"
  log="$build/bench-build.log"
  mkdir -p "$build"
  if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNXPDF_BUILD_TESTS=OFF \
           -DNXPDF_BUILD_BENCH=ON && cmake --build "$build" -j "${NXPDF_JOBS:-2}"; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  tool="$build/tools/nxpdf-convert"
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One conversion of $1 on $2 workers: "wall_s peak_kb interpret passes
# write compile package" (seconds; write is compile + package; "-" when the
# conversion failed, or for a build that does not time the two apart).
time_threads() {
  local pdf=$1 threads=$2 stage status
  set +e
  /usr/bin/time -f '%e %M' -o "$out/time.txt" "$tool" --threads "$threads" --stage-times \
    "${row_options[@]}" "${extra[@]}" "$pdf" "$out/threads.docx" 2>"$out/err.txt"
  status=$?
  set -e
  stage=$(grep '^stage-times: ' "$out/err.txt" | tail -1 || true)
  read -r wall peak < <(tail -1 "$out/time.txt")
  if [ "$status" -ne 0 ] || [ -z "$stage" ]; then
    echo "$wall $peak - - - - -"
    return
  fi
  awk -v wall="$wall" -v peak="$peak" '{
    for (i = 1; i < NF; i++) v[$i] = $(i + 1)
    printf "%s %s %s %s %s %s %s\n", wall, peak, v["interpret"], v["passes"], v["write"],
           (v["compile"] == "" ? "-" : v["compile"]), (v["package"] == "" ? "-" : v["package"])
  }' <<<"$stage"
}

threads_rows() {
  local label=$1 pdf=$2 pages base=""
  pages=$(qpdf --show-npages "$pdf" 2>/dev/null || echo "?")
  echo "$label ($pages pages)"
  printf '  %7s %9s %8s %9s | %9s %9s %9s %9s %9s\n' threads wall_s speedup peak_MiB interpret passes write \
    compile package
  for threads in 1 2 4 8; do
    read -r wall peak interpret passes write compile package < <(time_threads "$pdf" "$threads")
    [ -z "$base" ] && base=$wall
    printf '  %7s %9s %8s %9s | %9s %9s %9s %9s %9s\n' "$threads" "$wall" \
      "$(awk -v b="$base" -v w="$wall" 'BEGIN {printf "%.2f", (w > 0 ? b / w : 0)}')" \
      "$(awk -v k="$peak" 'BEGIN {printf "%.0f", k / 1024}')" "$interpret" "$passes" "$write" "$compile" "$package"
  done
}

if [ "$threads_table" -eq 1 ]; then
  extra=("$@")
  python3 "$root/scripts/memory-fixtures.py" article "$out/article.pdf" "${NXPDF_BENCH_PAGES:-500}"
  row_options=(--memory-limit-mb "${NXPDF_BENCH_MEMORY_MB:-4096}")
  threads_rows "generated article" "$out/article.pdf"
  row_options=()
  shopt -s nullglob
  pdfs=("$corpus"/*.pdf)
  # Files qpdf cannot read as they are (a password) are left out.
  readable=()
  for pdf in "${pdfs[@]}"; do
    if qpdf --requires-password "$pdf" >/dev/null 2>&1; then continue; fi
    readable+=("$pdf")
  done
  if qpdf --empty --pages "${readable[@]}" -- "$out/concatenated.pdf" 2>"$out/qpdf.txt" || [ -s "$out/concatenated.pdf" ]; then
    threads_rows "$(basename "$corpus") concatenated, ${#readable[@]} files" "$out/concatenated.pdf"
  else
    echo "bench: qpdf could not concatenate $corpus: $(head -1 "$out/qpdf.txt")"
  fi
  exit 0
fi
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
  elif [ "$layout" = reflow ]; then
    env -u NXPDF_LAYOUT /usr/bin/time -f '%M' -o "$out/time.txt" \
      "$tool" --threads 1 --stage-times --flow-mode reflow "${extra[@]}" "$pdf" "$out/out.docx" 2>"$out/err.txt"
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
printf '%-36s %5s | %-26s | %-26s | %-26s | %8s\n' "" "" "positioned s/page" "default s/page" "reflow s/page" "reflow"
printf '%-36s %5s | %12s %12s | %12s %12s | %12s %12s | %8s\n' file pages interpret after interpret after \
  interpret after peak_MiB
shopt -s nullglob
for pdf in "$corpus"/*.pdf; do
  name=$(basename "$pdf")
  read -r ps pp pi pa _ < <(convert positioned "$pdf")
  read -r ds dp di da _ < <(convert default "$pdf")
  read -r rs rp ri ra rk < <(convert reflow "$pdf")
  printf '%-36s %5s | %12s %12s | %12s %12s | %12s %12s | %8s\n' "${name:0:36}" "$dp" "$pi" "$pa" "$di" "$da" \
    "$ri" "$ra" "$(awk -v k="$rk" 'BEGIN {printf "%.1f", k / 1024}')"
  if [ "$ds" -ne 0 ] || [ "$ps" -ne 0 ] || [ "$rs" -ne 0 ]; then
    echo "    status positioned $ps, default $ds, reflow $rs: $(grep -v '^warning: ' "$out/err.txt" | head -1)"
  fi
  if [ "$pi" != - ] && [ "$di" != - ] && [ "$ri" != - ]; then
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$pi" "$pa" "$di" "$da" "$ri" "$ra" >>"$rows"
  fi
done

if [ ! -s "$rows" ]; then
  echo "no file converted in all three layouts"
  exit 0
fi
# Medians over the files converted in all three layouts.
awk -F'\t' '
  function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { n++; pi[n] = $1; pa[n] = $2; di[n] = $3; da[n] = $4; ri[n] = $5; ra[n] = $6
    pt[n] = $1 + $2; dt[n] = $3 + $4; rt[n] = $5 + $6 }
  END {
    mpi = median(pi, n); mpa = median(pa, n); mdi = median(di, n); mda = median(da, n)
    mri = median(ri, n); mra = median(ra, n)
    mpt = median(pt, n); mdt = median(dt, n); mrt = median(rt, n)
    printf "median over %d files, s/page: positioned interpret %.4f after %.4f; default interpret %.4f after %.4f;" \
           " reflow interpret %.4f after %.4f\n", n, mpi, mpa, mdi, mda, mri, mra
    printf "default after / interpret: %.2f (goal at most 1)\n", (mdi > 0 ? mda / mdi : 0)
    printf "default / positioned total per page: %.2f (goal at most 1.5)\n", (mpt > 0 ? mdt / mpt : 0)
    printf "reflow after / interpret: %.2f (goal at most 1)\n", (mri > 0 ? mra / mri : 0)
    printf "reflow / positioned total per page: %.2f (goal at most 1.5)\n", (mpt > 0 ? mrt / mpt : 0)
    printf "reflow after / positioned after per page: %.2f\n", (mpa > 0 ? mra / mpa : 0)
  }' "$rows"
