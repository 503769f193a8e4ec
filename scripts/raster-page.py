#!/usr/bin/python3
"""Writes text-free PDFs that exercise the rasterizer.

    scripts/raster-page.py out.pdf [pages] [kind]

kind "compare" (default): every page holds an axial shading, a radial
shading pattern, a tiling pattern, a luminosity soft mask, a path clip at
opacity 0.5 and a Multiply fill over them.
Hostile kinds, one page each: "self-tiling" (a tiling cell without resources
of its own that fills with its own pattern), "many-tiles" (4,096 tiles of a
cell of 10,000 paths), "masked-paths" (1,000 paths under one soft mask).
"""
import sys
import zlib


def stream(dictionary, data):
    packed = zlib.compress(data)
    return (b"<< " + dictionary + b" /Filter /FlateDecode /Length %d >>\nstream\n" % len(packed) + packed +
            b"\nendstream")


def compare_page(objects):
    objects[5] = (b"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 140 0] /Extend [true true]"
                  b" /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>")
    objects[6] = (b"<< /PatternType 2 /Shading << /ShadingType 3 /ColorSpace /DeviceRGB"
                  b" /Coords [220 220 0 220 220 60]"
                  b" /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 0] /N 1 >> >> >>")
    objects[7] = stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20"
                        b" /Resources << >>",
                        b"0 0.6 0 rg 0 0 10 10 re f 0.8 0 0.8 rg 10 10 10 10 re f")
    objects[8] = stream(b"/Type /XObject /Subtype /Form /BBox [0 0 300 300]"
                        b" /Group << /S /Transparency /CS /DeviceRGB >> /Resources << >>",
                        b"1 g 160 20 60 100 re f 0.5 g 220 20 60 100 re f")
    objects[9] = b"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 8 0 R >> >>"
    objects[10] = b"<< /Type /ExtGState /ca 0.5 >>"
    objects[11] = b"<< /Type /ExtGState /BM /Multiply >>"
    resources = (b"<< /Shading << /Sh1 5 0 R >> /Pattern << /P1 6 0 R /P2 7 0 R >>"
                 b" /ExtGState << /GS1 9 0 R /GS2 10 0 R /GS3 11 0 R >> >>")
    content = b"""
q 0 0 150 150 re W n /Sh1 sh Q
q /Pattern cs /P1 scn 160 160 120 120 re f Q
q /Pattern cs /P2 scn 20 160 120 120 re f Q
q /GS1 gs 1 0 0 rg 160 20 120 100 re f Q
q 20 20 m 140 20 l 80 140 l h W n /GS2 gs 0 0 1 rg 20 20 120 120 re f Q
q /GS3 gs 0 1 1 rg 100 100 100 100 re f Q
"""
    return resources, content


def self_tiling_page(objects):
    # No /Resources: the cell inherits the page's, which name the cell itself.
    objects[5] = stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10",
                        b"/Pattern cs /P1 scn 0 0 5 5 re f")
    return b"<< /Pattern << /P1 5 0 R >> >>", b"/Pattern cs /P1 scn 0 0 300 300 re f"


def many_tiles_page(objects):
    # Cell 1 x 1 point; a box of 60 x 60 cells needs 64 x 64 = 4,096 tiles.
    cell = b"".join(b"0 0 0.5 0.5 re f\n" for _ in range(10000))
    objects[5] = stream(b"/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1"
                        b" /Resources << >>", cell)
    return b"<< /Pattern << /P1 5 0 R >> >>", b"/Pattern cs /P1 scn 0.5 0.5 59.5 59.5 re f"


def masked_paths_page(objects):
    objects[5] = stream(b"/Type /XObject /Subtype /Form /BBox [0 0 300 300]"
                        b" /Group << /S /Transparency /CS /DeviceRGB >> /Resources << >>",
                        b"1 g 0 0 150 300 re f 0.5 g 150 0 150 300 re f")
    objects[6] = b"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 5 0 R >> >>"
    paths = b"".join(b"%d %d 8 8 re f\n" % ((k % 30) * 10, (k // 30) * 9) for k in range(1000))
    return b"<< /ExtGState << /GS1 6 0 R >> >>", b"/GS1 gs 1 0 0 rg\n" + paths


KINDS = {"compare": compare_page, "self-tiling": self_tiling_page, "many-tiles": many_tiles_page,
         "masked-paths": masked_paths_page}


def main():
    out = sys.argv[1]
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    kind = sys.argv[3] if len(sys.argv) > 3 else "compare"
    objects = {}
    resources, content = KINDS[kind](objects)
    objects[4] = stream(b"", content)
    kids = []
    for k in range(pages):
        number = 20 + k
        kids.append(b"%d 0 R" % number)
        objects[number] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources " + resources +
                           b" /Contents 4 0 R >>")
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[2] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages

    data = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(data)
        data += b"%d 0 obj\n" % number + objects[number] + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for number in range(1, size):
        if number in offsets:
            data += b"%010d 00000 n \n" % offsets[number]
        else:
            data += b"0000000000 65535 f \n"
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
