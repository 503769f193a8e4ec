#!/usr/bin/env bash
# Converts every PDF under the corpus (recursively) in the keep and the reflow
# mode, each with its diagnostics report, and compares package, diagnostics
# and exit status byte for byte with an earlier run. A refactoring that must
# not change output is shown by "differ 0". Not part of CI.
#
#   scripts/compare-outputs.sh --record DIR [corpus-dir]   writes the run into DIR
#   scripts/compare-outputs.sh DIR [corpus-dir]            compares a new run with DIR
#
# The converter is build/release/tools/nxpdf-convert unless NXPDF_CONVERTER
# names another; NXPDF_JOBS conversions run at once (default 6).
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
record=0
if [ "${1:-}" = "--record" ]; then
  record=1
  shift
fi
[ $# -ge 1 ] || { echo "usage: $0 [--record] DIR [corpus-dir]" >&2; exit 1; }
dir="$1"
corpus="${2:-$root/../shared/corpus}"
converter="${NXPDF_CONVERTER:-$root/build/release/tools/nxpdf-convert}"
jobs="${NXPDF_JOBS:-6}"
[ -x "$converter" ] || { echo "compare-outputs: no converter at $converter" >&2; exit 1; }
[ -d "$corpus" ] || { echo "compare-outputs: no corpus at $corpus" >&2; exit 1; }

if [ "$record" -eq 1 ]; then
  out="$dir"
else
  [ -d "$dir/keep" ] || { echo "compare-outputs: $dir holds no recorded run" >&2; exit 1; }
  out="$(mktemp -d)"
  trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out/keep" "$out/reflow"

# One conversion: MODE and the PDF's path; the output's name is the path
# under the corpus with / turned into __, so equal base names stay apart.
convert_one() {
  local mode="$1" pdf="$2" name status=0
  name="${pdf#"$corpus"/}"
  name="${name//\//__}"
  name="${name%.*}"
  timeout 600 "$converter" --quiet --password openpassword --flow-mode "$mode" \
    --diagnostics "$out/$mode/$name.json" "$pdf" "$out/$mode/$name.docx" \
    >/dev/null 2>&1 || status=$?
  echo "$status" >"$out/$mode/$name.status"
}
export -f convert_one
export converter corpus out
find "$corpus" -type f -iname '*.pdf' -print0 | sort -z >"$out/list"
for mode in keep reflow; do
  xargs -0 -P "$jobs" -n 1 bash -c 'convert_one "$0" "$1"' "$mode" <"$out/list"
done
if [ "$record" -eq 1 ]; then
  echo "recorded $(tr -cd '\0' <"$out/list" | wc -c) files per mode in $out"
  exit 0
fi

# Same bytes or both absent.
same_file() {
  if [ -e "$1" ] || [ -e "$2" ]; then
    cmp -s "$1" "$2"
  fi
}
total_differ=0
for mode in keep reflow; do
  identical=0 failed_same=0 differ=0
  for status_file in "$dir/$mode"/*.status; do
    name="$(basename "$status_file" .status)"
    new="$out/$mode/$name"
    old="$dir/$mode/$name"
    if cmp -s "$old.status" "$new.status" && same_file "$old.docx" "$new.docx" &&
      same_file "$old.json" "$new.json"; then
      if [ "$(cat "$old.status")" = "0" ]; then
        identical=$((identical + 1))
      else
        failed_same=$((failed_same + 1))
      fi
    else
      differ=$((differ + 1))
      echo "$mode: $name differs (status $(cat "$old.status") -> $(cat "$new.status" 2>/dev/null))"
    fi
  done
  echo "$mode: identical $identical, differ $differ, both failed with same status $failed_same"
  total_differ=$((total_differ + differ))
done
[ "$total_differ" -eq 0 ]
