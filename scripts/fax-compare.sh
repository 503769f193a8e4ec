#!/usr/bin/env bash
# Compares the engine's decoding of the CCITT and JBIG2 images in the sample
# PDFs with poppler's (pdfimages -png, the decoded image of each XObject at
# its own size, so no scaling stands between the two). For each image it
# prints the share of pixels whose black/white value agrees; an image whose
# share is near 0 is inverted.
#
#   scripts/fax-compare.sh [ccitt|jbig2|all] [build dir]
#
# Needs ../shared/corpus beside the repository (skips quietly without it),
# poppler-utils, python3 with Pillow, and tools/nxpdf-dump-images built in
# the build dir (default build/asan). Not part of CI.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
which="${1:-all}"
build="${2:-$root/build/asan}"
corpus="$root/../shared/corpus"
[ -d "$corpus" ] || { echo "no corpus at $corpus; nothing to compare"; exit 0; }
dump="$build/tools/nxpdf-dump-images"
[ -x "$dump" ] || { echo "build $dump first (cmake --build $build --target nxpdf-dump-images)" >&2; exit 2; }
command -v pdfimages >/dev/null || { echo "install poppler-utils" >&2; exit 2; }

case "$which" in
  ccitt) pattern='CCITTFaxDecode|/CCF[^A-Za-z]' ;;
  jbig2) pattern='JBIG2Decode' ;;
  all) pattern='CCITTFaxDecode|/CCF[^A-Za-z]|JBIG2Decode' ;;
  *) echo "usage: $0 [ccitt|jbig2|all] [build dir]" >&2; exit 2 ;;
esac

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mapfile -t files < <(grep -l -a -E "$pattern" "$corpus"/robustness/*.pdf "$corpus"/features/*.pdf \
  "$corpus"/documents/*.pdf 2>/dev/null || true)

for pdf in "${files[@]}"; do
  rel="${pdf#"$corpus"/}"
  dir="$work/$(basename "$pdf" .pdf)"
  mkdir -p "$dir/ours" "$dir/theirs"
  timeout 120 "$dump" "$pdf" "$dir/ours" > "$dir/ours.txt" 2>&1 || true
  timeout 120 pdfimages -list "$pdf" > "$dir/list.txt" 2>/dev/null || true
  timeout 120 pdfimages -png -p "$pdf" "$dir/theirs/i" 2>/dev/null || true
  /usr/bin/python3 - "$rel" "$dir" <<'PY'
import glob, os, sys
from PIL import Image
rel, d = sys.argv[1], sys.argv[2]
ours = {}
for line in open(os.path.join(d, 'ours.txt'), errors='replace'):
    f = line.split()
    if len(f) >= 6 and f[0].isdigit():
        ours.setdefault((int(f[0]), int(f[2]), int(f[3])), []).append((f[1], f[4], f[5]))
if not any(l.split()[:1] and l.split()[0].isdigit() for l in open(os.path.join(d, 'ours.txt'), errors='replace')):
    err = open(os.path.join(d, 'ours.txt'), errors='replace').read().strip().splitlines()
    print(f'{rel}: engine wrote no images {err[:1]}')
def bits(path):
    return [p >= 128 for p in Image.open(path).convert('L').getdata()]
for line in open(os.path.join(d, 'list.txt'), errors='replace').read().splitlines()[2:]:
    f = line.split()
    if len(f) < 9 or f[8] not in ('ccitt', 'jbig2'):
        continue
    page, num, kind, w, h = int(f[0]), int(f[1]), f[2], int(f[3]), int(f[4])
    label = f'{rel} p{page} #{num} {f[8]} {kind} {w}x{h}'
    if '[inline]' in line:
        print(f'{label}: inline image, not compared')
        continue
    theirs = glob.glob(os.path.join(d, 'theirs', f'i-{page:03d}-{num:03d}.*'))
    candidates = ours.get((page, w, h), [])
    if not theirs:
        print(f'{label}: poppler wrote no file')
        continue
    if not candidates:
        print(f'{label}: no engine image of that size')
        continue
    best = None
    ref = bits(theirs[0])
    for name, how, path in candidates:
        if path == '-':
            best = best or (None, name, how)
            continue
        mine = bits(path)
        if len(mine) != len(ref):
            continue
        share = sum(a == b for a, b in zip(mine, ref)) / len(ref)
        if best is None or best[0] is None or share > best[0]:
            best = (share, name, how)
    if best is None or best[0] is None:
        print(f'{label}: engine image not decoded ({candidates[0][1]})')
    else:
        print(f'{label}: {best[0] * 100:.2f}% agree (/{best[1]}, {best[2]})')
PY
done
