#!/usr/bin/env python3
"""What the page-analysis passes cost beside interpretation, per page.

Runs a Release nxpdf-layout --times over every PDF under a folder (each file
several times, keeping each page's smallest CPU times, so that a busy
machine inflates nothing; the tool takes the thread clock's own cost, about
a microsecond, off every interval, which the separately timed passes
would otherwise carry once each against the interpretation's once) and prints, over all pages, the median and the
worst ratio of the passes' time to the page's interpretation: once to the
interpretation alone (content, preparation) and once with the page's share
of reading the page tree and shared resources added. Each file runs in a
process of its own, so its first page also pays what a process pays once
(code paged in, library symbols bound, statics built on first use: about
half a millisecond of the passes on an empty page); the last line leaves
those pages out.

  scripts/layout-times.py build/release/tools/nxpdf-layout ../shared/corpus[/documents] [repeats]
"""
import glob
import json
import statistics
import subprocess
import sys

PASSES = ("links", "tables", "lists", "structure", "coalesce")


def page_times(tool, path, repeats):
    best = {}
    for _ in range(repeats):
        try:
            out = subprocess.run([tool, "--times", path], capture_output=True, text=True, timeout=300).stdout
        except subprocess.TimeoutExpired:
            return {}
        for line in out.splitlines():
            try:
                record = json.loads(line)
            except ValueError:
                continue
            times = record.get("times")
            if not times:
                continue
            page = record["page"]
            best[page] = {k: min(v, best[page][k]) for k, v in times.items()} if page in best else times
    return best


def main():
    tool, folder = sys.argv[1], sys.argv[2]
    repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    alone, with_assembly, warm, rows = [], [], [], []
    each = {k: [] for k in PASSES}
    for path in sorted(glob.glob(folder + "/**/*.pdf", recursive=True)):
        for page, t in page_times(tool, path, repeats).items():
            passes = sum(t.get(k, 0.0) for k in PASSES)
            interpret = t.get("interpret", 0.0)
            assemble = t.get("assemble", 0.0)
            if interpret <= 0.0:
                continue
            alone.append(passes / interpret)
            for k in PASSES:
                each[k].append(t.get(k, 0.0) / interpret)
            if page != 1:
                warm.append(passes / interpret)
            with_assembly.append(passes / (interpret + assemble))
            rows.append((passes / interpret, path.split("/")[-1], page, interpret, assemble,
                         {k: round(t.get(k, 0.0), 2) for k in PASSES}))
    rows.sort()
    for ratio, name, page, interpret, assemble, parts in rows[-8:]:
        print(f"{ratio:7.2f}  {name} p{page}  interpret {interpret:.2f} ms  assemble {assemble:.2f} ms  {parts}")
    print(f"pages {len(alone)}")
    print(f"passes / interpretation: median {statistics.median(alone):.3f}, worst {max(alone):.2f}")
    print(f"passes / (interpretation + page's share of assembly): median {statistics.median(with_assembly):.3f}, "
          f"worst {max(with_assembly):.2f}")
    for k in PASSES:
        if each[k]:
            print(f"{k} / interpretation: median {statistics.median(each[k]):.3f}, "
                  f"mean {statistics.mean(each[k]):.3f}, worst {max(each[k]):.2f}")
    if warm:
        print(f"passes / interpretation, pages after each file's first ({len(warm)}): "
              f"median {statistics.median(warm):.3f}, worst {max(warm):.2f}")


if __name__ == "__main__":
    main()
