#!/usr/bin/env python3
"""Converts every PDF of a folder in reflow mode with --diagnostics and sums
the "natural_text_contract" of the reports: natural paragraphs, those whose
Word lines were predicted, plans compiled again, and the fallbacks by reason.
Also says whether the story flow was used and, when not, why, and compares
each detailed paragraph's predicted Word lines with its source lines (the
report details the first paragraphs of each document only). Not run in CI:
it needs the corpus, which stays outside the repository.

Usage: scripts/natural-text-summary.py [converter] [folder]
  defaults: build/release/tools/nxpdf-convert and ../shared/corpus/documents
"""
import collections
import json
import os
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
converter = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build/release/tools/nxpdf-convert")
folder = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "../shared/corpus/documents")
if not os.access(converter, os.X_OK):
    sys.exit(f"natural-text-summary: {converter} is not built")

totals = collections.Counter()
fallbacks = collections.Counter()
story = collections.Counter()
lines = collections.Counter()
failed = []
with tempfile.TemporaryDirectory(prefix="nxpdf-natural.") as work:
    for name in sorted(os.listdir(folder)):
        if not name.lower().endswith(".pdf"):
            continue
        report = os.path.join(work, "report.json")
        result = subprocess.run([converter, "--quiet", "--flow-mode", "reflow", "--diagnostics", report,
                                 os.path.join(folder, name), os.path.join(work, "out.docx")],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        if result.returncode != 0 or not os.path.exists(report):
            failed.append(f"{name} (status {result.returncode})")
            continue
        with open(report, encoding="utf-8") as fh:
            contract = json.load(fh).get("width_constraints", {}).get("natural_text_contract")
        os.remove(report)
        if contract is None:
            failed.append(f"{name} (no natural_text_contract)")
            continue
        totals["documents"] += 1
        for key in ("paragraphs", "predicted_paragraphs", "shared_prediction_text", "context_recompiled"):
            totals[key] += contract.get(key, 0)
        fallbacks.update(contract.get("fallbacks", {}))
        for detail in contract.get("paragraph_details", []):
            # The line details stop at a cap; the count does not.
            predicted = detail.get("predicted_line_count", 0)
            source = detail.get("source_line_count", 0)
            if predicted == 0:
                lines["no prediction"] += 1
            else:
                lines["same" if predicted == source else "more" if predicted > source else "fewer"] += 1
        flow = contract.get("story_flow", {})
        story["story flow" if flow.get("enabled") else flow.get("fallback_reason") or "no reason"] += 1

print(f"documents: {totals['documents']}")
print(f"natural paragraphs: {totals['paragraphs']}")
print(f"predicted: {totals['predicted_paragraphs']}")
print(f"prediction shared with the story layout: {totals['shared_prediction_text']}")
print(f"compiled again: {totals['context_recompiled']}")
print("fallbacks by reason:")
for reason, count in fallbacks.most_common():
    print(f"  {reason or '(empty)'}: {count}")
print(f"detailed paragraphs: {sum(lines.values())}; Word lines against the source lines: "
      f"same {lines['same']}, more {lines['more']}, fewer {lines['fewer']}, "
      f"no prediction {lines['no prediction']}")
print("story flow by document:")
for reason, count in story.most_common():
    print(f"  {reason}: {count}")
if failed:
    print("not summed: " + ", ".join(failed))
