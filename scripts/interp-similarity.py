#!/usr/bin/env python3
"""Compares the text the content interpreter finds with `pdftotext -raw`.

For each PDF, tools/nxpdf-dump-text prints the text of the interpreter's runs
in paint order and pdftotext (poppler-utils) prints its raw-order text; both
are reduced to single spaces between words and compared character by
character (difflib ratio, 0..1). A second figure ignores whitespace
altogether, so that word gaps the two tools judge differently do not count.
Prints one line per file, the mean, and the worst files. Not run in CI.

  scripts/interp-similarity.py [--tool build/asan/tools/nxpdf-dump-text]
                               [--pages N] [files or folders...]

Without files it takes ../shared/corpus/documents when that folder exists,
and exits quietly otherwise.
"""
import argparse
import difflib
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def collapse(text):
    return re.sub(r"\s+", " ", text).strip()


def run(command, timeout):
    try:
        done = subprocess.run(command, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, "timeout"
    if done.returncode != 0:
        return None, done.stderr.decode("utf-8", "replace").strip().splitlines()[-1:] or ["failed"]
    return done.stdout.decode("utf-8", "replace"), None


def ratio(a, b):
    if not a and not b:
        return 1.0
    return difflib.SequenceMatcher(None, a, b, autojunk=False).ratio()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "asan", "tools", "nxpdf-dump-text"))
    parser.add_argument("--pages", type=int, default=5, help="pages per file (0: all)")
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--worst", type=int, default=5)
    parser.add_argument("paths", nargs="*")
    args = parser.parse_args()

    paths = args.paths
    if not paths:
        corpus = os.path.join(ROOT, "..", "shared", "corpus", "documents")
        if not os.path.isdir(corpus):
            return 0
        paths = [corpus]
    files = []
    for path in paths:
        if os.path.isdir(path):
            files += sorted(os.path.join(path, f) for f in os.listdir(path) if f.lower().endswith(".pdf"))
        else:
            files.append(path)
    if not os.access(args.tool, os.X_OK):
        print(f"missing tool {args.tool}; build the nxpdf-dump-text target", file=sys.stderr)
        return 2

    results = []
    for pdf in files:
        name = os.path.basename(pdf)
        page_args = ["--pages", str(args.pages)] if args.pages else []
        ours, error = run([args.tool, *page_args, pdf], args.timeout)
        theirs_args = ["-l", str(args.pages)] if args.pages else []
        theirs, their_error = run(["pdftotext", "-raw", "-enc", "UTF-8", *theirs_args, pdf, "-"], args.timeout)
        if theirs is None:
            print(f"{name}: skipped (pdftotext: {their_error})")
            continue
        if ours is None:
            results.append((0.0, 0.0, name, f"interpreter failed: {error}"))
        else:
            a, b = collapse(ours), collapse(theirs)
            results.append((ratio(a, b), ratio(re.sub(r"\s", "", a), re.sub(r"\s", "", b)), name,
                            f"{len(a)} vs {len(b)} chars"))
        score, tight, _, note = results[-1]
        print(f"{score:.3f}  {tight:.3f}  {name}  ({note})")

    if not results:
        return 0
    mean = sum(r[0] for r in results) / len(results)
    mean_tight = sum(r[1] for r in results) / len(results)
    print(f"mean {mean:.3f} (ignoring whitespace {mean_tight:.3f}) over {len(results)} files")
    print("worst:")
    for score, tight, name, note in sorted(results)[: args.worst]:
        print(f"  {score:.3f}  {tight:.3f}  {name}  ({note})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
