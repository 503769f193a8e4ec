#!/bin/sh
# Runs the four PDF tools through nxpdf-tools on PDFs and pictures made here
# and checks every output with other programs: qpdf --check accepts it, it
# has the planned pages, and each page rasterises in pdftoppm exactly as its
# source page; an encrypted source gives an unencrypted output; an existing
# file is never replaced.
#
#   scripts/tools-smoke.sh [path/to/nxpdf-tools]
#
# Exit 0 when all holds, 1 on the first difference, 77 (skipped) without
# qpdf or pdftoppm.
set -eu

tools=${1:-build/tools/tools/nxpdf-tools}
for program in qpdf pdftoppm; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "tools-smoke: $program is not installed; skipped"
    exit 77
  fi
done
[ -x "$tools" ] || { echo "tools-smoke: no $tools"; exit 1; }
tools=$(cd "$(dirname "$tools")" && pwd)/$(basename "$tools")

work=$(mktemp -d "${TMPDIR:-/tmp}/tools-smoke.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir out

fail() {
  echo "tools-smoke: FAIL: $*"
  exit 1
}

# A PDF of $1 pages of $2 × $3 points, each with its number in text and a
# square of its own place and colour. The cross-reference table is left
# for qpdf to rebuild.
make_pdf() {
  count=$1 width=$2 height=$3 out=$4
  {
    echo "%PDF-1.7"
    kids=""
    i=0
    while [ "$i" -lt "$count" ]; do
      kids="$kids $((4 + 2 * i)) 0 R"
      i=$((i + 1))
    done
    echo "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj"
    echo "2 0 obj << /Type /Pages /Kids [$kids ] /Count $count >> endobj"
    echo "3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj"
    i=0
    while [ "$i" -lt "$count" ]; do
      content="BT /F1 28 Tf 20 $((height - 50)) Td (Page $((i + 1)) of $out) Tj ET $((i % 3)) 0.5 0.$((i % 10)) rg $((10 + i * 17)) 40 60 60 re f"
      echo "$((4 + 2 * i)) 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 $width $height] /Resources << /Font << /F1 3 0 R >> >> /Contents $((5 + 2 * i)) 0 R >> endobj"
      echo "$((5 + 2 * i)) 0 obj << /Length ${#content} >> stream"
      echo "$content"
      echo "endstream endobj"
      i=$((i + 1))
    done
    echo "trailer << /Size $((4 + 2 * count)) /Root 1 0 R >>"
    echo "%%EOF"
  } >"$out.raw"
  qpdf --warning-exit-0 "$out.raw" "$out" 2>/dev/null || true
  [ -s "$out" ] || fail "cannot make $out"
}

pages_of() { qpdf --show-npages "$1"; }

# Page $2 of $1 rasterised by pdftoppm into $3.ppm.
raster() { pdftoppm -r 36 -f "$2" -l "$2" -singlefile "$1" "$3"; }

# check OUTPUT "SOURCE:PAGE ..." : qpdf accepts OUTPUT, its pages are the
# listed ones, and each rasterises exactly as its source.
check() {
  output=$1 sources=$2
  qpdf --check "$output" >/dev/null 2>&1 || fail "qpdf --check refuses $output"
  set -- $sources
  [ "$(pages_of "$output")" -eq $# ] || fail "$output has $(pages_of "$output") pages, planned $#"
  n=1
  for item in "$@"; do
    raster "${item%:*}" "${item#*:}" src
    raster "$output" "$n" got
    cmp -s src.ppm got.ppm || fail "page $n of $output does not render as ${item}"
    n=$((n + 1))
  done
  echo "tools-smoke: $output: $# pages as planned"
}

make_pdf 5 300 400 a.pdf
make_pdf 3 400 250 b.pdf
qpdf --encrypt secret owner 256 -- a.pdf enc.pdf
pdftoppm -r 20 -f 2 -l 2 -singlefile -png a.pdf picture
pdftoppm -r 20 -f 3 -l 3 -singlefile -jpeg b.pdf photo

"$tools" merge out/merge.pdf a.pdf b.pdf >printed || fail "merge failed"
[ "$(cat printed)" = "$work/out/merge.pdf" ] || fail "merge printed $(cat printed)"
check out/merge.pdf "a.pdf:1 a.pdf:2 a.pdf:3 a.pdf:4 a.pdf:5 b.pdf:1 b.pdf:2 b.pdf:3"

"$tools" extract a.pdf 2,4-5 out/extract.pdf >/dev/null || fail "extract failed"
check out/extract.pdf "a.pdf:2 a.pdf:4 a.pdf:5"

"$tools" extract b.pdf 3,1,3 out/repeat.pdf >/dev/null || fail "extract with a repeat failed"
check out/repeat.pdf "b.pdf:3 b.pdf:1 b.pdf:3"

"$tools" delete a.pdf 1,3 out/delete.pdf >/dev/null || fail "delete failed"
check out/delete.pdf "a.pdf:2 a.pdf:4 a.pdf:5"

"$tools" images out/images.pdf picture.png photo.jpg >/dev/null || fail "images failed"
qpdf --check out/images.pdf >/dev/null 2>&1 || fail "qpdf --check refuses out/images.pdf"
[ "$(pages_of out/images.pdf)" -eq 2 ] || fail "out/images.pdf has $(pages_of out/images.pdf) pages"
# Each picture page again through merge: the same page.
"$tools" merge out/one-picture.pdf picture.png >/dev/null || fail "merge of a picture failed"
check out/one-picture.pdf "out/images.pdf:1"
echo "tools-smoke: out/images.pdf: 2 pages as planned"

# Encrypted source: refused without consent, unencrypted output with it.
status=0
"$tools" --password secret extract enc.pdf 1 out/refused.pdf >/dev/null 2>&1 || status=$?
[ "$status" -eq 18 ] || fail "export of an encrypted source without consent gave $status"
status=0
"$tools" --password wrong extract enc.pdf 1 out/refused.pdf >/dev/null 2>&1 || status=$?
[ "$status" -eq 12 ] || fail "a wrong password gave $status"
echo secret | "$tools" --password-stdin --allow-encrypted extract enc.pdf 1-2 out/decrypted.pdf >/dev/null ||
  fail "export of the encrypted source failed"
qpdf --show-encryption out/decrypted.pdf | grep -q "File is not encrypted" || fail "out/decrypted.pdf is encrypted"
check out/decrypted.pdf "a.pdf:1 a.pdf:2"
[ ! -e out/refused.pdf ] || fail "a refused export left a file"

# Never replaced: the second export gets the next free name.
before=$(cksum <out/extract.pdf)
"$tools" extract b.pdf 1 out/extract.pdf >printed || fail "second extract failed"
[ "$(cat printed)" = "$work/out/extract(1).pdf" ] || fail "second extract printed $(cat printed)"
[ "$(cksum <out/extract.pdf)" = "$before" ] || fail "out/extract.pdf was replaced"
check "out/extract(1).pdf" "b.pdf:1"
leftover=$(find out -name 'pdt*')
[ -z "$leftover" ] || fail "temporary files left: $leftover"

# A rendered page fits its box: 300 × 400 points into 150 × 150 pixels.
"$tools" render a.pdf 2 out/page.png 150 150 >/dev/null || fail "render failed"
size=$(od -A n -t u1 -j 16 -N 8 out/page.png | tr -s ' ')
[ "$size" = " 0 0 0 112 0 0 0 150" ] || fail "out/page.png has the size bytes$size, not 112 × 150"
status=0
"$tools" render a.pdf 2 out/page.png 150 150 >/dev/null 2>&1 || status=$?
[ "$status" -eq 14 ] || fail "rendering onto an existing picture gave $status"

status=0
"$tools" extract a.pdf 0 out/x.pdf >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "page 0 gave $status, not the usage status"
echo "tools-smoke: all checks passed"
