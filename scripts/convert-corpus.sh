#!/usr/bin/env bash
# Converts every PDF of the corpus folders documents/ and features/ with a
# Release build and checks each output in LibreOffice: the page count and the
# size of every page must be the PDF's (pdfinfo, /Rotate applied). Not part of CI.
#
#   scripts/convert-corpus.sh [corpus-dir] [out-dir]
#
# Prints one line per file (ok, or what went wrong), then the counts.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
NXPDF_EXTRA_DEPS=1 "$root/scripts/install-deps.sh"
corpus="${1:-$root/../shared/corpus}"
out="${2:-$root/build/corpus-docx}"
if [ ! -d "$corpus" ]; then
  echo "convert-corpus: no corpus at $corpus, skipping"
  exit 0
fi
for tool in pdfinfo soffice; do
  command -v "$tool" >/dev/null || { echo "convert-corpus: $tool is required"; exit 1; }
done

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNXPDF_BUILD_TESTS=OFF >/dev/null || exit 1
cmake --build "$build" --target nxpdf-convert -j"${NXPDF_JOBS:-4}" >/dev/null || exit 1
converter="$build/tools/nxpdf-convert"
mkdir -p "$out"
# The corpus's one password-protected file opens with this password; other
# files ignore it.
password="openpassword"

# One line per page: its displayed width and height in points (a page
# turned by /Rotate 90 or 270 shows its sides swapped).
page_sizes() {
  pdfinfo -f 1 -l 100000 "$@" 2>/dev/null | awk '
    /^Page +[0-9]+ size:/ {w[$2] = $4; h[$2] = $6; n = ($2 > n ? $2 : n)}
    /^Page +[0-9]+ rot:/ {r[$2] = $4}
    END {for (i = 1; i <= n; i++) {
      if (r[i] == 90 || r[i] == 270) print h[i], w[i]; else print w[i], h[i]}}'
}
# Compares two page lists: the same count, every size within a point
# (LibreOffice keeps page sizes in hundredths of a millimetre).
same_pages() {
  awk 'NR == FNR {w[NR] = $1; h[NR] = $2; n = NR; next}
       {m = FNR; d1 = w[FNR] - $1; d2 = h[FNR] - $2; if (d1 * d1 > 1 || d2 * d2 > 1) bad++}
       END {exit (n == m && n > 0 && bad == 0) ? 0 : 1}' "$1" "$2"
}
summary() { awk 'NR == 1 {s = sprintf("%.0f x %.0f", $1, $2)} END {printf "%d pages, first %s", NR, s}' "$1"; }

converted=0 failed=0 kept=0 differ=0
for pdf in "$corpus"/documents/*.pdf "$corpus"/features/*.pdf; do
  name="$(basename "$pdf" .pdf)"
  docx="$out/$name.docx"
  status=0
  timeout 120 "$converter" --quiet --password "$password" "$pdf" "$docx" >"$out/$name.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    echo "$name: conversion failed with status $status: $(tail -n 1 "$out/$name.log")"
    continue
  fi
  converted=$((converted + 1))
  rm -f "$out/$name.pdf"
  # LibreOffice's launcher can outlive a TERM; KILL it 10 s later.
  timeout -k 10 180 soffice -env:UserInstallation="file://$out/lo-profile" --headless --convert-to pdf \
    --outdir "$out" "$docx" >/dev/null 2>&1
  page_sizes -upw "$password" "$pdf" >"$out/$name.want"
  page_sizes "$out/$name.pdf" >"$out/$name.got"
  if same_pages "$out/$name.want" "$out/$name.got"; then
    kept=$((kept + 1))
    echo "$name: ok ($(summary "$out/$name.got"))"
  else
    differ=$((differ + 1))
    echo "$name: PDF $(summary "$out/$name.want"), LibreOffice $(summary "$out/$name.got")"
  fi
done
echo "converted $converted, failed $failed; LibreOffice pages and size kept $kept, differ $differ"
