#!/usr/bin/env bash
# Round trip of the Word width profile and the layout feedback, with
# LibreOffice headless standing in for Word. For every PDF of the corpus:
#   step 0  convert; LibreOffice lays the output out; the measuring part reads
#           the character advances of the output's fonts into a width profile
#   step 1  convert with the profile; LibreOffice lays it out; the measuring
#           part finds every native line of the diagnostics report in the
#           layout (pdftotext -bbox-layout) and writes a version 2 feedback
#           file (displacement = rendered - source line bottom, kept within
#           +-4 pt)
#   step 2  convert with the profile and the feedback; measure the same lines
# and prints, per step, the runs with calibrated or changed fits, the lines
# measured and moved, their mean |displacement| and the mean text and ink F1
# of the shared fidelity tool. The displacement should fall and text F1 hold.
# Needs a Release nxpdf-convert (built here when missing), soffice,
# pdftotext and python3 with fontTools. Not part of CI.
#
#   scripts/feedback-roundtrip.sh [corpus-dir] [out-dir]
#   scripts/feedback-roundtrip.sh --measure SOURCE.pdf RENDERED.pdf REPORT.json OUT.feedback.lines
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
self="$root/scripts/feedback-roundtrip.sh"
convert="${NXPDF_CONVERT:-$root/build/release/tools/nxpdf-convert}"

measure_py() {
  cat <<'EOF'
import json, re, subprocess, sys, xml.etree.ElementTree as ET

def bbox_lines(pdf):
    """Lines of a PDF per page (0-based): (words, xMin, yMax, height)."""
    raw = subprocess.run(["pdftotext", "-bbox-layout", pdf, "-"], capture_output=True, check=True).stdout
    raw = re.sub(rb"<!DOCTYPE[^>]*>", b"", raw)
    # Text can hold control characters that XML 1.0 does not allow.
    raw = re.sub(rb"[\x00-\x08\x0b\x0c\x0e-\x1f]", b"", raw)
    root = ET.fromstring(raw)
    pages = []
    for page in root.iter("{http://www.w3.org/1999/xhtml}page"):
        lines = []
        for line in page.iter("{http://www.w3.org/1999/xhtml}line"):
            words = [w.text or "" for w in line.iter("{http://www.w3.org/1999/xhtml}word")]
            if words:
                lines.append((words, float(line.get("xMin")), float(line.get("yMax")),
                              float(line.get("yMax")) - float(line.get("yMin"))))
        pages.append(lines)
    return pages

def key_lines(report):
    """(page, operation, scalar) -> (left, source baseline) of the line's first run."""
    runs = {}
    for page in report.get("pages", []):
        for region in page.get("regions", []):
            for run in region.get("runs", []):
                ident = run.get("source_text_identity")
                if ident and "baseline_y" in run and "box" in run:
                    runs.setdefault((ident["page"], ident["operation"]), (run["box"][0], run["baseline_y"]))
    return {tuple(k): runs[(k[0], k[1])] for k in report["pagination_constraints"].get("native_feedback_line_keys", [])
            if (k[0], k[1]) in runs}

# pdftotext gives line boxes, not baselines: the baseline is taken a fifth of
# the box height above its bottom, alike in the source and in the layout.
def baseline(line):
    return line[2] - 0.2 * line[3]

def displacements(source_pdf, rendered_pdf, report):
    src, out = bbox_lines(source_pdf), bbox_lines(rendered_pdf)
    result = {}
    for key, (left, source_baseline) in key_lines(report).items():
        p = key[0] - 1
        if p >= len(src) or p >= len(out):
            continue
        near = [l for l in src[p] if abs(l[1] - left) <= 3.0 and abs(baseline(l) - source_baseline) <= 3.0]
        if not near:
            continue
        s = min(near, key=lambda l: abs(baseline(l) - source_baseline))
        words = s[0][:2]
        same = [l for l in out[p] if l[0][:len(words)] == words and abs(baseline(l) - baseline(s)) <= 4.0]
        if not same:
            continue
        r = min(same, key=lambda l: abs(baseline(l) - baseline(s)))
        result[key] = round(baseline(r) - baseline(s), 3)
    return result

if __name__ == "__main__":
    source_pdf, rendered_pdf, report_path, out_path = sys.argv[1:5]
    report = json.load(open(report_path))
    found = displacements(source_pdf, rendered_pdf, report)
    with open(out_path, "w") as fh:
        for (page, op, scalar), d in sorted(found.items()):
            fh.write(f"line\t{page}\t{op}\t{scalar}\t{d}\t0\t2\n")
    print(len(found), sum(abs(d) for d in found.values()) / max(len(found), 1))
EOF
}

