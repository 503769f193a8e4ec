#!/usr/bin/env bash
# Converts every PDF of the shared corpus folders "documents" and "features"
# in reflow mode with --diagnostics and counts the files whose report holds a
# filled "document_flow": the documents that Word gets as one flowing story
# rather than as positioned pages. Lists those files with their flowing
# paragraph count. With --fidelity it then scores the "documents" folder in
# reflow mode with the shared fidelity tool (the reflow row of
# scripts/fidelity.sh alone: text F1, order F1, flow, pages kept).
# NXPDF_JOBS sets the parallel conversions (default 2).
# Not run in CI: it needs the corpus, which stays outside the repository.
#
# Usage: scripts/flow-sweep.sh [--fidelity] [build folder] [corpus folder]
#   defaults: build/release and ../shared/corpus (beside the repository)
set -euo pipefail

fidelity=0
if [[ ${1:-} == --fidelity ]]; then
  fidelity=1
  shift
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
corpus=${2:-$root/../shared/corpus}
tool=$build/tools/nxpdf-convert
jobs=${NXPDF_JOBS:-2}
[[ -x $tool ]] || { echo "flow-sweep: $tool is not built" >&2; exit 2; }
command -v python3 >/dev/null || { echo "flow-sweep: python3 is needed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/nxpdf-flow-sweep.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One conversion: writes "<status> <file>" and keeps the report.
convert_one() {
  local tool=$1 work=$2 pdf=$3
  local name key
  name=$(basename "$(dirname "$pdf")")/$(basename "$pdf")
  key=$(printf '%s' "$name" | tr '/ ' '__')
  if timeout 600 "$tool" --quiet --flow-mode reflow --diagnostics "$work/$key.json" "$pdf" "$work/$key.docx" \
    >/dev/null 2>&1; then
    echo "ok $name $key"
  else
    echo "failed $name $key"
  fi
  rm -f "$work/$key.docx"
}
export -f convert_one

for folder in documents features; do
  for pdf in "$corpus/$folder"/*.pdf; do
    [[ -e $pdf ]] && printf '%s\0' "$pdf"
  done
done | xargs -0 -P "$jobs" -I{} bash -c 'convert_one "$@"' _ "$tool" "$work" {} >"$work/list"

# Counts per report: paragraphs of the document flow, and whether the flow
# was switched on (its paragraphs then carry "natural_reflow").
sort -k2 "$work/list" | python3 -c '
import json, sys
work = sys.argv[1]
filled = enabled = total = failed = 0
rows = []
for line in sys.stdin:
    status, name, key = line.split()
    total += 1
    if status != "ok":
        failed += 1
        rows.append((name, "conversion failed", ""))
        continue
    try:
        report = json.load(open("%s/%s.json" % (work, key), encoding="utf-8"))
    except (OSError, ValueError) as error:
        failed += 1
        rows.append((name, "no report: %s" % error, ""))
        continue
    flow = report.get("document_flow", [])
    if not flow:
        continue
    filled += 1
    on = any("natural_reflow" in entry for entry in flow)
    enabled += 1 if on else 0
    pages = len({entry["page"] for entry in flow})
    rows.append((name, "%d paragraphs over %d pages" % (len(flow), pages), "enabled" if on else "not enabled"))
for name, what, flag in rows:
    print("%-48s %s %s" % (name, what, flag))
print("%d of %d files have a filled document_flow (%d switched on); %d did not convert"
      % (filled, total, enabled, failed))
' "$work"

[[ $fidelity -eq 1 ]] || exit 0
fidelity_tool=$root/../shared/tools/fidelity/run.py
[[ -f $fidelity_tool ]] || { echo "flow-sweep: no fidelity tool at $fidelity_tool" >&2; exit 2; }
/usr/bin/python3 "$fidelity_tool" --corpus "$corpus/documents" --out "$work/fidelity" \
  --ours "$tool --quiet --flow-mode reflow {src} {dst}" --jobs "$jobs" >"$work/fidelity.log" 2>&1
/usr/bin/python3 - "$work/fidelity/results.csv" <<'EOF'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline="")))
def mean(key):
    return sum(float(r[key]) if r[key] != "" else 0.0 for r in rows) / len(rows) if rows else 0.0
with_text = [float(r["flow"]) for r in rows if r["flow"] != ""]
kept = sum(1 for r in rows if r["ok"] == "1" and r["out_pages"] == r["pdf_pages"])
print("reflow over %d documents: text F1 %.3f, order F1 %.3f, flow %.3f, pages kept %d/%d"
      % (len(rows), mean("text_f1"), mean("order_f1"), sum(with_text) / max(len(with_text), 1), kept, len(rows)))
EOF
