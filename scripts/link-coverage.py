#!/usr/bin/env python3
"""Counts, per PDF, the link annotations with a URI or a destination and how
many of them the converted Word package keeps live: an annotation counts as
kept when the text under its area (poppler's word boxes, cut to the area
character by character) is found inside the text of a w:hyperlink of the
same kind (external for a URI, internal for a destination) in
word/document.xml. Each hyperlink's text covers as many annotations as it
holds, so a link that spans several words in one element counts once per
annotation under it. Annotations with no text under them (over a picture or
white space) and URIs a click must not launch (anything but http, https,
mailto) are counted apart. Not part of CI.

  scripts/link-coverage.py [--convert CONVERTER] [--out DIR] [--verbose] PDF-or-DIR...

Without --convert, DIR/<name>.docx must exist (--out, default the current
folder). Needs qpdf and pdftotext.
"""

import argparse
import html
import json
import os
import re
import subprocess
import sys
import unicodedata
import urllib.parse
import zipfile
import xml.etree.ElementTree as ET

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
LIVE_SCHEMES = ("http:", "https:", "mailto:")
EDGE_MARKS = "()[]{}.,;:!?\"'‘’“”"


def normalise(text):
    text = unicodedata.normalize("NFKC", text)
    # Dot leaders of a contents line become a leader tab.
    text = re.sub(r"(?:\.\s*){3,}|…+|(?:·\s*){3,}", "", text)
    return "".join(ch for ch in text if not ch.isspace() and unicodedata.category(ch)[0] != "C")


def qpdf_objects(path):
    out = subprocess.run(["qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf", path],
                         capture_output=True, check=False).stdout
    data = json.loads(out.decode("utf-8", "replace"))
    objects = {}
    for key, value in data["qpdf"][1].items():
        if key.startswith("obj:"):
            objects[key[4:]] = value.get("value")
    return [page["object"] for page in data["pages"]], objects


def resolve(value, objects):
    seen = 0
    while isinstance(value, str) and value.endswith(" R") and seen < 32:
        value = objects.get(value)
        seen += 1
    return value


def pdf_string(value):
    if not isinstance(value, str):
        return ""
    if value.startswith("u:"):
        return value[2:]
    if value.startswith("b:"):
        try:
            return bytes.fromhex(value[2:]).decode("latin-1")
        except ValueError:
            return ""
    return value


def inherited(page, key, objects):
    node = page
    for _ in range(64):
        if not isinstance(node, dict):
            return None
        if key in node:
            return resolve(node[key], objects)
        node = resolve(node.get("/Parent"), objects)
    return None


def link_annotations(path):
    """Per page (0-based): list of (kind, uri, areas in top-left points, rotation)."""
    pages, objects = qpdf_objects(path)
    result = []
    for ref in pages:
        page = resolve(ref, objects) or {}
        box = inherited(page, "/CropBox", objects) or inherited(page, "/MediaBox", objects) or [0, 0, 612, 792]
        box = [float(resolve(v, objects)) for v in box]
        x0, y0 = min(box[0], box[2]), min(box[1], box[3])
        top = max(box[1], box[3])
        rotate = int(resolve(inherited(page, "/Rotate", objects), objects) or 0) % 360
        links = []
        annots = resolve(page.get("/Annots"), objects) or []
        for item in annots if isinstance(annots, list) else []:
            annot = resolve(item, objects)
            if not isinstance(annot, dict) or annot.get("/Subtype") != "/Link":
                continue
            action = resolve(annot.get("/A"), objects)
            kind, uri = None, ""
            if isinstance(action, dict):
                if action.get("/S") == "/URI":
                    uri = pdf_string(resolve(action.get("/URI"), objects)).strip()
                    kind = "uri" if uri else None
                elif action.get("/S") == "/GoTo" and action.get("/D") is not None:
                    kind = "dest"
            elif annot.get("/Dest") is not None:
                kind = "dest"
            if kind is None:
                continue
            rect = resolve(annot.get("/Rect"), objects)
            try:
                rect = [float(resolve(v, objects)) for v in rect]
            except (TypeError, ValueError):
                continue
            # Quad points, when given, are the areas the link covers (one per
            # line of a link broken over lines); else the rectangle is.
            boxes = []
            quads = resolve(annot.get("/QuadPoints"), objects)
            try:
                quads = [float(resolve(v, objects)) for v in quads] if isinstance(quads, list) else []
            except (TypeError, ValueError):
                quads = []
            for q in range(0, len(quads) - 7, 8):
                xs, ys = quads[q:q + 8:2], quads[q + 1:q + 8:2]
                boxes.append((min(xs), min(ys), max(xs), max(ys)))
            if not boxes:
                boxes = [(min(rect[0], rect[2]), min(rect[1], rect[3]), max(rect[0], rect[2]), max(rect[1], rect[3]))]
            areas = [(left - x0, top - high, right - x0, top - low) for left, low, right, high in boxes]
            links.append((kind, uri, areas, rotate))
        result.append(links)
    return result


WORD = re.compile(r'<word xMin="([\d.\-]+)" yMin="([\d.\-]+)" xMax="([\d.\-]+)" yMax="([\d.\-]+)">(.*?)</word>')


def page_words(path):
    text = subprocess.run(["pdftotext", "-bbox", path, "-"], capture_output=True, check=False).stdout
    pages = text.decode("utf-8", "replace").split("<page ")[1:]
    words = []
    for page in pages:
        words.append([(float(a), float(b), float(c), float(d), html.unescape(t)) for a, b, c, d, t in WORD.findall(page)])
    return words


