#!/usr/bin/env python3
"""Share of line compiling against page interpretation, per document (not CI).

The progress stages put compiling inside the writing stage together with the
XML and the ZIP, so the share is taken from a profile instead: each PDF is
converted single-threaded under `perf record` (DWARF call chains) and the
samples are split by thread and stack:

- interpretation: every sample of the page worker thread (what the
  interpretation stage of `--stage-times` times: interpreter, source text,
  layout passes);
- compiling: every sample of the conversion thread whose stack holds one of
  the line compilers (natural text, story and cell lines, piece emission,
  table-cell paragraphs; the Word plan work they do while compiling counts).

Both are CPU time of the same run, so their ratio is the per-page share.
Prints one row per file, then the median and the worst share.

    scripts/compile-share.py [--converter PATH] [--frequency HZ] [pdf-or-dir...]

Without paths it reads ../shared/corpus/documents beside the repository.
Needs perf. NXPDF_CONVERTER or --converter names a Release nxpdf-convert
(default build/release/tools/nxpdf-convert).
"""
import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile

# The line compilers and their entry points; a sample counts once however
# many of them its stack holds.
COMPILERS = {
    "CompileNaturalTextForPlan", "CompileNaturalTextLines", "CompileNaturalText",
    "BindNaturalTextPlan", "BindNaturalTextRun",
    "BuildNaturalTextRuns", "BuildNaturalTextRun", "CollectParagraphTabStops",
    "CompileStoryParagraphLines", "CompileCellParagraphLines", "SplitStoryParagraph",
    "AppendNaturalTextPiece", "CompileTableCellParagraphs",
}


def function_name(symbol):
    """The unqualified function name of a demangled perf symbol."""
    head = symbol.split("(", 1)[0]
    head = head.split("[abi:", 1)[0]
    return head.rsplit("::", 1)[-1]


def samples(script_text):
    """(on a worker thread, [function names]) per sample of
    `perf script -F pid,tid,ip,sym`, whose sample lines read "pid/tid"."""
    worker, frames = None, []
    for line in script_text.splitlines():
        if not line.strip():
            if worker is not None:
                yield worker, frames
            worker, frames = None, []
        elif line[0] not in " \t":
            pid, tid = line.split()[0].split("/")
            worker, frames = pid != tid, []
        else:
            parts = line.split(None, 1)
            frames.append(function_name(parts[1]) if len(parts) > 1 else "")
    if worker is not None:
        yield worker, frames


def measure(converter, pdf, frequency, scratch):
    data = os.path.join(scratch, "perf.data")
    docx = os.path.join(scratch, "out.docx")
    run = subprocess.run(
        ["perf", "record", "-q", "-F", str(frequency), "--call-graph", "dwarf,16384", "-o", data,
         converter, "--quiet", "--threads", "1", str(pdf), docx],
        capture_output=True, text=True)
    if run.returncode != 0:
        return None
    pages = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True).stdout
    pages = next((int(l.split()[1]) for l in pages.splitlines() if l.startswith("Pages:")), 0)
    script = subprocess.run(["perf", "script", "-i", data, "-F", "pid,tid,ip,sym", "--no-inline"],
                            capture_output=True, text=True, errors="replace").stdout
    os.remove(data)
    worker, compiling = 0, 0
    for on_worker, frames in samples(script):
        if on_worker:
            worker += 1
        elif any(f in COMPILERS for f in frames):
            compiling += 1
    return pages, worker, compiling


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser()
    parser.add_argument("--converter", default=os.environ.get(
        "NXPDF_CONVERTER", str(root / "build/release/tools/nxpdf-convert")))
    parser.add_argument("--frequency", type=int, default=2000)
    parser.add_argument("paths", nargs="*")
    args = parser.parse_args()
    paths = args.paths or [str(root.parent / "shared/corpus/documents")]
    pdfs = []
    for p in map(pathlib.Path, paths):
        pdfs.extend(sorted(p.glob("*.pdf")) if p.is_dir() else [p])
    if not pdfs:
        print("compile-share: no PDF files")
        return 0
    shares = []
    print(f"{'file':40} {'pages':>5} {'interp':>7} {'compile':>7} {'share':>7}")
    with tempfile.TemporaryDirectory() as scratch:
        for pdf in pdfs:
            result = measure(args.converter, pdf, args.frequency, scratch)
            if result is None:
                print(f"{pdf.name:40} conversion failed")
                continue
            pages, worker, compiling = result
            share = compiling / worker if worker else float("inf")
            shares.append((share, pdf.name))
            print(f"{pdf.name:40} {pages:5} {worker:7} {compiling:7} {share:7.3f}")
    if shares:
        worst = max(shares)
        print(f"median share {statistics.median(s for s, _ in shares):.3f}, worst {worst[0]:.3f} ({worst[1]})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
