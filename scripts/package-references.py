#!/usr/bin/env python3
"""Checks the references inside .docx packages that the schemas cannot see.

A package can be schema-valid and still be refused by Word ("unreadable
content") or lose its pictures: a part without a content type, a
relationship whose target part is missing, an r:id or r:embed with no
relationship of that id, two drawings with the same wp:docPr id, two
bookmarks with the same id, or a numbering or style reference to nothing.
Prints one line per package with problems and a count at the end; exits 1
when any package has one. Not run in CI: scripts/writer-sweep.sh runs it on
its packages, and it takes any packages or folders of them.

  scripts/package-references.py out1.docx [folder ...]
"""
import glob
import os
import posixpath
import re
import sys
import zipfile

STORY_PART = re.compile(r"word/(document|header\d*|footer\d*|footnotes|endnotes|comments)\.xml$")


def rels_of(package, part, names):
    rels = posixpath.join(posixpath.dirname(part), "_rels", posixpath.basename(part) + ".rels")
    return package.read(rels).decode("utf-8", "replace") if rels in names else None


def check(path):
    problems = []
    with zipfile.ZipFile(path) as package:
        names = set(n for n in package.namelist() if not n.endswith("/"))
        types = package.read("[Content_Types].xml").decode("utf-8", "replace")
        defaults = {e.lower() for e in re.findall(r'<Default Extension="([^"]+)"', types)}
        overrides = set(re.findall(r'<Override PartName="/([^"]+)"', types))
        for name in sorted(names - {"[Content_Types].xml"}):
            if name not in overrides and name.rsplit(".", 1)[-1].lower() not in defaults:
                problems.append(f"{name} has no content type")
        problems += [f"content type for missing part {o}" for o in sorted(overrides - names)]

        for rels in sorted(n for n in names if n.endswith(".rels")):
            source_folder = posixpath.dirname(posixpath.dirname(rels))
            text = package.read(rels).decode("utf-8", "replace")
            for rel in re.findall(r"<Relationship\b[^>]*>", text):
                target = re.search(r'Target="([^"]*)"', rel)
                if target is None or 'TargetMode="External"' in rel:
                    continue
                t = target.group(1)
                resolved = t[1:] if t.startswith("/") else posixpath.normpath(posixpath.join(source_folder, t))
                if resolved not in names:
                    problems.append(f"{rels}: target {t} is missing")

        drawing_ids, bookmark_ids = {}, {}
        numbering = package.read("word/numbering.xml").decode("utf-8", "replace") if "word/numbering.xml" in names else ""
        styles = package.read("word/styles.xml").decode("utf-8", "replace") if "word/styles.xml" in names else ""
        num_ids = set(re.findall(r'<w:num w:numId="(\d+)"', numbering))
        style_ids = set(re.findall(r'w:styleId="([^"]+)"', styles))
        for part in sorted(n for n in names if STORY_PART.match(n)):
            xml = package.read(part).decode("utf-8", "replace")
            rels = rels_of(package, part, names) or ""
            rel_ids = set(re.findall(r'Id="([^"]+)"', rels))
            for rid in sorted(set(re.findall(r'r:(?:id|embed|link|pict)="([^"]+)"', xml)) - rel_ids):
                problems.append(f"{part}: relationship {rid} is not defined")
            for did in re.findall(r'<wp:docPr\b[^>]*\bid="(\d+)"', xml):
                if did in drawing_ids:
                    problems.append(f"{part}: drawing id {did} is also used in {drawing_ids[did]}")
                drawing_ids.setdefault(did, part)
            for bid in re.findall(r'<w:bookmarkStart\b[^>]*\bw:id="(\d+)"', xml):
                if bid in bookmark_ids:
                    problems.append(f"{part}: bookmark id {bid} is also used in {bookmark_ids[bid]}")
                bookmark_ids.setdefault(bid, part)
            for nid in sorted(set(re.findall(r'<w:numId w:val="(\d+)"', xml)) - num_ids - {"0"}):
                problems.append(f"{part}: numbering {nid} is not defined")
            for sid in sorted(set(re.findall(r'<w:(?:p|r|tbl)Style w:val="([^"]+)"', xml)) - style_ids):
                problems.append(f"{part}: style {sid} is not defined")
    return problems


def main():
    paths = []
    for arg in sys.argv[1:]:
        paths += sorted(glob.glob(os.path.join(arg, "*.docx"))) if os.path.isdir(arg) else [arg]
    if not paths:
        print(__doc__.strip().splitlines()[-1].strip())
        return 2
    bad = 0
    for path in paths:
        try:
            problems = check(path)
        except (zipfile.BadZipFile, KeyError, OSError) as error:
            problems = [f"cannot be read: {error}"]
        if problems:
            bad += 1
            print(f"{path}: {'; '.join(problems[:5])}" + (f" (+{len(problems) - 5} more)" if len(problems) > 5 else ""))
    print(f"packages {len(paths)}, with reference problems {bad}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