def text_under(rect, words):
    """The characters whose share of their word's box centres inside rect."""
    left, top, right, bottom = rect
    slack = 1.0
    picked = []
    for x0, y0, x1, y1, text in words:
        middle = (y0 + y1) / 2
        if not (top - slack <= middle <= bottom + slack) or x1 < left or x0 > right or not text:
            continue
        step = (x1 - x0) / len(text)
        chars = [ch for i, ch in enumerate(text) if left - slack <= x0 + (i + 0.5) * step <= right + slack]
        if chars:
            picked.append("".join(chars))
    return normalise("".join(picked))


def uri_key(uri):
    uri = urllib.parse.unquote(uri.strip()).rstrip("/")
    scheme, _, rest = uri.partition(":")
    return scheme.lower() + ":" + rest


def hyperlink_pools(docx):
    """Per kind, per target: the text of all its hyperlinks in document order.
    A link broken over two positioned lines is two boxes, each with its own
    hyperlink to the one target, and reads as one text here."""
    pools = {"uri": {}, "dest": {}}
    with zipfile.ZipFile(docx) as package:
        document = ET.fromstring(package.read("word/document.xml"))
        rels = {}
        try:
            for rel in ET.fromstring(package.read("word/_rels/document.xml.rels")).iter(REL + "Relationship"):
                rels[rel.get("Id")] = rel.get("Target", "")
        except KeyError:
            pass
    for link in document.iter(W + "hyperlink"):
        text = normalise("".join(t.text or "" for t in link.iter(W + "t")))
        anchor, rid = link.get(W + "anchor"), link.get(R + "id")
        if rid is not None:
            kind, key = "uri", uri_key(rels.get(rid, ""))
        else:
            kind, key = "dest", anchor or ""
        pools[kind][key] = pools[kind].get(key, "") + text
    return pools


def take(pools, kind, key, text):
    """Finds text in the pool of key (else in any pool of the kind) and marks
    it used, so that each annotation takes its own stretch of link text."""
    keys = [key] if key in pools[kind] else list(pools[kind])
    for name in keys:
        position = pools[kind][name].find(text)
        if position >= 0:
            pool = pools[kind][name]
            pools[kind][name] = pool[:position] + "\x01" * len(text) + pool[position + len(text):]
            return True
    return False


def count(pdf, docx, verbose):
    annotations = link_annotations(pdf)
    words = page_words(pdf)
    pools = hyperlink_pools(docx) if docx and os.path.exists(docx) else {"uri": {}, "dest": {}}
    tally = {"links": 0, "kept": 0, "no_text": 0, "refused": 0}
    misses = []
    for number, links in enumerate(annotations):
        for kind, uri, rect, rotate in links:
            tally["links"] += 1
            if kind == "uri" and not uri.lower().startswith(LIVE_SCHEMES):
                tally["refused"] += 1
                continue
            if rotate:
                rect = None
            text = "".join(text_under(area, words[number]) for area in rect) if rect and number < len(words) else ""
            # The edges of a link area are read roughly: brackets and marks
            # at either end may lie outside it.
            text = text.strip(EDGE_MARKS)
            if not text:
                tally["no_text"] += 1
                continue
            if take(pools, kind, uri_key(uri) if kind == "uri" else None, text):
                tally["kept"] += 1
            else:
                misses.append((number + 1, kind, text[:60]))
    if verbose:
        for page, kind, text in misses:
            print(f"  miss p{page} {kind}: {text}")
    return tally


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--convert")
    parser.add_argument("--out", default=".")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("inputs", nargs="+")
    args = parser.parse_args()
    pdfs = []
    for item in args.inputs:
        if os.path.isdir(item):
            pdfs += sorted(os.path.join(item, name) for name in os.listdir(item) if name.lower().endswith(".pdf"))
        else:
            pdfs.append(item)
    os.makedirs(args.out, exist_ok=True)
    total = {"links": 0, "kept": 0, "no_text": 0, "refused": 0}
    print(f"{'document':44} {'links':>6} {'kept':>6} {'notext':>6} {'refused':>7}")
    for pdf in pdfs:
        name = os.path.splitext(os.path.basename(pdf))[0]
        docx = os.path.join(args.out, name + ".docx")
        if args.convert:
            subprocess.run([args.convert, "--quiet", pdf, docx], capture_output=True, check=False)
        try:
            tally = count(pdf, docx, False)
        except (json.JSONDecodeError, KeyError, zipfile.BadZipFile, ET.ParseError) as error:
            print(f"{name:44} unreadable: {type(error).__name__}")
            continue
        if tally["links"] == 0:
            continue
        for key in total:
            total[key] += tally[key]
        print(f"{name:44} {tally['links']:6} {tally['kept']:6} {tally['no_text']:6} {tally['refused']:7}")
        if args.verbose:
            count(pdf, docx, True)
    with_text = total["links"] - total["no_text"] - total["refused"]
    share = 100.0 * total["kept"] / with_text if with_text else 100.0
    print(f"{'total':44} {total['links']:6} {total['kept']:6} {total['no_text']:6} {total['refused']:7}")
    print(f"kept {total['kept']} of {with_text} links with text under them ({share:.1f} %); "
          f"{total['kept']} of {total['links']} annotations ({100.0 * total['kept'] / max(total['links'], 1):.1f} %)")


if __name__ == "__main__":
    sys.exit(main())
