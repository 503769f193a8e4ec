#!/usr/bin/env python3
"""Compares the layout passes with hand-made labels of corpus pages. Not CI.

    scripts/layout-labels.py [labels.tsv] [corpus-dir]

Reads tests/data/layout-labels.tsv (lines starting with # are comments):

    table<TAB>file<TAB>page<TAB>rows<TAB>columns<TAB>grid|rules|none
    list<TAB>file<TAB>page<TAB>items<TAB>list_kind
    paragraph<TAB>file<TAB>page<TAB>first words<TAB>last words

file is relative to the corpus (../shared/corpus). Every table of a page
named by any label is labelled, so a table found on such a page that no label
names counts against the passes. Runs nxpdf-layout (NXPDF_LAYOUT, else
build/asan's) once per labelled file and prints, per table kind, how many
labelled tables are found with their rows and columns; for lists, how many
levels are found with their items and kind; for paragraphs, how many come out
whole (one paragraph from its first to its last words). Skips quietly when
the corpus is absent.
"""
import collections
import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def words(text):
    return " ".join(text.split())


def run_tool(tool, path):
    try:
        done = subprocess.run([tool, path], capture_output=True, text=True, errors="replace", timeout=120)
    except subprocess.TimeoutExpired:
        return None
    pages = {}
    for line in done.stdout.splitlines():
        try:
            page = json.loads(line)
        except ValueError:
            continue
        pages[page["page"]] = page
    return pages


def main():
    labels_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "tests/data/layout-labels.tsv")
    corpus = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "../shared/corpus")
    if not os.path.isdir(corpus):
        return 0
    tool = os.environ.get("NXPDF_LAYOUT") or os.path.join(ROOT, "build/asan/tools/nxpdf-layout")
    if not os.path.exists(tool):
        print(f"layout-labels: build nxpdf-layout first (or set NXPDF_LAYOUT); {tool} is missing")
        return 1

    labels = []
    for number, line in enumerate(open(labels_path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        expected = {"table": 6, "list": 5, "paragraph": 5}.get(fields[0])
        if expected != len(fields):
            print(f"{labels_path}:{number}: malformed label: {line!r}")
            return 1
        labels.append(fields)

    results = {}
    for fields in labels:
        if fields[1] not in results:
            results[fields[1]] = run_tool(tool, os.path.join(corpus, fields[1]))

    def page_of(file, page):
        pages = results.get(file)
        return None if pages is None else pages.get(int(page))

    # Each corpus folder is scored on its own: the targets of one set of
    # documents are not met by the other's.
    folders = sorted({fields[1].split("/")[0] for fields in labels})
    for folder in folders:
        print(f"{folder}:")
        score([f for f in labels if f[1].split("/")[0] == folder], page_of)
    return 0


def score(labels, page_of):
    # Tables: each found table answers at most one label; labels take the
    # tables of their size first, then what is left on their page.
    tables = collections.defaultdict(lambda: [0, 0, 0])  # kind -> labelled, exact, other shape
    used = set()
    misses = []
    table_labels = [f for f in labels if f[0] == "table"]
    unmatched = []
    for _, file, page, rows, columns, kind in table_labels:
        tables[kind][0] += 1
        found = page_of(file, page) or {}
        for i, table in enumerate(found.get("tables", [])):
            if (file, page, i) not in used and table["rows"] == int(rows) and table["columns"] == int(columns):
                used.add((file, page, i))
                tables[kind][1] += 1
                break
        else:
            unmatched.append((file, page, rows, columns, kind))
    for file, page, rows, columns, kind in unmatched:
        found = page_of(file, page) or {}
        for i, table in enumerate(found.get("tables", [])):
            if (file, page, i) not in used:
                used.add((file, page, i))
                tables[kind][2] += 1
                misses.append(f"{file} p{page}: {rows}x{columns} {kind} came out {table['rows']}x{table['columns']}")
                break
        else:
            misses.append(f"{file} p{page}: {rows}x{columns} {kind} not found")
    unnamed = 0
    for file, page in {(f[1], f[2]) for f in labels}:
        found = page_of(file, page)
        for i, _ in enumerate([] if found is None else found.get("tables", [])):
            if (file, page, i) not in used:
                unnamed += 1
                misses.append(f"{file} p{page}: table {i} named by no label")

    # Lists: the paragraphs of one list level are one list found.
    lists = [0, 0, 0]  # labelled, items and kind, items only
    for fields in labels:
        if fields[0] != "list":
            continue
        _, file, page, items, kind = fields
        lists[0] += 1
        found = page_of(file, page) or {}
        levels = collections.Counter()
        kinds = {}
        for paragraph in found.get("paragraphs", []):
            if paragraph.get("list_kind", 0) != 0:
                key = (paragraph["list_id"], paragraph["list_level"])
                levels[key] += 1
                kinds[key] = paragraph["list_kind"]
        same_items = [key for key, count in levels.items() if count == int(items)]
        if any(kinds[key] == int(kind) for key in same_items):
            lists[1] += 1
        elif same_items:
            lists[2] += 1
            misses.append(f"{file} p{page}: list of {items} kind {kind} came out kind "
                          f"{[kinds[k] for k in same_items]}")
        else:
            misses.append(f"{file} p{page}: list of {items} kind {kind} not found (levels {sorted(levels.values())})")

    # Paragraphs: whole when one paragraph starts with the first words and
    # ends with the last ones.
    paragraphs = [0, 0, 0]  # labelled, whole, split
    for fields in labels:
        if fields[0] != "paragraph":
            continue
        _, file, page, first, last = fields
        paragraphs[0] += 1
        texts = [words(p.get("text", "")) for p in (page_of(file, page) or {}).get("paragraphs", [])]
        first, last = words(first), words(last)
        if any(t.startswith(first) and t.endswith(last) for t in texts):
            paragraphs[1] += 1
        else:
            starts = any(t.startswith(first) for t in texts)
            if starts:
                paragraphs[2] += 1
            misses.append(f"{file} p{page}: paragraph {first!r}..{last!r} "
                          + ("split or run on" if starts else "not found as a paragraph start"))

    for miss in misses:
        print("  ", miss)
    for kind in sorted(tables):
        labelled, exact, other = tables[kind]
        print(f"tables {kind}: {exact} of {labelled} found with their rows and columns, {other} with others")
    print(f"tables named by no label: {unnamed}")
    print(f"lists: {lists[1]} of {lists[0]} found with their items and kind, {lists[2]} with their items only")
    print(f"paragraphs: {paragraphs[1]} of {paragraphs[0]} whole, {paragraphs[2]} split or run on")


if __name__ == "__main__":
    sys.exit(main())
