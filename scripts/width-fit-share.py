#!/usr/bin/env python3
"""How long measuring and fitting text widths take beside interpretation. Not CI.

    scripts/width-fit-share.py [nxpdf-convert] [corpus-dir] [repeats] [-- options...]

Converts every PDF of the folder (default ../shared/corpus/documents) with a
single-threaded nxpdf-convert (default build/release's) under `perf record`
with DWARF call graphs (at least `repeats` times, default 1, and again until
the document gave 400 samples, at most 12 times), and charges each CPU sample to interpretation when
its stack holds the page interpreter, and to measuring and fitting when it
holds one of the width plan's entry points below (a sample under both would
count twice; none is). Both are CPU time sampled in the same run, so a busy
machine changes the ratio little. Per document it prints the two times in
seconds per page and their ratio (per page the pages cancel), then the
median and the worst ratio over the documents that interpreted something.
Options after `--` go to nxpdf-convert (a width profile, for instance).

Needs perf (linux-perf); the Release build keeps the function names perf
reads.
"""
import collections
import glob
import os
import re
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FREQUENCY = 1000  # samples per second
MIN_SAMPLES = 400  # a document is converted again until it gave this many
MAX_RUNS = 12

INTERPRET = ("nxpdf::pdf::InterpretPage",)
# Measuring in the target face, recording and solving width groups, the fit
# solver with its refinement and profile, word spacing and run advances.
FITTING = tuple("nxpdf::docx::" + name for name in (
    "CreateGlyphMetricsCache", "MeasureTextRun", "MeasureGlyphInkBox", "BuildWordFontContext",
    "LookupRunProfileAdvances", "CollectProfileSampleAdvances", "WordWidthProfileLookup",
    "RecordWidthRun", "SolveWidthGroups", "SealWordPlan", "SolveTextWidthFit", "RefineTextWidthFit",
    "SolveProfiledTextWidthFit", "PredictFitCandidateWidth", "MeasureRunScalarAdvances",
    "MeasureLeadingWordWidth", "MeasureSpanLeadingWord", "FitWordGapSpacing", "FitSpaceAdvanceToGap",
    "EstimateRunSpaceAdvance", "WordGapSpaceAdvance", "PlannedSpaceAdvance", "GapSpaceAdvance",
    "ComputeTrailingSpaceAdjustment", "VerifyRunTargetAdvances", "VerifyMeasuredRunAdvances",
    "ResolveVerifiedFaceIdentity"))
FRAME = re.compile(r"^\s+[0-9a-f]+ (.*?)(?:\+0x[0-9a-f]+)?(?: \(inlined\))?$")


def matches(symbol, names):
    # "ns::Name(args)" or "ns::Name" with perf's demangling; not "ns::NameElse".
    return any(symbol.startswith(n) and (len(symbol) == len(n) or symbol[len(n)] in "(<[ ") for n in names)


def sample_counts(tool, pdf, options, work):
    """Samples under interpretation and under measuring and fitting, and the page count."""
    data = os.path.join(work, "perf.data")
    stage = subprocess.run(["perf", "record", "-q", "-F", str(FREQUENCY), "--call-graph", "dwarf,16384", "-o", data,
                            tool, "--quiet", "--threads", "1", "--stage-times", "--password", "openpassword",
                            *options, pdf, os.path.join(work, "out.docx")],
                           capture_output=True, text=True)
    pages = re.search(r"stage-times: pages (\d+)", stage.stderr)
    if stage.returncode != 0 or not pages:
        return None
    script = subprocess.Popen(["perf", "script", "-i", data, "-F", "ip,sym"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, errors="replace")
    counts = collections.Counter()
    interpret = fitting = False
    for line in script.stdout:
        frame = FRAME.match(line)
        if frame:
            symbol = frame.group(1)
            interpret = interpret or matches(symbol, INTERPRET)
            fitting = fitting or matches(symbol, FITTING)
            continue
        if line.strip():
            continue
        counts["all"] += 1
        counts["interpret"] += interpret
        counts["fitting"] += fitting
        counts["both"] += interpret and fitting
        interpret = fitting = False
    script.wait()
    os.remove(data)
    return counts, int(pages.group(1))


def main():
    args = sys.argv[1:]
    options = []
    if "--" in args:
        options = args[args.index("--") + 1:]
        args = args[:args.index("--")]
    tool = args[0] if len(args) > 0 else os.path.join(ROOT, "build/release/tools/nxpdf-convert")
    corpus = args[1] if len(args) > 1 else os.path.join(ROOT, "../shared/corpus/documents")
    repeats = int(args[2]) if len(args) > 2 else 1
    pdfs = sorted(glob.glob(os.path.join(corpus, "*.pdf")))
    if not pdfs:
        print(f"width-fit-share: no PDFs in {corpus}; skipped")
        return 0
    ratios = []
    print(f"{'document':36} {'pages':>5} {'interpret s/p':>13} {'fitting s/p':>12} {'ratio':>7}")
    with tempfile.TemporaryDirectory(prefix="width-fit-share-") as work:
        for pdf in pdfs:
            total = collections.Counter()
            pages = 0
            runs = 0
            while runs < repeats or (total["all"] < MIN_SAMPLES and runs < MAX_RUNS):
                counted = sample_counts(tool, pdf, options, work)
                if counted is None:
                    break
                total.update(counted[0])
                pages = counted[1]
                runs += 1
            name = os.path.basename(pdf)
            if not pages:
                print(f"{name:36} conversion failed")
                continue
            scale = 1.0 / (FREQUENCY * runs * pages)
            ratio = total["fitting"] / total["interpret"] if total["interpret"] else None
            if total["both"]:
                print(f"{name:36} {total['both']} samples under both; the lists overlap")
            shown = f"{ratio:7.3f}" if ratio is not None else "      -"
            print(f"{name:36} {pages:5} {total['interpret'] * scale:13.5f} {total['fitting'] * scale:12.5f} {shown}")
            if ratio is not None:
                ratios.append((ratio, name))
    if ratios:
        worst = max(ratios)
        print(f"measuring+fitting / interpretation: median {statistics.median(r for r, _ in ratios):.3f}, "
              f"worst {worst[0]:.3f} ({worst[1]}), over {len(ratios)} documents")
    return 0


if __name__ == "__main__":
    sys.exit(main())