profile_py() {
  cat <<'EOF'
# Advances (points) of every character of the output's runs at scale 100 and
# spacing 0, read from the faces LibreOffice lays them out in: the fonts the
# package embeds (de-obfuscated), else the installed font fontconfig picks.
import hashlib, io, logging, re, subprocess, sys, zipfile
from fontTools.ttLib import TTFont
logging.disable(logging.WARNING)
docx, renderer, out_path = sys.argv[1:4]
package = zipfile.ZipFile(docx)
xml = package.read("word/document.xml").decode("utf-8")
embedded = {}
try:
    table = package.read("word/fontTable.xml").decode("utf-8")
    rels = package.read("word/_rels/fontTable.xml.rels").decode("utf-8")
    targets = {re.search(r'Id="([^"]+)"', r).group(1): re.search(r'Target="([^"]+)"', r).group(1)
               for r in re.findall(r"<Relationship [^>]*>", rels)}
    styles = {"Regular": (0, 0), "Bold": (1, 0), "Italic": (0, 1), "BoldItalic": (1, 1)}
    for family, body in re.findall(r'<w:font w:name="([^"]+)">(.*?)</w:font>', table, re.S):
        for kind, rid, key in re.findall(r'<w:embed(\w+) r:id="([^"]+)" w:fontKey="\{([^}]+)\}"', body):
            data = bytearray(package.read("word/" + targets[rid]))
            mask = bytes.fromhex(key.replace("-", ""))[::-1]
            for i in range(32):
                data[i] ^= mask[i % 16]
            embedded[(family,) + styles.get(kind, (0, 0))] = bytes(data)
except KeyError:
    pass
faces, samples = {}, set()
def face(key):
    if key not in faces:
        data = embedded.get(key)
        if data is None:
            style = (":bold" if key[1] else "") + (":italic" if key[2] else "")
            path = subprocess.run(["fc-match", "-f", "%{file}", key[0] + style], capture_output=True, text=True).stdout
            try:
                data = open(path, "rb").read()
            except OSError:
                data = None
        try:
            faces[key] = (hashlib.sha256(data).hexdigest(), TTFont(io.BytesIO(data))) if data else None
        except Exception:
            faces[key] = None
    return faces[key]
for run in re.findall(r"<w:r>(.*?)</w:r>", xml, re.S):
    font = re.search(r'<w:rFonts w:ascii="([^"]+)"', run)
    size = re.search(r'<w:sz w:val="(\d+)"', run)
    text = "".join(re.findall(r"<w:t(?: [^>]*)?>([^<]*)</w:t>", run))
    if not font or not size or not text:
        continue
    bold = 1 if re.search(r'<w:b/>|<w:b w:val="(1|true)"/>', run) else 0
    italic = 1 if re.search(r'<w:i/>|<w:i w:val="(1|true)"/>', run) else 0
    key = (font.group(1), bold, italic)
    if face(key) is None:
        continue
    text = text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"').replace("&amp;", "&")
    for ch in set(text):
        samples.add((key, int(size.group(1)), ord(ch)))
lines = ["NXPDF-WORD-WIDTH-PROFILE\t1", "renderer\t" + renderer]
for key, half_points, scalar in sorted(samples):
    identity, font = faces[key]
    cmap = font.getBestCmap() or {}
    if scalar < 32 or scalar not in cmap or not 1 <= half_points <= 800:
        continue
    advance = font["hmtx"][cmap[scalar]][0] / font["head"].unitsPerEm * half_points / 2.0
    lines.append(f"sample\t{identity}\t{key[1]}\t{key[2]}\t{half_points}\t100\t0\t{scalar}\t{advance:.4f}\t-\t0")
# A profile must hold at least one sample; a document without measurable
# text gets none, and its later steps convert without a profile.
if len(lines) == 2:
    sys.exit(1)
open(out_path, "w").write("\n".join(lines[:262146]) + "\n")
print(len(lines) - 2)
EOF
}

if [ "${1:-}" = "--measure" ]; then
  exec /usr/bin/python3 -c "$(measure_py)" "$2" "$3" "$4" "$5"
fi

# One conversion of a step, as the fidelity tool calls it: the step's files
# are found by the document's name.
if [ "${1:-}" = "--convert" ]; then
  step="$2" src="$3" dst="$4"
  name="$(basename "$src" .pdf)"
  work="$ROUNDTRIP_WORK"
  args=(--quiet --diagnostics "$work/$name.$step.json")
  if [ "$step" -ge 1 ] && [ -s "$work/$name.profile" ]; then
    args+=(--width-profile "$work/$name.profile" --renderer "$ROUNDTRIP_RENDERER")
  fi
  if [ "$step" -ge 2 ] && [ -s "$work/$name.feedback" ]; then
    args+=(--layout-feedback "$work/$name.feedback" --renderer "$ROUNDTRIP_RENDERER")
  fi
  exec "$convert" "${args[@]}" "$src" "$dst"
fi

corpus="${1:-$root/../shared/corpus/documents}"
out="${2:-$root/build/feedback-roundtrip}"
tool="$root/../shared/tools/fidelity/run.py"
for need in soffice pdftotext fc-match; do
  command -v "$need" >/dev/null || { echo "feedback-roundtrip: $need is not installed" >&2; exit 1; }
