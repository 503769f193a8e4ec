#!/usr/bin/python3
"""Counts, over reflow-mode diagnostics reports, the documents whose body runs
as one story and the fallbacks by reason.

Reads every `*.json` under DIR (the reports `--diagnostics` writes, as
compare-outputs.sh records them: `<folder>__<name>.json`), keeps the folders
named with --folder (all by default), and prints per folder the documents of
more than one page, how many run as one story, and the fallback reasons with
their documents. Outside CI.

    scripts/reflow-story-counts.py [--folder documents --folder features] DIR
"""

import argparse
import collections
import json
import os
import sys


def story_of(report):
    """(pages, enabled, reason) of one report; None when it holds no story."""
    pages = len(report.get("pages") or [])
    story = ((report.get("width_constraints") or {}).get("natural_text_contract") or {}).get("story_flow")
    if not isinstance(story, dict):
        return pages, False, "no_report"
    return pages, bool(story.get("enabled")), story.get("fallback_reason") or ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", action="append", default=[])
    parser.add_argument("--names", action="store_true", help="list the documents of every reason")
    parser.add_argument("dir")
    args = parser.parse_args()
    by_folder = collections.defaultdict(list)
    for entry in sorted(os.listdir(args.dir)):
        if not entry.endswith(".json"):
            continue
        folder, _, name = entry[:-5].partition("__")
        if args.folder and folder not in args.folder:
            continue
        try:
            with open(os.path.join(args.dir, entry), encoding="utf-8") as f:
                report = json.load(f)
        except (OSError, ValueError):
            continue
        by_folder[folder].append((name,) + story_of(report))
    if not by_folder:
        print("no reports", file=sys.stderr)
        return 1
    for folder, docs in sorted(by_folder.items()):
        multi = [d for d in docs if d[1] > 1]
        one_story = [d[0] for d in multi if d[2]]
        reasons = collections.defaultdict(list)
        for name, _, enabled, reason in multi:
            if not enabled:
                reasons[reason or "none"].append(name)
        print(f"{folder}: {len(docs)} documents, {len(multi)} of several pages, "
              f"{len(one_story)} run as one story")
        if one_story:
            print("  one story: " + ", ".join(one_story))
        for reason, names in sorted(reasons.items(), key=lambda r: (-len(r[1]), r[0])):
            line = f"  {reason}: {len(names)}"
            if args.names:
                line += " (" + ", ".join(names) + ")"
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
