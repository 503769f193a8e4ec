#!/usr/bin/python3
"""Writes a PDF of PAGES pages (default 20) of single-column Chinese prose
running on from page to page, the body the reflow peak memory is measured
on: about 44 lines of 42 ideographs a page, paragraphs of 3 to 8 lines with
a two-ideograph first-line indent, the last paragraph of a page continued
at the head of the next. The font is a subset of Noto Sans CJK SC (Debian
package fonts-noto-cjk) embedded as a CID-keyed CFF font with Identity-H
codes and a ToUnicode map, so the text extracts as the ideographs written.

    scripts/cjk-story-pdf.py out.pdf [pages]

Needs fontTools from the Debian package python3-fonttools, hence the
system interpreter.
"""
import io
import sys
import zlib

from fontTools.subset import Options, Subsetter
from fontTools.ttLib import TTCollection

from pdf_objects import write_pdf

FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
FONT_NAME = "NotoSansCJKsc-Regular"

TEXT = (
    "天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨露结为霜金生丽水玉出昆冈"
    "剑号巨阙珠称夜光果珍李柰菜重芥姜海咸河淡鳞潜羽翔龙师火帝鸟官人皇始制文字乃服衣裳推位让国有虞陶唐"
    "吊民伐罪周发殷汤坐朝问道垂拱平章爱育黎首臣伏戎羌遐迩一体率宾归王鸣凤在竹白驹食场化被草木赖及万方"
)
PUNCTUATION = "，。"
SIZE = 10.5
PITCH = 16.0
PER_LINE = 42
LEFT = 72.0
TOP = 780.0
LINES_PER_PAGE = 44


def load_subset(chars):
    collection = TTCollection(FONT)
    font = next(f for f in collection.fonts if f["name"].getDebugName(6) == FONT_NAME)
    cmap = font.getBestCmap()
    order = font.getGlyphOrder()
    gids = {c: order.index(cmap[ord(c)]) for c in chars}
    options = Options()
    options.retain_gids = True  # Identity-H codes stay the font's CIDs
    options.desubroutinize = True
    options.notdef_outline = True
    subsetter = Subsetter(options)
    subsetter.populate(unicodes=[ord(c) for c in chars])
    subsetter.subset(font)
    cff = io.BytesIO()
    font["CFF "].cff.compile(cff, font)
    return gids, cff.getvalue()


def paragraphs(pages):
    """Lines of (text, indented) until PAGES pages are full."""
    lines = []
    total = LINES_PER_PAGE * pages
    at = 0
    paragraph = 0
    while len(lines) < total:
        count = 3 + paragraph % 6
        for i in range(count):
            if len(lines) == total:
                break
            indent = 2 if i == 0 else 0
            width = PER_LINE - indent if i + 1 < count else 17 + paragraph % 19
            chars = []
            for k in range(width):
                if i + 1 == count and k + 1 == width:
                    chars.append(PUNCTUATION[1])
                elif k % 13 == 12:
                    chars.append(PUNCTUATION[0])
                else:
                    chars.append(TEXT[at % len(TEXT)])
                    at += 1
            lines.append(("".join(chars), indent))
        paragraph += 1
    return lines


def main():
    out = sys.argv[1]
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    gids, cff = load_subset(sorted(set(TEXT + PUNCTUATION)))
    lines = paragraphs(pages)

    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    def stream(data, extra=""):
        packed = zlib.compress(data)
        return (f"<< /Length {len(packed)} /Filter /FlateDecode {extra}>>\nstream\n".encode("latin-1") + packed +
                b"\nendstream")

    catalog = add(None)
    tree = add(None)
    font_file = add(stream(cff, "/Subtype /CIDFontType0C "))
    descriptor = add(
        f"<< /Type /FontDescriptor /FontName /{FONT_NAME} /Flags 4 /FontBBox [-1000 -300 3000 1100] "
        f"/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 733 /StemV 80 /FontFile3 {font_file} 0 R >>".encode())
    cid_font = add(
        f"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /{FONT_NAME} "
        f"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
        f"/FontDescriptor {descriptor} 0 R /DW 1000 >>".encode())
    entries = "\n".join(f"<{gid:04X}> <{ord(c):04X}>" for c, gid in sorted(gids.items(), key=lambda e: e[1]))
    cmap = (
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        f"{len(gids)} beginbfchar\n{entries}\nendbfchar\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end\n")
    to_unicode = add(stream(cmap.encode()))
    font = add(
        f"<< /Type /Font /Subtype /Type0 /BaseFont /{FONT_NAME} /Encoding /Identity-H "
        f"/DescendantFonts [{cid_font} 0 R] /ToUnicode {to_unicode} 0 R >>".encode())

    kids = []
    for page in range(pages):
        ops = [f"BT /F1 {SIZE} Tf"]
        for row, (text, indent) in enumerate(lines[page * LINES_PER_PAGE:(page + 1) * LINES_PER_PAGE]):
            x = LEFT + indent * SIZE
            y = TOP - PITCH * row
            codes = "".join(f"{gids[c]:04X}" for c in text)
            ops.append(f"1 0 0 1 {x:.2f} {y:.2f} Tm <{codes}> Tj")
        ops.append("ET")
        content = add(stream("\n".join(ops).encode()))
        kids.append(add(
            f"<< /Type /Page /Parent {tree} 0 R /MediaBox [0 0 595 842] /Contents {content} 0 R "
            f"/Resources << /Font << /F1 {font} 0 R >> >> >>".encode()))
    objects[tree - 1] = f"<< /Type /Pages /Count {pages} /Kids [{' '.join(f'{k} 0 R' for k in kids)}] >>".encode()
    objects[catalog - 1] = f"<< /Type /Catalog /Pages {tree} 0 R >>".encode()

    write_pdf(out, objects, catalog, header=b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")


if __name__ == "__main__":
    main()
