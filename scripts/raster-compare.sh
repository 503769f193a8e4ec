#!/usr/bin/env bash
# Renders a generated text-free page that needs every raster fallback
# (scripts/raster-page.py) with the engine and with pdftoppm, and reports
#  - the share of pixels, over white, within 16 levels per channel of
#    `pdftoppm -r 144 -aa no -aaVector no` (the engine renders at 2 pixels
#    per point, that is 144 dpi, without anti-aliasing);
#  - the time nxpdf-convert --threads 1 takes for a 20-page copy against the
#    time `pdftoppm -r 144 -aa no -aaVector no -png` takes to render it.
# Exits 1 when the share is below 97 % or the conversion takes more than
# twice pdftoppm's time.
#   scripts/raster-compare.sh [work-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
NXPDF_EXTRA_DEPS=1 "$root/scripts/install-deps.sh"
py=/usr/bin/python3

build="$root/build/release"
log="$build/raster-compare-build.log"
mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNXPDF_BUILD_TESTS=OFF &&
       cmake --build "$build" -j 2 --target nxpdf-convert nxpdf-page-pictures; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "raster-compare: the build failed" >&2
  exit 1
fi

work=${1:-$(mktemp -d)}
mkdir -p "$work"
"$py" "$root/scripts/raster-page.py" "$work/page.pdf" 1
"$py" "$root/scripts/raster-page.py" "$work/pages20.pdf" 20

"$build/tools/nxpdf-page-pictures" "$work/page.pdf" "$work/engine" >"$work/pictures.txt"
pdftoppm -r 144 -aa no -aaVector no -png -singlefile "$work/page.pdf" "$work/reference"

match=0
"$py" - "$work/pictures.txt" "$work/reference.png" "$work/engine-over-white.png" <<'PY' || match=1
import sys
from PIL import Image

listing, reference_path, out_path = sys.argv[1:4]
lines = open(listing).read().split("\n")
_, width, height, _, shapes = lines[0].split()
scale = 2.0
canvas = Image.new("RGBA", (round(float(width) * scale), round(float(height) * scale)), (255, 255, 255, 255))
pictures = [line.split() for line in lines[1:] if line]
if int(shapes) != 0 or len(pictures) != 1:
    print(f"raster-compare: expected one page picture and no shapes, got {len(pictures)} pictures and {shapes} shapes")
for name, left, top, w, h in pictures:
    picture = Image.open(name).convert("RGBA")
    size = (round(float(w) * scale), round(float(h) * scale))
    if picture.size != size:
        picture = picture.resize(size, Image.NEAREST)
    layer = Image.new("RGBA", canvas.size, (0, 0, 0, 0))
    layer.paste(picture, (round(float(left) * scale), round(float(top) * scale)))
    canvas = Image.alpha_composite(canvas, layer)
canvas = canvas.convert("RGB")
canvas.save(out_path)
reference = Image.open(reference_path).convert("RGB")
if reference.size != canvas.size:
    print(f"raster-compare: sizes differ, engine {canvas.size}, pdftoppm {reference.size}")
    sys.exit(1)
a = canvas.tobytes()
b = reference.tobytes()
close = sum(1 for k in range(0, len(a), 3)
            if abs(a[k] - b[k]) <= 16 and abs(a[k + 1] - b[k + 1]) <= 16 and abs(a[k + 2] - b[k + 2]) <= 16)
total = len(a) // 3
share = 100.0 * close / total
print(f"pixels within 16 levels of pdftoppm: {close} of {total} ({share:.2f} %)")
sys.exit(0 if share >= 97.0 else 1)
PY

# Each side runs three times, alternating, and keeps its fastest run: the
# machine is shared, and the fastest run is the one least disturbed.
seconds() { /usr/bin/time -f "%e" "$@" 2>&1 >/dev/null | tail -1; }
engine=
reference=
for _ in 1 2 3; do
  engine="$engine $(seconds "$build/tools/nxpdf-convert" --threads 1 "$work/pages20.pdf" "$work/pages20.docx")"
  reference="$reference $(seconds pdftoppm -r 144 -aa no -aaVector no -png "$work/pages20.pdf" "$work/pages20")"
done
echo "20 pages, three runs each: nxpdf-convert --threads 1:${engine} s; pdftoppm -r 144 -aa no -aaVector no -png:${reference} s"
"$py" - "$engine" "$reference" <<'PY' || match=1
import sys
e, r = (min(float(t) for t in arg.split()) for arg in sys.argv[1:3])
print(f"fastest: {e:.2f} s against {r:.2f} s, ratio {e / r:.2f}")
sys.exit(0 if e <= 2 * r else 1)
PY
exit "$match"
