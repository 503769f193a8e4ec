#!/usr/bin/env bash
# Checks running heads, feet and page numbers end to end (not part of CI):
#  1. ../shared/corpus/features/pdflatex-outline.pdf converts to four Word
#     pages whose footers hold a PAGE field, and LibreOffice's PDF of the
#     .docx shows 1, 2, 3, 4 alone at the page feet, each number once;
#  2. ../shared/corpus/documents/demo-whisper_2_3.pdf has its running head
#     ("Robust Speech Recognition ...") in a header or footer part.
# Needs soffice and pdftotext. NXPDF_CONVERTER names a built nxpdf-convert;
# without it a Release build is made in build/release.
#
#   scripts/margin-check.sh [corpus-dir]
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
corpus="${1:-$root/../shared/corpus}"
for tool in soffice pdftotext python3; do
  command -v "$tool" >/dev/null || { echo "margin-check: $tool is missing"; exit 2; }
done
converter="${NXPDF_CONVERTER:-}"
if [ -z "$converter" ]; then
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 2
  cmake --build "$root/build/release" --target nxpdf-convert -j"${NXPDF_JOBS:-2}" >/dev/null || exit 2
  converter="$root/build/release/tools/nxpdf-convert"
fi
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
failures=0

outline="$corpus/features/pdflatex-outline.pdf"
if "$converter" --quiet "$outline" "$out/outline.docx"; then
  # Every section's footer part must hold a PAGE field.
  python3 - "$out/outline.docx" <<'PY' || failures=$((failures + 1))
import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
document = z.read("word/document.xml").decode()
rels = z.read("word/_rels/document.xml.rels").decode()
targets = dict(re.findall(r'Id="(rId\d+)"[^>]*Target="([^"]+)"', rels))
sections = re.findall(r"<w:sectPr>.*?</w:sectPr>", document, re.S)
with_page = 0
for section in sections:
    ids = re.findall(r'<w:footerReference [^>]*r:id="(rId\d+)"', section)
    parts = [z.read("word/" + targets[i]).decode() for i in ids if i in targets]
    if any(re.search(r'w:instr="\s*PAGE\b', part) or re.search(r"<w:instrText[^>]*>\s*PAGE\b", part)
           for part in parts):
        with_page += 1
print(f"pdflatex-outline: {len(sections)} sections, {with_page} with a PAGE field in their footer")
sys.exit(0 if len(sections) == 4 and with_page == 4 else 1)
PY
  if (cd "$out" && timeout 180 soffice --headless --convert-to pdf outline.docx >/dev/null 2>&1); then
    python3 - "$out/outline.pdf" <<'PY' || failures=$((failures + 1))
import subprocess, sys
pdf = sys.argv[1]
pages = int([l for l in subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout.splitlines()
             if l.startswith("Pages:")][0].split()[1])
ok = pages == 4
for page in range(1, pages + 1):
    text = subprocess.run(["pdftotext", "-layout", "-f", str(page), "-l", str(page), pdf, "-"],
                          capture_output=True, text=True).stdout
    lines = [l.strip() for l in text.splitlines() if l.strip()]
    lone = [i for i, l in enumerate(lines) if l == str(page)]
    # The number alone on the last line, and nowhere else alone.
    good = bool(lines) and lines[-1] == str(page) and len(lone) == 1
    ok = ok and good
    print(f"LibreOffice page {page}: last line {lines[-1] if lines else '(empty)'!r}, "
          f"lone '{page}' lines {len(lone)} -> {'ok' if good else 'FAIL'}")
print(f"LibreOffice PDF: {pages} pages")
sys.exit(0 if ok else 1)
PY
  else
    echo "pdflatex-outline: soffice could not convert the .docx"
    failures=$((failures + 1))
  fi
else
  echo "pdflatex-outline: conversion failed"
  failures=$((failures + 1))
fi

whisper="$corpus/documents/demo-whisper_2_3.pdf"
if "$converter" --quiet "$whisper" "$out/whisper.docx"; then
  python3 - "$out/whisper.docx" <<'PY' || failures=$((failures + 1))
import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
head = "Robust Speech Recognition via Large-Scale Weak Supervision"
names = [n for n in z.namelist() if re.match(r"word/(header|footer)[^/]*\.xml$", n)]
found = [n for n in names if head in "".join(re.findall(r"<w:t[^>]*>([^<]*)</w:t>", z.read(n).decode()))]
print(f"demo-whisper_2_3: {len(names)} header/footer parts, {len(found)} hold the running head")
sys.exit(0 if found else 1)
PY
else
  echo "demo-whisper_2_3: conversion failed"
  failures=$((failures + 1))
fi

echo "margin-check: $failures failure(s)"
[ "$failures" -eq 0 ]