done
[ -f "$tool" ] || { echo "feedback-roundtrip: no fidelity tool at $tool" >&2; exit 1; }
if [ ! -x "$convert" ]; then
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNXPDF_BUILD_TESTS=OFF >/dev/null
  cmake --build "$root/build/release" --target nxpdf-convert -j"${NXPDF_JOBS:-2}" >/dev/null
fi
rm -rf "$out"
mkdir -p "$out/work"
export ROUNDTRIP_WORK="$out/work"
# The stand-in renderer's fingerprint: the digest of its version line.
ROUNDTRIP_RENDERER="$(soffice --version 2>/dev/null | head -1 | sha256sum | cut -c1-64)"
export ROUNDTRIP_RENDERER

run_step() {
  /usr/bin/python3 "$tool" --corpus "$corpus" --out "$out/step$1" --ours "$self --convert $1 {src} {dst}" \
    --jobs "${NXPDF_JOBS:-2}" >"$out/step$1.log" 2>&1
}

# Measures every document of a step into OUT.lines files; prints nothing.
measure_step() {
  local step="$1"
  for pdf in "$corpus"/*.pdf; do
    local name rendered
    name="$(basename "$pdf" .pdf)"
    rendered="$out/step$step/$name/ours/render/$name.pdf"
    [ -s "$rendered" ] && [ -s "$out/work/$name.$step.json" ] || continue
    "$self" --measure "$pdf" "$rendered" "$out/work/$name.$step.json" "$out/work/$name.$step.lines" >/dev/null || true
  done
}

run_step 0
for pdf in "$corpus"/*.pdf; do
  name="$(basename "$pdf" .pdf)"
  docx="$out/step0/$name/ours/$name.docx"
  [ -s "$docx" ] || continue
  /usr/bin/python3 -c "$(profile_py)" "$docx" "$ROUNDTRIP_RENDERER" "$out/work/$name.profile" >/dev/null || rm -f "$out/work/$name.profile"
done
measure_step 0
run_step 1
measure_step 1
# The feedback of step 1: measured on the plan made with the profile.
for pdf in "$corpus"/*.pdf; do
  name="$(basename "$pdf" .pdf)"
  docx="$out/step1/$name/ours/$name.docx"
  lines="$out/work/$name.1.lines"
  [ -s "$docx" ] && [ -s "$lines" ] || continue
  profile_id="-"
  [ -s "$out/work/$name.profile" ] && profile_id="$(sha256sum "$out/work/$name.profile" | cut -c1-64)"
  {
    printf 'NXPDF-WORD-LAYOUT-FEEDBACK\t2\n'
    printf 'source\t%s\n' "$(sha256sum "$pdf" | cut -c1-64)"
    printf 'renderer\t%s\n' "$ROUNDTRIP_RENDERER"
    printf 'baseline_document\t%s\n' "$(unzip -p "$docx" word/document.xml | sha256sum | cut -c1-64)"
    printf 'width_profile\t%s\n' "$profile_id"
    cat "$lines"
  } >"$out/work/$name.feedback"
done
run_step 2
measure_step 2

/usr/bin/python3 - "$out" <<'EOF'
import csv, glob, json, os, sys
out = sys.argv[1]
work = os.path.join(out, "work")
def lines(path):
    if not os.path.exists(path):
        return {}
    found = {}
    for row in open(path):
        f = row.rstrip("\n").split("\t")
        found[tuple(f[1:4])] = float(f[4])
    return found
print("| step | documents | converted | fitted runs (calibrated / changed scale) | lines measured | lines moved | mean abs displacement (pt) | text F1 | ink F1 |")
print("|---|---|---|---|---|---|---|---|---|")
step1 = {}
for name in os.listdir(work):
    if name.endswith(".1.lines"):
        step1[name[:-8]] = lines(os.path.join(work, name))
for step in (0, 1, 2):
    rows = list(csv.DictReader(open(os.path.join(out, f"step{step}", "results.csv"))))
    ok = sum(1 for r in rows if r["ok"] == "1")
    mean = lambda k: sum(float(r[k]) if r[k] else 0.0 for r in rows) / max(len(rows), 1)
    calibrated = changed = moved = 0
    for report in glob.glob(os.path.join(work, f"*.{step}.json")):
        d = json.load(open(report))
        w = d.get("width_constraints", {})
        calibrated += w.get("calibrated_font_prediction_records", 0)
        changed += w.get("changed_source_scale_runs", 0)
        moved += d.get("pagination_constraints", {}).get("feedback_applied_lines", 0)
    # Step 1's lines are the ones fed back; step 2 measures the same keys.
    measured, total = 0, 0.0
    for name, keyed in step1.items():
        now = lines(os.path.join(work, f"{name}.{step}.lines"))
        for key in keyed:
            if key in now:
                measured += 1
                total += abs(now[key])
    print(f"| {step} | {len(rows)} | {ok} | {calibrated} / {changed} | {measured} | {moved} | "
          f"{total / max(measured, 1):.3f} | {mean('text_f1'):.3f} | {mean('ink_f1'):.3f} |")
EOF
