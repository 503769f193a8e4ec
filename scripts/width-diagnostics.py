#!/usr/bin/env python3
"""Width-plan figures of the corpus from the diagnostics report. Not CI.

    scripts/width-diagnostics.py [corpus-dir] [out-dir]

Converts every PDF of the corpus folder documents/ (default ../shared/corpus)
with nxpdf-convert --diagnostics (NXPDF_CONVERT, else build/release's, which
it builds) and checks that each diagnostics file is strict JSON: no NaN, no
Infinity, no raw control byte in a string. Then prints, per document, the
width groups of the body plan ("width_constraints"), how many stayed
unresolved and the largest width residual, and the totals with the share of
unresolved groups. The header and footer plans ("header_story",
"footer_story") are counted in the totals' own columns.

Exit status 1 when a diagnostics file is missing or not strict JSON, or when
more than 2 % of the groups stay unresolved; 0 otherwise. Skips quietly when
the corpus is absent.
"""
import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PASSWORD = "openpassword"  # the corpus's one encrypted file; others ignore it
LIMIT_PERCENT = 2.0


def reject_constant(name):
    raise ValueError("non-standard JSON number " + name)


def strict_load(path):
    with open(path, "rb") as f:
        data = f.read()
    # strict=True (the default) refuses raw control characters in strings;
    # parse_constant refuses NaN, Infinity and -Infinity.
    return json.loads(data.decode("utf-8", errors="strict"), parse_constant=reject_constant)


def converter_path():
    tool = os.environ.get("NXPDF_CONVERT")
    if tool:
        return tool
    build = os.path.join(ROOT, "build", "release")
    jobs = os.environ.get("NXPDF_JOBS", "2")
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DNXPDF_BUILD_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", "nxpdf-convert", "-j" + jobs], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build, "tools", "nxpdf-convert")


def plan_figures(plan):
    """(groups, unresolved, largest residual or None) of one Word plan report."""
    if not isinstance(plan, dict):
        return 0, 0, None
    residual = plan.get("maximum_width_residual_points")
    return int(plan.get("groups", 0)), int(plan.get("unresolved_groups", 0)), residual


def main():
    corpus = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "..", "shared", "corpus")
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build", "width-diagnostics")
    documents = os.path.join(corpus, "documents")
    if not os.path.isdir(documents):
        print("width-diagnostics: no corpus at %s, skipping" % documents)
        return 0
    tool = converter_path()
    os.makedirs(out, exist_ok=True)
    bad = 0
    totals = {"groups": 0, "unresolved": 0, "margin_groups": 0, "margin_unresolved": 0}
    largest = None
    print("%-40s %7s %10s %14s  %s" % ("document", "groups", "unresolved", "max residual", "status"))
    for name in sorted(os.listdir(documents)):
        if not name.lower().endswith(".pdf"):
            continue
        stem = name[:-4]
        report = os.path.join(out, stem + ".json")
        if os.path.exists(report):
            os.remove(report)
        try:
            done = subprocess.run([tool, "--quiet", "--password", PASSWORD, "--diagnostics", report,
                                   os.path.join(documents, name), os.path.join(out, stem + ".docx")],
                                  capture_output=True, text=True, errors="replace", timeout=300)
            status = done.returncode
        except subprocess.TimeoutExpired:
            status = "timeout"
        if not os.path.exists(report):
            bad += 1
            print("%-40s %7s %10s %14s  no diagnostics (status %s)" % (stem, "-", "-", "-", status))
            continue
        try:
            diagnostics = strict_load(report)
        except ValueError as error:
            bad += 1
            print("%-40s %7s %10s %14s  not strict JSON: %s" % (stem, "-", "-", "-", error))
            continue
        body = diagnostics.get("width_constraints")
        groups, unresolved, residual = plan_figures(body)
        for story in ("header_story", "footer_story"):
            g, u, _ = plan_figures(body.get(story) if isinstance(body, dict) else None)
            totals["margin_groups"] += g
            totals["margin_unresolved"] += u
        totals["groups"] += groups
        totals["unresolved"] += unresolved
        if residual is not None and (largest is None or residual > largest):
            largest = residual
        shown = "null" if residual is None else "%.6g" % residual
        print("%-40s %7d %10d %14s  %s" % (stem, groups, unresolved, shown,
                                           "ok" if body is not None else "no width_constraints"))
    share = 100.0 * totals["unresolved"] / totals["groups"] if totals["groups"] else 0.0
    print("total: %d groups, %d unresolved (%.2f %%), largest residual %s; header/footer plans: %d groups, "
          "%d unresolved; %d file(s) missing or not strict JSON"
          % (totals["groups"], totals["unresolved"], share, "null" if largest is None else "%.6g" % largest,
             totals["margin_groups"], totals["margin_unresolved"], bad))
    return 1 if bad or share > LIMIT_PERCENT else 0


if __name__ == "__main__":
    sys.exit(main())
