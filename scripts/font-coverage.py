#!/usr/bin/env python3
"""Share of the text of a folder of PDFs that Word can show in its own font.

For every PDF, `nxpdf-dump-text --fonts` reports the Word family and style of
each page's runs, whether the page embeds a program for it, and how many
characters (white space aside) are set in it. A character counts as served
when its font is embedded, when this machine has the family under its own
name, or when the family is one of Word's core families for which
fontconfig offers the metric-compatible Debian family (Arial as Liberation
Sans, Calibri as Carlito and so on). Prints the share and the families that
are left, most characters first.

    scripts/font-coverage.py [--tool build/asan/tools/nxpdf-dump-text]
                             [--json] [folder]   (default /work/shared/corpus/documents)
"""

import argparse
import collections
import json
import pathlib
import subprocess
import sys

# Word's core families and the Debian families made to the same metrics.
METRIC_COMPATIBLE = {
    "arial": "Liberation Sans",
    "helvetica": "Liberation Sans",
    "times new roman": "Liberation Serif",
    "courier new": "Liberation Mono",
    "calibri": "Carlito",
    "cambria": "Caladea",
}


def fontconfig_family(family, bold, italic, cache={}):
    """The family fontconfig chooses for a request, or None."""
    key = (family, bold, italic)
    if key not in cache:
        # fc-match reads a pattern: the characters with a meaning there are
        # escaped so that the name stays one family name.
        escaped = "".join("\\" + c if c in "\\-:,=" else c for c in family)
        pattern = "%s:weight=%d:slant=%d:scalable=true" % (escaped, 200 if bold else 80, 100 if italic else 0)
        try:
            out = subprocess.run(["fc-match", "-f", "%{family}", pattern], capture_output=True, text=True,
                                 timeout=30).stdout
        except (OSError, subprocess.SubprocessError):
            out = ""
        cache[key] = [name for name in out.split(",") if name] or None
    return cache[key]


def served_by_machine(family, bold, italic):
    names = fontconfig_family(family, bold, italic)
    if not names:
        return None
    lower = [name.lower() for name in names]
    if family.lower() in lower:
        return "installed"
    compatible = METRIC_COMPATIBLE.get(family.lower())
    if compatible and compatible.lower() in lower:
        return "compatible"
    return None


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", nargs="?", default="/work/shared/corpus/documents")
    parser.add_argument("--tool", default=str(root / "build" / "asan" / "tools" / "nxpdf-dump-text"))
    parser.add_argument("--json", action="store_true", help="print the figures as one JSON object")
    args = parser.parse_args()

    totals = collections.Counter()  # embedded, installed, compatible, missing
    missing = collections.Counter()
    failed = []
    files = sorted(pathlib.Path(args.folder).glob("*.pdf"))
    for pdf in files:
        result = subprocess.run([args.tool, "--fonts", str(pdf)], capture_output=True, text=True, errors="replace")
        if result.returncode != 0:
            failed.append(pdf.name)
            continue
        for line in result.stdout.splitlines():
            for font in json.loads(line)["fonts"]:
                chars = font["chars"]
                if font["embedded"]:
                    totals["embedded"] += chars
                    continue
                how = served_by_machine(font["family"], font["bold"], font["italic"])
                totals[how or "missing"] += chars
                if how is None and chars:
                    style = ("bold " if font["bold"] else "") + ("italic" if font["italic"] else "")
                    missing[(font["family"] + " " + style).strip()] += chars

    all_chars = sum(totals.values())
    served = all_chars - totals["missing"]
    share = 100.0 * served / all_chars if all_chars else 100.0
    if args.json:
        print(json.dumps({"files": len(files), "failed": failed, "characters": all_chars,
                          "served": served, "share_percent": round(share, 2), "by_kind": dict(totals),
                          "missing": dict(missing.most_common())}, ensure_ascii=False))
        return 0
    print("%d PDFs, %d characters: %.2f %% in an embedded or available family" % (len(files), all_chars, share))
    print("  embedded %d, installed by name %d, metric-compatible %d, missing %d"
          % (totals["embedded"], totals["installed"], totals["compatible"], totals["missing"]))
    if failed:
        print("  not read: " + ", ".join(failed))
    for family, chars in missing.most_common():
        print("  %8d  %s" % (chars, family))
    return 0


if __name__ == "__main__":
    sys.exit(main())
