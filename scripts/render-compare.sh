#!/usr/bin/env bash
# Paints page 1 (or every page with --all) of each PDF in a folder as a
# thumbnail with the tools' page painter and with pdftoppm at the same pixel
# size (-cropbox: viewers, the tools among them, show the CropBox, while
# pdftoppm shows the MediaBox unless asked), and prints per page the painter's time (fastest of --repeat runs,
# opening excluded) and the share of pixels whose channels lie within 32
# levels of pdftoppm's; then the median, the 90th percentile and the slowest
# page. Not part of CI: it needs poppler-utils and a Release build.
#
#   scripts/render-compare.sh [--all] [--forms] [--repeat N] [--size WxH] PAINTER FOLDER [OUT]
#   scripts/render-compare.sh --sweep [--forms] [--size WxH] PAINTER FOLDER [OUT]
#
# PAINTER is the nxpdf-render-page program; OUT (a temporary folder by
# default) keeps both renders of every page as PPM files. --sweep (for a
# sanitizer build) only paints page 1 of every PDF below FOLDER, 6 at a
# time with 120 s each, and counts the pages painted, the files refused
# with a message, and the crashes and hangs, which it names.
set -euo pipefail

all=0 forms="" repeat=5 size=224x280 sweep=0
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
    --all) all=1 ;;
    --sweep) sweep=1 ;;
    --forms) forms=--forms ;;
    --repeat) repeat=$2; shift ;;
    --size) size=$2; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
if [[ $# -lt 2 ]]; then
  sed -n '2,12p' "$0" >&2
  exit 2
fi
painter=$1 folder=$2
out=${3:-$(mktemp -d)}
mkdir -p "$out"
command -v pdftoppm >/dev/null || { echo "pdftoppm (poppler-utils) is missing" >&2; exit 77; }
here=$(cd "$(dirname "$0")" && pwd)
box_w=${size%x*} box_h=${size#*x}

if [[ $sweep == 1 ]]; then
  export painter forms box_w box_h out
  find "$folder" -name '*.pdf' -print0 | sort -z |
    xargs -0 -P 6 -I{} bash -c '
      pdf=$1
      name=$(echo "$pdf" | md5sum | cut -c1-12)
      set +e
      timeout 120 "$painter" $forms "$pdf" "$box_w" "$box_h" "$out/$name" 1 >/dev/null 2>"$out/$name.err"
      status=$?
      set -e
      if [[ $status == 0 ]]; then kind=painted
      elif [[ $status == 124 ]]; then kind=hang
      elif [[ $status == 1 ]] && ! grep -q "Sanitizer\|runtime error" "$out/$name.err"; then kind=refused
      else kind=crash; fi
      printf "%s\t%s\t%s\n" "$kind" "$pdf" "$(head -c 160 "$out/$name.err" | tr "\n\t" "  ")"
      rm -f "$out/$name"-1.ppm
    ' _ {} >"$out/sweep.tsv"
  cut -f1 "$out/sweep.tsv" | sort | uniq -c
  grep -E "^(crash|hang)" "$out/sweep.tsv" || true
  exit 0
fi

results=$out/results.tsv
: >"$results"
for pdf in "$folder"/*.pdf; do
  name=$(basename "$pdf" .pdf)
  pages=(1)
  [[ $all == 1 ]] && pages=()
  if ! lines=$("$painter" $forms --repeat "$repeat" "$pdf" "$box_w" "$box_h" "$out/$name" "${pages[@]}" 2>"$out/$name.err"); then
    echo "$name: painter failed: $(head -c 200 "$out/$name.err")" >&2
  fi
  while read -r page ms best dims; do
    [[ -z $page ]] && continue
    w=${dims%x*} h=${dims#*x}
    pdftoppm -cropbox -f "$page" -l "$page" -scale-to-x "$w" -scale-to-y "$h" "$pdf" "$out/$name-ref" 2>/dev/null || continue
    ref=$(ls "$out/$name-ref"-*"$page".ppm 2>/dev/null | head -1)
    [[ -n $ref ]] || continue
    # pdftoppm applies -scale-to-x/-y before a page's /Rotate of 90 or 270:
    # such a page comes out turned, and is asked for again with the two swapped.
    if [[ $(head -c 32 "$ref" | sed -n 2p) == "$h $w" && $w != "$h" ]]; then
      pdftoppm -cropbox -f "$page" -l "$page" -scale-to-x "$h" -scale-to-y "$w" "$pdf" "$out/$name-ref" 2>/dev/null || continue
    fi
    share=$(python3 "$here/render_compare.py" compare "$out/$name-$page.ppm" "$ref")
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$page" "$ms" "$dims" "$share" "$best" | tee -a "$results"
  done <<<"$lines"
done

python3 - "$results" <<'EOF'
import sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1]) if line.strip()]
if not rows:
    sys.exit("no pages were compared")
times = sorted(float(r[2]) for r in rows)
def percentile(values, p):
    k = max(0, min(len(values) - 1, int(round(p / 100 * (len(values) - 1)))))
    return values[k]
slowest = max(rows, key=lambda r: float(r[2]))
shares = [float(r[4]) for r in rows]
print(f"pages {len(rows)}; median {percentile(times, 50):.2f} ms; 90th percentile {percentile(times, 90):.2f} ms; "
      f"slowest {float(slowest[2]):.2f} ms ({slowest[0]} page {slowest[1]})")
print(f"pixels within 32 levels of pdftoppm: mean {sum(shares) / len(shares):.4f}, lowest {min(shares):.4f}")
again = sorted(float(r[5]) for r in rows)
print(f"again (interpreted page kept): median {percentile(again, 50):.2f} ms; 90th percentile {percentile(again, 90):.2f} ms")
EOF
