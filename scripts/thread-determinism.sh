#!/usr/bin/env bash
# Converts every PDF of the shared corpus with one page worker and with
# several, in the keep and the reflow mode, and checks that each pair ends
# with the same status and, on success, byte-identical packages: page
# workers may finish in any order, so anything a worker's timing can change
# in the output is a fault. Lists the files that differ and exits 1 when any
# does. Not run in CI: it needs the corpus, which stays outside the
# repository.
#
#   scripts/thread-determinism.sh [build folder] [corpus folder]
#   defaults: build/release and ../shared/corpus (beside the repository)
#   NXPDF_THREADS: the workers of the second run (default 8)
#   NXPDF_JOBS: conversions run side by side (default 2)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
corpus=${2:-$root/../shared/corpus}
tool=$build/tools/nxpdf-convert
[[ -x $tool ]] || { echo "thread-determinism: $tool is not built" >&2; exit 2; }
[[ -d $corpus ]] || { echo "thread-determinism: no corpus at $corpus; skipped"; exit 0; }

work=$(mktemp -d "${TMPDIR:-/tmp}/nxpdf-threads.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Prints "<mode> <status 1> <status N> <same|differ> <file>" for one PDF.
compare() {
  local pdf=$1 mode=$2 key one many s1=0 sn=0 same=same
  key=$(printf '%s' "$pdf$mode" | md5sum | cut -c1-16)
  one=$WORK/$key.1.docx
  many=$WORK/$key.n.docx
  timeout 300 "$TOOL" --quiet --threads 1 --flow-mode "$mode" "$pdf" "$one" >/dev/null 2>&1 || s1=$?
  timeout 300 "$TOOL" --quiet --threads "$THREADS" --flow-mode "$mode" "$pdf" "$many" >/dev/null 2>&1 || sn=$?
  if [[ $s1 -ne $sn ]] || { [[ $s1 -eq 0 ]] && ! cmp -s "$one" "$many"; }; then same=differ; fi
  rm -f "$one" "$many"
  echo "$mode $s1 $sn $same $pdf"
}
export -f compare
export TOOL=$tool WORK=$work THREADS=${NXPDF_THREADS:-8}

find "$corpus" -name '*.pdf' -print0 | sort -z |
  xargs -0 -I{} -P "${NXPDF_JOBS:-2}" bash -c 'compare "$1" keep; compare "$1" reflow' _ {} >"$work/results.txt"

awk '$4 == "differ"' "$work/results.txt"
total=$(wc -l <"$work/results.txt")
differ=$(awk '$4 == "differ"' "$work/results.txt" | wc -l)
converted=$(awk '$2 == 0' "$work/results.txt" | wc -l)
echo "conversions compared $total (converted $converted), differing $differ"
[[ $differ -eq 0 ]]
