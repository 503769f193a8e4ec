#!/usr/bin/env bash
# Converts every PDF of the corpus folders documents/ and features/ in both
# flow modes (keep and reflow) with a Release build and checks what the
# writer produced: every XML part of every package is well-formed
# (xmllint --noout), every package opens in LibreOffice with the PDF's page
# count (soffice --convert-to pdf, pdfinfo), the WordprocessingML parts
# validate against the first-edition schemas (ooxml-validate), and the
# references between parts resolve (scripts/package-references.py). Prints one
# line per file and mode, then the counts of tables, numbered paragraphs,
# text boxes and embedded objects over all packages. Not part of CI.
#
#   scripts/writer-sweep.sh [corpus-dir] [out-dir]
#   NXPDF_CONVERTER=build/asan/tools/nxpdf-convert scripts/writer-sweep.sh
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
corpus="${1:-$root/../shared/corpus}"
out="${2:-$root/build/writer-sweep}"
validator="${NXPDF_OOXML_VALIDATE:-$root/../shared/tools/ooxml-validate/validate.sh}"
if [ ! -d "$corpus" ]; then
  echo "writer-sweep: no corpus at $corpus, skipping"
  exit 0
fi
for tool in pdfinfo soffice xmllint unzip; do
  command -v "$tool" >/dev/null || { echo "writer-sweep: $tool is required"; exit 1; }
done

# NXPDF_CONVERTER names a converter already built (any build type).
converter="${NXPDF_CONVERTER:-}"
if [ -z "$converter" ]; then
  build="$root/build/release"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNXPDF_BUILD_TESTS=OFF >/dev/null || exit 1
  cmake --build "$build" --target nxpdf-convert -j"${NXPDF_JOBS:-2}" >/dev/null || exit 1
  converter="$build/tools/nxpdf-convert"
fi
mkdir -p "$out"
password="openpassword"

pdf_pages() { pdfinfo "$1" 2>/dev/null | awk '/^Pages:/ {print $2}'; }
# Occurrences of an XML start tag over the body, header and footer parts.
count_in() {
  unzip -p "$1" 'word/document.xml' 'word/header*.xml' 'word/footer*.xml' 2>/dev/null | grep -o "$2" | wc -l
}

converted=0 failed=0 malformed=0 opened=0 unopened=0 page_mismatch=0 valid=0 invalid=0 unresolved=0
tables=0 numbered=0 boxes=0 objects=0
for pdf in "$corpus"/documents/*.pdf "$corpus"/features/*.pdf; do
  [ -e "$pdf" ] || continue
  name="$(basename "$pdf" .pdf)"
  for mode in keep reflow; do
    dir="$out/$mode"
    mkdir -p "$dir"
    docx="$dir/$name.docx"
    status=0
    timeout 120 "$converter" --quiet --flow-mode "$mode" --password "$password" "$pdf" "$docx" \
      >"$dir/$name.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
      failed=$((failed + 1))
      echo "$name [$mode]: conversion failed with status $status: $(tail -n 1 "$dir/$name.log")"
      continue
    fi
    converted=$((converted + 1))
    problems=""

    # Well-formedness of every XML part.
    parts="$dir/$name.parts"
    rm -rf "$parts" && mkdir -p "$parts" && unzip -qq -o "$docx" -d "$parts" 2>/dev/null
    bad_parts=0
    while IFS= read -r -d '' part; do
      if ! xmllint --noout "$part" 2>>"$dir/$name.xmllint"; then
        bad_parts=$((bad_parts + 1))
      fi
    done < <(find "$parts" -type f \( -name '*.xml' -o -name '*.rels' \) -print0)
    if [ "$bad_parts" -ne 0 ]; then
      malformed=$((malformed + 1))
      problems="$problems $bad_parts malformed part(s);"
    fi

    # LibreOffice opens the package with the PDF's page count.
    rendered="$dir/$name.render"
    mkdir -p "$rendered"
    if timeout 180 soffice --headless --convert-to pdf --outdir "$rendered" "$docx" >/dev/null 2>&1 &&
      [ -f "$rendered/$name.pdf" ]; then
      opened=$((opened + 1))
      want="$(pdf_pages "$pdf")"
      got="$(pdf_pages "$rendered/$name.pdf")"
      if [ "$want" != "$got" ]; then
        page_mismatch=$((page_mismatch + 1))
        problems="$problems $got pages instead of $want;"
      fi
    else
      unopened=$((unopened + 1))
      problems="$problems LibreOffice did not open it;"
    fi

    # Schema validation of the WordprocessingML parts.
    if [ -x "$validator" ]; then
      if "$validator" "$docx" >"$dir/$name.validate" 2>&1; then
        valid=$((valid + 1))
      else
        invalid=$((invalid + 1))
        problems="$problems schema: $(grep -v ' parts valid' "$dir/$name.validate" | head -n 1);"
      fi
    fi

    # Content types, relationship targets and ids, drawing and bookmark ids,
    # numbering and styles: what Word refuses although the schemas pass.
    if ! python3 "$root/scripts/package-references.py" "$docx" >"$dir/$name.references" 2>&1; then
      unresolved=$((unresolved + 1))
      problems="$problems references: $(head -n 1 "$dir/$name.references" | sed 's/^[^:]*: //');"
    fi

    t=$(count_in "$docx" '<w:tbl>')
    n=$(count_in "$docx" '<w:numPr>')
    b=$(count_in "$docx" '<wps:txbx>')
    o=$(count_in "$docx" '<o:OLEObject')
    tables=$((tables + t)) numbered=$((numbered + n)) boxes=$((boxes + b)) objects=$((objects + o))
    echo "$name [$mode]: ${problems:- ok;} tables $t, numbered $n, text boxes $b, objects $o"
  done
done

echo "converted $converted, failed $failed"
echo "packages with malformed parts $malformed; opened in LibreOffice $opened, not opened $unopened," \
  "page count differs $page_mismatch"
echo "schema-valid packages $valid, invalid $invalid; packages with unresolved references $unresolved"
echo "tables $tables, numbered paragraphs $numbered, text boxes $boxes, embedded objects $objects"
