#!/usr/bin/env python3
"""Counts private-use characters (U+E000..U+F8FF and the supplementary
private-use planes) in each converted package's word/document.xml and in
pdftotext's text of its PDF, and lists the outputs holding more than
pdftotext reads. Not part of CI.

  scripts/private-use-count.py RUN-DIR [corpus-dir]

RUN-DIR holds NAME.docx files (as compare-outputs.sh --record writes them,
in RUN-DIR/keep or RUN-DIR itself); NAME is the PDF's path under the corpus
with / turned into __.
"""
import concurrent.futures
import os
import subprocess
import sys
import zipfile


def private_use(text):
    return sum(1 for ch in text
               if 0xE000 <= ord(ch) <= 0xF8FF or 0xF0000 <= ord(ch) <= 0x10FFFD)


def count_docx(path):
    try:
        with zipfile.ZipFile(path) as package:
            return private_use(package.read("word/document.xml").decode("utf-8", "replace"))
    except (OSError, KeyError, zipfile.BadZipFile):
        return None


def count_pdf(path):
    try:
        done = subprocess.run(["pdftotext", "-q", "-enc", "UTF-8", path, "-"],
                              capture_output=True, timeout=300)
    except subprocess.TimeoutExpired:
        return None
    return private_use(done.stdout.decode("utf-8", "replace"))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    run = sys.argv[1]
    corpus = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "corpus")
    if os.path.isdir(os.path.join(run, "keep")):
        run = os.path.join(run, "keep")
    names = sorted(n[:-5] for n in os.listdir(run) if n.endswith(".docx"))

    def one(name):
        pdf = os.path.join(corpus, name.replace("__", "/") + ".pdf")
        return name, count_docx(os.path.join(run, name + ".docx")), count_pdf(pdf)

    jobs = int(os.environ.get("NXPDF_JOBS", "4"))
    total_docx = total_pdf = over = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for name, docx, pdf in pool.map(one, names):
            if docx is None or pdf is None:
                continue
            total_docx += docx
            total_pdf += pdf
            if docx > pdf:
                over += 1
                print(f"{name}\tdocx {docx}\tpdftotext {pdf}")
    print(f"outputs {len(names)}  private-use in docx {total_docx}  in pdftotext {total_pdf}  "
          f"outputs above pdftotext {over}")


if __name__ == "__main__":
    main()
