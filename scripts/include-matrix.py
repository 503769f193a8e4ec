#!/usr/bin/env python3
"""Counts the includes between the sub-folders of one folder of src/.

    scripts/include-matrix.py [folder]        (default src/docx)

Prints a table: one row per including folder, one column per included
folder, each cell the number of #include lines from files of the row's folder
naming a header of the column's folder. A circle shows as two non-zero cells
mirrored across the diagonal. Not part of CI.
"""
import os
import re
import sys

root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
base = sys.argv[1].rstrip("/") if len(sys.argv) > 1 else "src/docx"
src = os.path.join(root, "src")
top = os.path.join(root, base)


def folder_of(path):
    rel = os.path.relpath(os.path.dirname(path), top)
    return "." if rel == "." else rel


counts = {}
names = set()
for dirpath, _, files in os.walk(top):
    for f in files:
        if not f.endswith((".h", ".cpp", ".inc")):
            continue
        path = os.path.join(dirpath, f)
        source = folder_of(path)
        names.add(source)
        with open(path, encoding="utf-8", errors="replace") as fh:
            for line in fh:
                m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not m:
                    continue
                target = os.path.join(src, m.group(1))
                if not target.startswith(top + os.sep) or not os.path.exists(target):
                    continue
                dest = folder_of(target)
                counts[(source, dest)] = counts.get((source, dest), 0) + 1

order = sorted(names, key=lambda n: (n != ".", n))
width = max(len(n) for n in order)
print(f"includes between the sub-folders of {base} (row includes column)")
for number, name in enumerate(order, 1):
    print(f"  {number:>2} {name}")
print(" " * (width + 4) + "".join(f"{n:>6}" for n in range(1, len(order) + 1)))
for number, row in enumerate(order, 1):
    cells = "".join(f"{counts.get((row, col), 0) or '.':>6}" for col in order)
    print(f"{number:>2} {row:<{width}} {cells}")
circles = [(a, b) for a in order for b in order
           if a < b and counts.get((a, b)) and counts.get((b, a))]
print("circles: " + (", ".join(f"{a} <-> {b}" for a, b in circles) if circles else "none"))
