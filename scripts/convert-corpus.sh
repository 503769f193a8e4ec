#!/usr/bin/env bash
# Converts every PDF of the corpus folders documents/ and features/ with a
# Release build and checks each output in LibreOffice: the page count and the
# size of the first page must be the PDF's (pdfinfo). Not part of CI.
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

# Page count and page size in points ("W x H") as pdfinfo reports them.
pdf_pages() { pdfinfo "$@" 2>/dev/null | awk '/^Pages:/ {print $2}'; }
pdf_size() { pdfinfo "$@" 2>/dev/null | awk '/^Page size:/ {printf "%.0f x %.0f", $3, $5}'; }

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
  timeout 180 soffice -env:UserInstallation="file://$out/lo-profile" --headless --convert-to pdf \
    --outdir "$out" "$docx" >/dev/null 2>&1
  want="$(pdf_pages -upw "$password" "$pdf") pages, $(pdf_size -upw "$password" "$pdf")"
  got="$(pdf_pages "$out/$name.pdf") pages, $(pdf_size "$out/$name.pdf")"
  if [ "$want" = "$got" ]; then
    kept=$((kept + 1))
    echo "$name: ok ($got)"
  else
    differ=$((differ + 1))
    echo "$name: PDF $want, LibreOffice $got"
  fi
done
echo "converted $converted, failed $failed; LibreOffice pages and size kept $kept, differ $differ"
