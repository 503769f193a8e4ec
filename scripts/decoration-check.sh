#!/usr/bin/env bash
# Converts every PDF of the corpus folder documents/ and counts, per file
# and in all, the runs Word formats as underlined, struck, shaded and
# bordered (w:u, w:strike, w:shd, w:bdr inside a run's w:rPr) and the drawing
# shapes left in the body (wps:wsp). Then checks that the underline bars of
# demo-text.pdf came out as underlined runs. Not part of CI.
#
#   scripts/decoration-check.sh [corpus-dir] [out-dir]
#
# NXPDF_CONVERT names the converter (default: the Release build's).
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
corpus="${1:-$root/../shared/corpus}/documents"
out="${2:-$root/build/decoration-docx}"
converter="${NXPDF_CONVERT:-$root/build/release/tools/nxpdf-convert}"
if [ ! -d "$corpus" ]; then
  echo "decoration-check: no corpus at $corpus, skipping"
  exit 0
fi
if [ ! -x "$converter" ]; then
  echo "decoration-check: no converter at $converter (build nxpdf-convert or set NXPDF_CONVERT)"
  exit 1
fi
mkdir -p "$out"

failed=0
for pdf in "$corpus"/*.pdf; do
  name="$(basename "$pdf" .pdf)"
  if ! "$converter" --quiet "$pdf" "$out/$name.docx" >/dev/null 2>&1; then
    echo "$name: conversion failed"
    failed=1
  fi
done

python3 - "$out" <<'PY'
import re
import sys
import zipfile
from pathlib import Path

out = Path(sys.argv[1])
run_pattern = re.compile(r"<w:r>(.*?)</w:r>|<w:r [^>]*>(.*?)</w:r>", re.S)
props = {"underlined": "<w:u ", "struck": "<w:strike", "shaded": "<w:shd ", "bordered": "<w:bdr "}
totals = dict.fromkeys(props, 0)
totals["shapes"] = 0
demo = None
print(f"{'file':40} {'underlined':>10} {'struck':>7} {'shaded':>7} {'bordered':>9} {'shapes':>7}")
for docx in sorted(out.glob("*.docx")):
    try:
        xml = zipfile.ZipFile(docx).read("word/document.xml").decode("utf-8")
    except Exception as error:  # a broken package is reported, not counted
        print(f"{docx.stem}: unreadable package ({error})")
        continue
    counts = dict.fromkeys(props, 0)
    for match in run_pattern.finditer(xml):
        body = match.group(1) or match.group(2) or ""
        rpr = re.search(r"<w:rPr>(.*?)</w:rPr>", body, re.S)
        if not rpr:
            continue
        for key, tag in props.items():
            if tag in rpr.group(1):
                counts[key] += 1
    counts["shapes"] = xml.count("<wps:wsp>") + xml.count("<wps:wsp ")
    for key in totals:
        totals[key] += counts[key]
    if docx.stem == "demo-text":
        demo = counts
    print(f"{docx.stem:40} {counts['underlined']:>10} {counts['struck']:>7} {counts['shaded']:>7} "
          f"{counts['bordered']:>9} {counts['shapes']:>7}")
print(f"{'all':40} {totals['underlined']:>10} {totals['struck']:>7} {totals['shaded']:>7} "
      f"{totals['bordered']:>9} {totals['shapes']:>7}")
if demo is None:
    print("demo-text.pdf was not converted")
    sys.exit(1)
if demo["underlined"] == 0:
    print("demo-text: no underlined run")
    sys.exit(1)
print(f"demo-text: {demo['underlined']} underlined runs, {demo['shapes']} drawing shapes left")
PY
status=$?
[ "$failed" = 0 ] && exit "$status" || exit 1
