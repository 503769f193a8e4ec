#!/usr/bin/env bash
# Builds the converter once in Release and scores it on the corpus documents
# with the shared fidelity tool three times: with NXPDF_LAYOUT=positioned
# (every element where the PDF painted it), in the default layout (page
# bodies flow) and in reflow mode (--flow-mode reflow: Word breaks the lines
# and the body may run as one story). Prints one row per layout: text F1,
# order F1, ink F1, flow (mean over the documents with text), pages kept and
# the median seconds per page; seen F1 (the words a reader sees on
# LibreOffice's rendering) and the Word tables, list paragraphs and hyperlinks
# the outputs hold. NXPDF_JOBS sets the build's and the tool's
# parallel jobs (default 2). Not part of CI.
#
#   scripts/fidelity.sh [corpus-dir] [out-dir]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
NXPDF_EXTRA_DEPS=1 "$root/scripts/install-deps.sh"
corpus="${1:-$root/../shared/corpus/documents}"
out="${2:-$root/build/fidelity}"
tool="$root/../shared/tools/fidelity/run.py"
if [ ! -d "$corpus" ] || [ ! -f "$tool" ]; then
  echo "fidelity: no corpus at $corpus or no tool at $tool, skipping"
  exit 0
fi
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNXPDF_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target nxpdf-convert -j"${NXPDF_JOBS:-2}" >/dev/null
rm -rf "$out"
mkdir -p "$out"
ours="$build/tools/nxpdf-convert --quiet {src} {dst}"
jobs="${NXPDF_JOBS:-2}"
NXPDF_LAYOUT=positioned /usr/bin/python3 "$tool" --corpus "$corpus" --out "$out/positioned" --ours "$ours" \
  --jobs "$jobs" >"$out/positioned.log" 2>&1
env -u NXPDF_LAYOUT /usr/bin/python3 "$tool" --corpus "$corpus" --out "$out/default" --ours "$ours" \
  --jobs "$jobs" >"$out/default.log" 2>&1
env -u NXPDF_LAYOUT /usr/bin/python3 "$tool" --corpus "$corpus" --out "$out/reflow" \
  --ours "$build/tools/nxpdf-convert --quiet --flow-mode reflow {src} {dst}" --jobs "$jobs" >"$out/reflow.log" 2>&1

/usr/bin/python3 - "$out" <<'EOF'
import csv, os, statistics, sys

out = sys.argv[1]
print("| layout | documents | text F1 | order F1 | ink F1 | seen F1 | flow | tables | lists | links | pages kept "
      "| s/page (median) |")
print("|---|---|---|---|---|---|---|---|---|---|---|---|")
for layout in ("positioned", "default", "reflow"):
    with open(os.path.join(out, layout, "results.csv"), newline="") as fh:
        rows = list(csv.DictReader(fh))

    def mean(key, rows=rows):
        # A document that failed scores 0, as in the tool's own summary.
        return sum(float(r[key]) if r[key] != "" else 0.0 for r in rows) / len(rows) if rows else 0.0

    with_text = [float(r["flow"]) for r in rows if r["flow"] != ""]
    flow = sum(with_text) / len(with_text) if with_text else 0.0
    kept = sum(1 for r in rows if r["ok"] == "1" and r["out_pages"] == r["pdf_pages"])
    per_page = [float(r["secs"]) / int(r["pdf_pages"]) for r in rows if r["secs"] != ""]
    spp = statistics.median(per_page) if per_page else 0.0
    def total(key, rows=rows):
        return sum(int(r[key]) for r in rows if r.get(key, "") != "")

    print(f"| {layout} | {len(rows)} | {mean('text_f1'):.3f} | {mean('order_f1'):.3f} | {mean('ink_f1'):.3f} | "
          f"{mean('seen_f1'):.3f} | {flow:.3f} | {total('tables')} | {total('lists')} | {total('links')} | "
          f"{kept}/{len(rows)} ({100.0 * kept / max(len(rows), 1):.0f} %) | {spp:.3f} |")
EOF
