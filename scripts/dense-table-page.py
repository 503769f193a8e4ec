#!/usr/bin/env python3
"""Writes a one-page PDF the size of a large report sheet (A2) that holds a
ruled table of ROWS x COLUMNS cells and WORDS loose words below it, the page
a Word renderer's open time is measured on:

    scripts/dense-table-page.py out.pdf [rows] [columns] [words] [cells|rules]

With "cells" (the default) each cell edge is drawn as its own thin filled
rectangle, as spreadsheet exports draw them, so neighbouring cells meet in
many small joints; with "rules" each rule of the grid is one rectangle
across the table. Each cell holds a number. Each loose word is shown by its own text object, so
the words of a line come in as separate runs.
"""
import sys

from pdf_objects import write_pdf

WIDTH, HEIGHT = 1191.0, 1684.0
# Helvetica's published advances of the lower-case letters and the space,
# in thousandths of the size, so that loose words sit a space apart.
ADVANCES = dict(zip("abcdefghijklmnopqrstuvwxyz",
                    (556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833,
                     556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500)))
SPACE = 278
LOREM = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         "incididunt ut labore et dolore magna aliqua enim ad minim veniam quis nostrud").split()


def main():
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    columns = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    words = int(sys.argv[4]) if len(sys.argv) > 4 else 5000
    edges = sys.argv[5] if len(sys.argv) > 5 else "cells"
    if edges not in ("cells", "rules"):
        sys.exit("edges must be cells or rules")
    left, top = 40.0, HEIGHT - 40.0
    cell_w, cell_h = (WIDTH - 2 * left) / columns, 8.0
    rule = 0.5
    ops = ["0 0 0 rg"]
    if edges == "rules":
        for r in range(rows + 1):
            ops.append(f"{left:.2f} {top - r * cell_h - rule / 2:.2f} {columns * cell_w:.2f} {rule} re f")
        for c in range(columns + 1):
            ops.append(f"{left + c * cell_w - rule / 2:.2f} {top - rows * cell_h:.2f} {rule} {rows * cell_h:.2f} re f")
    for r in range(rows if edges == "cells" else 0):
        for c in range(columns):
            x, y = left + c * cell_w, top - (r + 1) * cell_h
            # top and left edge of every cell; bottom and right only on the
            # last row and column, with the joints drawn where rules cross.
            ops.append(f"{x:.2f} {y + cell_h - rule / 2:.2f} {cell_w:.2f} {rule} re f")
            ops.append(f"{x - rule / 2:.2f} {y:.2f} {rule} {cell_h:.2f} re f")
            ops.append(f"{x - rule / 2:.2f} {y + cell_h - rule / 2:.2f} {rule} {rule} re f")
            if r == rows - 1:
                ops.append(f"{x:.2f} {y - rule / 2:.2f} {cell_w:.2f} {rule} re f")
            if c == columns - 1:
                ops.append(f"{x + cell_w - rule / 2:.2f} {y:.2f} {rule} {cell_h:.2f} re f")
    for r in range(rows):
        for c in range(columns):
            x, y = left + c * cell_w + 2.0, top - (r + 1) * cell_h + 2.0
            ops.append(f"BT /F1 5 Tf {x:.2f} {y:.2f} Td ({(r * columns + c) * 37 % 100000}) Tj ET")
    table_bottom = top - rows * cell_h
    size, line_gap = 5.0, 7.0
    x, y = left, table_bottom - 20.0
    for w in range(words):
        word = LOREM[w % len(LOREM)]
        advance = sum(ADVANCES[ch] for ch in word) * size / 1000.0
        if x + advance > WIDTH - left:
            x, y = left, y - line_gap
        ops.append(f"BT /F1 {size:g} Tf {x:.2f} {y:.2f} Td ({word}) Tj ET")
        x += advance + SPACE * size / 1000.0
    content = "\n".join(ops).encode("ascii")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {WIDTH:.0f} {HEIGHT:.0f}] /Contents 4 0 R".encode()
        + b" /Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length " + str(len(content)).encode() + b" >>\nstream\n" + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    write_pdf(out, objects, 1)


if __name__ == "__main__":
    main()
