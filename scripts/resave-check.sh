#!/usr/bin/env bash
# Converts every PDF of a folder, saves each output once more with
# LibreOffice (soffice --convert-to docx) and checks that the saved copy
# still embeds the fonts the output embedded (each embedded family by name,
# but for faces licensed for preview and print only)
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
# The families the font table embeds, one a line, sorted. With "editable",
# only families with a face whose licence (OS/2 fsType) lets an editor embed
# it again: installable or editable. A face licensed for preview and print
# only may travel in the converted document, but an application that saves
# an edited copy must leave it out, so its loss on a save is no fault.
embedded_names() {
  python3 - "$1" "${2:-}" <<'PY' | sort -u
import re, struct, sys, zipfile
try:
    package = zipfile.ZipFile(sys.argv[1])
    table = package.read("word/fontTable.xml").decode("utf-8", "replace")
except (OSError, KeyError, zipfile.BadZipFile):
    sys.exit(0)
try:
    rels = package.read("word/_rels/fontTable.xml.rels").decode("utf-8", "replace")
except KeyError:
    rels = ""
targets = {}
for element in re.findall(r"<Relationship [^>]*>", rels):
    attributes = dict(re.findall(r'(\w+)="([^"]*)"', element))
    if "Id" in attributes and "Target" in attributes:
        targets[attributes["Id"]] = attributes["Target"]

def editable(rid, key):
    try:
        data = bytearray(package.read("word/" + targets[rid]))
    except KeyError:
        return True
    # The part's first 32 bytes are XORed with the key's bytes, reversed.
    key_bytes = bytes.fromhex(key.replace("-", ""))[::-1]
    for i in range(min(32, len(data))):
        data[i] ^= key_bytes[i % 16]
    if len(data) < 12:
        return True
    for i in range(struct.unpack(">H", data[4:6])[0]):
        record = data[12 + 16 * i:28 + 16 * i]
        if len(record) == 16 and record[:4] == b"OS/2":
            offset = struct.unpack(">I", record[8:12])[0]
            if offset + 10 > len(data):
                return True
            fs_type = struct.unpack(">H", data[offset + 8:offset + 10])[0]
            return fs_type & 0x000F == 0 or fs_type & 0x0008 != 0
    return True

for name, body in re.findall(r'<w:font w:name="([^"]*)"[^>]*>(.*?)</w:font>', table, re.S):
    faces = re.findall(r'<w:embed\w+ r:id="([^"]+)" w:fontKey="\{([^}]+)\}"', body)
    if "<w:embed" not in body:
        continue
    if sys.argv[2] == "editable" and faces and not any(editable(rid, key) for rid, key in faces):
        continue
    print(name)
PY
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
  lost="$( [ -f "$saved" ] && comm -23 <(embedded_names "$docx" editable) <(embedded_names "$saved") | wc -l || echo 0)"
  if [ "$verdict" = ok ] && [ "$lost" -gt 0 ]; then verdict="$lost embedded families lost"; fi
  # The save must keep the pages the output had (and the PDF's, shown beside).
  if [ -z "$saved_pages" ] || [ "$saved_pages" != "$pages" ]; then verdict="$verdict, pages ${saved_pages:-none}"; fi
  [ "$verdict" = ok ] || failed=$((failed + 1))
  printf '%-40s %6s %6s %6s %6s %6s  %s\n' "$name" "$source_pages" "$fonts" "$saved_fonts" "${pages:-?}" \
    "${saved_pages:-?}" "$verdict"
done
echo "resave-check: $checked documents, $failed lost fonts or pages on a save"
[ "$failed" -eq 0 ]
