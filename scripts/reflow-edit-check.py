#!/usr/bin/python3
"""Edits reflowed documents as a user would and checks that the text moves on.

For each PDF: converts it in reflow mode, inserts a sentence at the start of
page 2's text, the head of its first paragraph (python-docx), lets LibreOffice lay out the
package before and after the edit, and reads the word boxes of both layouts
(pdftotext -bbox). It reports where the paragraph's own first words
stood before and after, the page counts, and every pair of words whose
boxes overlap in the edited layout (text printed over text).

Outside CI: it needs python3-docx, LibreOffice and poppler-utils.

    scripts/reflow-edit-check.py [--converter PATH] [--keep DIR] [--flow-mode MODE] a.pdf b.pdf c.pdf

Exit status 0 when every document moved its text on without an overlap.
"""

import argparse
import copy
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile

import docx  # python3-docx
from docx.oxml import OxmlElement

SENTENCE = ("This sentence was inserted while editing, to push the text after it "
            "further down the page and onto the next one. ")
PAGE_MARK = "nxpdf_page_2"
WORD_NS = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"


def run(command, **kwargs):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def insert_sentence(source, target):
    """Puts SENTENCE where page 2's text starts: in a run of its own right
    after the page-2 bookmark, dressed as the run that follows it (when the
    source page began inside a paragraph, the sentence goes there). Returns
    the first three words after it (spaces left out) and how often they
    were read before it."""
    document = docx.Document(source)
    body = document.element.body
    mark = None
    earlier = []
    after = []
    for element in body.iter(WORD_NS + "t", WORD_NS + "bookmarkStart"):
        if element.tag == WORD_NS + "bookmarkStart":
            if mark is None and element.get(WORD_NS + "name") == PAGE_MARK:
                mark = element
            continue
        (after if mark is not None else earlier).append(element.text or "")
        if mark is not None and len("".join(after).split()) >= 3:
            break
    if mark is None or not "".join(after).strip():
        raise RuntimeError("no text starts page 2")
    key = squeeze(" ".join("".join(after).split()[:3]))
    following = next(mark.itersiblings(WORD_NS + "r"), None)
    run = copy.deepcopy(following) if following is not None else OxmlElement("w:r")
    for child in list(run):
        if child.tag != WORD_NS + "rPr":
            run.remove(child)
    text = OxmlElement("w:t")
    text.set("{http://www.w3.org/XML/1998/namespace}space", "preserve")
    text.text = SENTENCE
    run.append(text)
    mark.addnext(run)
    document.save(target)
    return key, squeeze("".join(earlier)).count(key)


def lay_out(package, folder, profile):
    run(["soffice", "--headless", "-env:UserInstallation=file://" + profile, "--convert-to", "pdf",
         "--outdir", folder, package], timeout=600)
    pdf = os.path.join(folder, os.path.splitext(os.path.basename(package))[0] + ".pdf")
    bbox = pdf[:-4] + ".html"
    run(["pdftotext", "-bbox", pdf, bbox])
    return read_boxes(bbox)


WORD = re.compile(r'<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>')


def read_boxes(path):
    """Pages of (x0, y0, x1, y1, text) word boxes."""
    pages = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "<page " in line:
                pages.append([])
            match = WORD.search(line)
            if match and pages:
                x0, y0, x1, y1 = (float(v) for v in match.groups()[:4])
                pages[-1].append((x0, y0, x1, y1, html.unescape(match.group(5))))
    return pages


def overlaps(words):
    """Pairs of words whose boxes share more than a fifth of the smaller
    box: text printed over text, not neighbours that touch. A sweep down
    the page keeps it near linear."""
    found = []
    ordered = sorted(words, key=lambda w: w[1])
    active = []
    for word in ordered:
        active = [a for a in active if a[3] > word[1]]
        for other in active:
            w = min(word[2], other[2]) - max(word[0], other[0])
            h = min(word[3], other[3]) - max(word[1], other[1])
            if w <= 0 or h <= 0:
                continue
            smaller = min((word[2] - word[0]) * (word[3] - word[1]), (other[2] - other[0]) * (other[3] - other[1]))
            if smaller > 0 and w * h > 0.2 * smaller:
                found.append((other[4], word[4]))
        active.append(word)
    return found


def locate(pages, key, occurrence=0):
    """(page, x, y) of the box where the characters `key` (spaces left out)
    start for the occurrence-th time. Characters, not words: a line set
    with condensed spacing comes out of pdftotext cut into pieces of
    words."""
    owners = []
    text = []
    for number, boxes in enumerate(pages, start=1):
        for box in boxes:
            for ch in box[4]:
                owners.append((number, box))
                text.append(ch)
    text = "".join(text)
    at = 0
    for _ in range(occurrence + 1):
        at = text.find(key, at)
        if at < 0:
            return None
        at += 1
    number, box = owners[at - 1]
    return number, round(box[0], 1), round(box[1], 1)


def squeeze(text):
    return "".join(text.split())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("pdfs", nargs="+")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--converter", default=os.path.join(here, "..", "build", "release", "tools", "nxpdf-convert"))
    parser.add_argument("--keep", help="keep the packages and layouts in this folder")
    parser.add_argument("--flow-mode", default="reflow",
                        help="the converter's flow mode (another mode shows what the check finds where text stays put)")
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="reflow-edit-")
    os.makedirs(work, exist_ok=True)
    profile = os.path.join(work, "lo-profile")
    failed = 0
    for pdf in args.pdfs:
        name = os.path.splitext(os.path.basename(pdf))[0]
        folder = os.path.join(work, name)
        os.makedirs(folder, exist_ok=True)
        original = os.path.join(folder, name + ".docx")
        edited = os.path.join(folder, name + "-edited.docx")
        try:
            run([args.converter, "--quiet", "--flow-mode", args.flow_mode, pdf, original], timeout=600)
            key, occurrence = insert_sentence(original, edited)
            before = lay_out(original, folder, profile)
            after = lay_out(edited, folder, profile)
        except (subprocess.SubprocessError, RuntimeError, OSError) as error:
            print(f"{name}: not checked: {error}")
            failed += 1
            continue
        was = locate(before, key, occurrence)
        # The sentence holds no key, so the key is read as often before it.
        now = locate(after, key, occurrence)
        clashes = [pair for boxes in after for pair in overlaps(boxes)]
        unedited = sum(len(overlaps(boxes)) for boxes in before)
        moved = was is not None and now is not None and now != was
        ok = moved and not clashes
        failed += 0 if ok else 1
        print(f"{name}: pages {len(before)} -> {len(after)}; words {sum(map(len, before))} -> "
              f"{sum(map(len, after))}; the paragraph's text {key!r} at {was} -> {now}; "
              f"overlapping word pairs {unedited} -> {len(clashes)}{'' if not clashes else ' e.g. ' + repr(clashes[:3])}; "
              f"{'moves on without overprint' if ok else 'FAILED'}")
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
