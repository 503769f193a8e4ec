#!/usr/bin/env bash
# Converts every PDF of a folder, saves each output once more with
# LibreOffice (soffice --convert-to docx) and checks that the saved copy
# still embeds the fonts the output embedded (each embedded family by name)
# and still lays out on as many
# pages as the output did (the PDF's page count is shown beside). Prints one row per document and a summary; exits 1
# when a saved copy lost its fonts or its page count. Not part of CI.
#
#   scripts/resave-check.sh [pdf-dir] [out-dir]
#
# NXPDF_CONVERTER names the converter (default build/release/tools/nxpdf-convert).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
corpus="${1:-$root/../shared/corpus/documents}"
out="${2:-$root/build/resave-check}"
converter="${NXPDF_CONVERTER:-$root/build/release/tools/nxpdf-convert}"
for tool in soffice pdfinfo unzip; do
  command -v "$tool" >/dev/null || { echo "resave-check: $tool is not installed, skipping"; exit 0; }
done
[ -x "$converter" ] || { echo "resave-check: no converter at $converter"; exit 2; }

rm -rf "$out"
mkdir -p "$out/converted" "$out/saved" "$out/pdf-converted" "$out/pdf-saved"
profile="file:///tmp/lo-resave-check-$$"
soffice_run() { soffice --headless "-env:UserInstallation=$profile" "$@" >/dev/null 2>&1; }

# Embedded font parts of a package.
fonts_in() { unzip -Z1 "$1" 2>/dev/null | grep -c '^word/fonts/' || true; }
# The families the font table embeds, one a line, sorted.
embedded_names() {
  unzip -p "$1" word/fontTable.xml 2>/dev/null | python3 -c '
import re, sys
table = sys.stdin.read()
for name, body in re.findall(r"<w:font w:name=\"([^\"]*)\"[^>]*>(.*?)</w:font>", table, re.S):
    if "<w:embed" in body:
        print(name)' | sort -u
}
pages_of() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'; }

failed=0
checked=0
printf '%-40s %6s %6s %6s %6s %6s\n' document pdf fonts saved pages saved
for pdf in "$corpus"/*.pdf; do
  name="$(basename "$pdf" .pdf)"
  docx="$out/converted/$name.docx"
  if ! "$converter" --quiet "$pdf" "$docx" >/dev/null 2>&1; then
    printf '%-40s conversion failed\n' "$name"
    continue
  fi
  soffice_run --convert-to docx --outdir "$out/saved" "$docx" || true
  saved="$out/saved/$name.docx"
  soffice_run --convert-to pdf --outdir "$out/pdf-converted" "$docx" || true
  [ -f "$saved" ] && soffice_run --convert-to pdf --outdir "$out/pdf-saved" "$saved" || true
  source_pages="$(pages_of "$pdf")"
  fonts="$(fonts_in "$docx")"
  saved_fonts="$( [ -f "$saved" ] && fonts_in "$saved" || echo 0)"
  pages="$(pages_of "$out/pdf-converted/$name.pdf")"
  saved_pages="$(pages_of "$out/pdf-saved/$name.pdf")"
  checked=$((checked + 1))
  verdict=ok
  if [ "$fonts" -gt 0 ] && [ "$saved_fonts" -eq 0 ]; then verdict="fonts lost"; fi
  # Every family the output embeds is still embedded in the saved copy
  # (the save may add faces of its own).
  lost="$( [ -f "$saved" ] && comm -23 <(embedded_names "$docx") <(embedded_names "$saved") | wc -l || echo 0)"
  if [ "$verdict" = ok ] && [ "$lost" -gt 0 ]; then verdict="$lost embedded families lost"; fi
  # The save must keep the pages the output had (and the PDF's, shown beside).
  if [ -z "$saved_pages" ] || [ "$saved_pages" != "$pages" ]; then verdict="$verdict, pages ${saved_pages:-none}"; fi
  [ "$verdict" = ok ] || failed=$((failed + 1))
  printf '%-40s %6s %6s %6s %6s %6s  %s\n' "$name" "$source_pages" "$fonts" "$saved_fonts" "${pages:-?}" \
    "${saved_pages:-?}" "$verdict"
done
echo "resave-check: $checked documents, $failed lost fonts or pages on a save"
[ "$failed" -eq 0 ]
