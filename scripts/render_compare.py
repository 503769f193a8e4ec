#!/usr/bin/env python3
"""Compares two binary PPM files of the same size, or turns one into PNG.

  render_compare.py compare A.ppm B.ppm    prints the share of pixels whose
                                           channels all lie within 32 levels
  render_compare.py png IN.ppm OUT.png [IN2.ppm]
                                           writes IN (beside IN2 when given)
                                           as a PNG, for looking at
"""
import struct
import sys
import zlib


def read_ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at:at + width * height * 3]


def compare(a, b):
    wa, ha, pa = read_ppm(a)
    wb, hb, pb = read_ppm(b)
    if (wa, ha) != (wb, hb):
        sys.exit(f"sizes differ: {wa}x{ha} and {wb}x{hb}")
    close = 0
    for k in range(0, len(pa), 3):
        if abs(pa[k] - pb[k]) <= 32 and abs(pa[k + 1] - pb[k + 1]) <= 32 and abs(pa[k + 2] - pb[k + 2]) <= 32:
            close += 1
    print(f"{close / (wa * ha):.4f}")


def write_png(path, width, height, rgb):
    raw = b"".join(b"\x00" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        out.write(chunk(b"IEND", b""))


def to_png(source, target, beside=None):
    w, h, p = read_ppm(source)
    if beside is None:
        write_png(target, w, h, p)
        return
    w2, h2, p2 = read_ppm(beside)
    height, gap = max(h, h2), 8
    width = w + gap + w2
    rows = []
    for y in range(height):
        left = p[y * w * 3:(y + 1) * w * 3] if y < h else b"\xff" * (w * 3)
        right = p2[y * w2 * 3:(y + 1) * w2 * 3] if y < h2 else b"\xff" * (w2 * 3)
        rows.append(left + b"\x80" * (gap * 3) + right)
    write_png(target, width, height, b"".join(rows))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "compare":
        compare(sys.argv[2], sys.argv[3])
    elif len(sys.argv) in (4, 5) and sys.argv[1] == "png":
        to_png(*sys.argv[2:])
    else:
        sys.exit(__doc__)
