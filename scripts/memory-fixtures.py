"""Writes the PDFs the memory sweep converts: a LaTeX-like article of N text
pages (one embedded TrueType font, Flate content, kerned TJ arrays, a page
number per page), eight pages sharing one large content stream, and pages
sharing one large image."""

import os
import random
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_objects import write_pdf  # noqa: E402

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"
WORDS = ("the of a convergence theorem let be space bounded operator we show that sequence measure "
         "function integral proof lemma follows hence every finite dimensional compact set").split()


def stream(dictionary, data, compress=True):
    if compress:
        data = zlib.compress(data, 6)
        dictionary += b" /Filter /FlateDecode"
    return b"<< " + dictionary + b" /Length " + str(len(data)).encode() + b" >>\nstream\n" + data + b"\nendstream"


def article_page(rng, number):
    lines = [b"BT /F1 10 Tf 12 TL 72 720 Td"]
    for _ in range(46):
        parts = []
        for _ in range(rng.randint(9, 13)):
            word = rng.choice(WORDS)
            parts.append(b"(" + word.encode() + b")" + str(rng.choice((-333, -250, -280, 15, -20))).encode())
        lines.append(b"[" + b" ".join(parts) + b"] TJ T*")
    lines.append(b"ET BT /F1 10 Tf 300 40 Td (" + str(number).encode() + b") Tj ET")
    lines.append(b"0.4 w 72 700 m 540 700 l S")
    return b"\n".join(lines)


def article(path, pages):
    rng = random.Random(pages)
    font = open(FONT, "rb").read()
    widths = b" ".join(b"600" for _ in range(32, 127))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"", 
               b"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSerif /FirstChar 32 /LastChar 126 /Widths ["
               + widths + b"] /FontDescriptor 4 0 R /Encoding /WinAnsiEncoding >>",
               b"<< /Type /FontDescriptor /FontName /DejaVuSerif /Flags 32 /FontBBox [-500 -300 1700 1000] "
               b"/ItalicAngle 0 /Ascent 900 /Descent -230 /CapHeight 700 /StemV 80 /FontFile2 5 0 R >>",
               stream(b"/Length1 " + str(len(font)).encode(), font)]
    kids = []
    for n in range(pages):
        content = len(objects) + 1
        objects.append(stream(b"", article_page(rng, n + 1)))
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                       b"/Contents " + str(content).encode() + b" 0 R >>")
        kids.append(str(len(objects)).encode() + b" 0 R")
    objects[1] = b"<< /Type /Pages /Count " + str(pages).encode() + b" /Kids [" + b" ".join(kids) + b"] >>"
    write_pdf(path, objects, 1)


def shared_stream(path, size=100 << 20, pages=8):
    # A content stream mostly of comments: cheap to interpret, large decoded.
    body = b"BT /F1 12 Tf 72 720 Td (shared content) Tj ET\n"
    filler = (b"%" + b"x" * 78 + b"\n") * ((size - len(body)) // 80)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", stream(b"", body + filler)]
    kids = []
    for _ in range(pages):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                       b"/Contents 4 0 R >>")
        kids.append(str(len(objects)).encode() + b" 0 R")
    objects[1] = b"<< /Type /Pages /Count " + str(pages).encode() + b" /Kids [" + b" ".join(kids) + b"] >>"
    write_pdf(path, objects, 1)


def shared_image(path, width=6000, height=5825, pages=8):
    # 6000 x 5825 RGB is 100 MiB decoded; a gradient keeps it from being one colour.
    row = bytes((x * 255 // width) for x in range(width)) * 3
    data = b"".join(row for _ in range(height))
    image = stream(b"/Type /XObject /Subtype /Image /Width " + str(width).encode() + b" /Height " + str(height).encode()
                   + b" /ColorSpace /DeviceRGB /BitsPerComponent 8", data)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"", image, stream(b"", b"q 500 0 0 480 50 150 cm /Im1 Do Q")]
    kids = []
    for _ in range(pages):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 3 0 R >> >> "
                       b"/Contents 4 0 R >>")
        kids.append(str(len(objects)).encode() + b" 0 R")
    objects[1] = b"<< /Type /Pages /Count " + str(pages).encode() + b" /Kids [" + b" ".join(kids) + b"] >>"
    write_pdf(path, objects, 1)


if __name__ == "__main__":
    kind, out = sys.argv[1], sys.argv[2]
    if kind == "article":
        article(out, int(sys.argv[3]))
    elif kind == "shared-stream":
        shared_stream(out)
    elif kind == "shared-image":
        shared_image(out)
    else:
        raise SystemExit("kind: article N | shared-stream | shared-image")
