#!/usr/bin/env python3
"""Writes a one-page PDF with SHAPES filled rectangles and RUNS text runs in
50 lines (a yellow highlight behind every other run, a thin bar under the
others), the page the decoration passes are timed on:

    scripts/large-decoration-page.py out.pdf [shapes] [runs]
"""
import sys

from pdf_objects import write_pdf


def main():
    out = sys.argv[1]
    shapes = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5000
    per_line = max(runs // 50, 1)
    width = 600.0 / per_line
    ops = []
    for s in range(shapes):
        r = s % runs
        x = 6.0 + width * (r % per_line)
        baseline = 772.0 - 15.0 * (r // per_line)
        if s % 2 == 0:
            ops.append(f"1 1 0 rg {x:.3f} {baseline - 3:.3f} {width:.3f} 13 re f")
        else:
            ops.append(f"0 0 0 rg {x:.3f} {baseline - 2:.3f} {width:.3f} 0.5 re f")
    ops.append("0 0 0 rg")
    for r in range(runs):
        x = 6.0 + width * (r % per_line)
        baseline = 772.0 - 15.0 * (r // per_line)
        ops.append(f"BT /F1 4 Tf {x:.3f} {baseline:.3f} Td (ab) Tj ET")
    content = "\n".join(ops).encode("ascii")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        b" /Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length " + str(len(content)).encode() + b" >>\nstream\n" + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    write_pdf(out, objects, 1)


if __name__ == "__main__":
    main()
