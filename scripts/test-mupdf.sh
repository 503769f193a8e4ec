#!/usr/bin/env bash
# The PDF tools with MuPDF as their page painter (the NXPDF_TOOLS_MUPDF
# build option, AGPL-3.0-or-later), outside CI: installs the packages it
# needs beyond the base ones, configures a build folder of its own with the
# option on (sanitizers as scripts/test.sh has them), builds the tools'
# tests and the nxpdf-tools harness, runs the tools' tests (sessions then
# paint with MuPDF; its own tests join them), and paints page 1 of each PDF
# of a folder as a 224 x 280 thumbnail with forms beside pdftoppm at the
# same size, printing per page and on average the share of pixels whose
# channels lie within 32 levels of pdftoppm's, then the thumbnails' times.
#
#   scripts/test-mupdf.sh [BUILD_DIR [FOLDER]]
#
# BUILD_DIR defaults to build/mupdf, FOLDER to ../shared/corpus/documents.
# Exit 0 when the tests pass and every page painted, 1 otherwise.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/mupdf}
folder=${2:-$root/../shared/corpus/documents}

# libmupdf-dev is a static library: what it links comes with it.
packages=(libmupdf-dev libmujs-dev libgumbo-dev libjbig2dec0-dev libopenjp2-7-dev libharfbuzz-dev
          libjpeg-dev zlib1g-dev qpdf poppler-utils)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "test-mupdf: as root: apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNXPDF_SANITIZE=ON -DNXPDF_WERROR=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-Og -g1" -DNXPDF_TOOLS_MUPDF=ON
cmake --build "$build" -j 6 --target app_tools_tests nxpdf-tools
status=0
ctest --test-dir "$build/tests/app/tools" -j 6 --output-on-failure || status=1

tools=$build/tools/nxpdf-tools
[[ -x $tools ]] || tools=$(find "$build" -name nxpdf-tools -type f -perm -u+x | head -1)
work=$(mktemp -d "${TMPDIR:-/tmp}/test-mupdf.XXXXXX")
trap 'rm -rf "$work"' EXIT
: >"$work/results.tsv"
for pdf in "$folder"/*.pdf; do
  name=$(basename "$pdf" .pdf)
  if ! "$tools" render "$pdf" 1 "$work/$name.png" 224 280 >/dev/null 2>"$work/$name.err"; then
    echo "$name: not painted: $(head -c 200 "$work/$name.err")"
    status=1
    continue
  fi
  printf '%s\t%s\n' "$name" "$pdf" >>"$work/results.tsv"
done

python3 - "$work" <<'EOF'
import os, struct, subprocess, sys, zlib

work = sys.argv[1]

def read_png(path):
    """Any non-interlaced PNG of 8 bits or fewer a sample (nxpdf-tools writes
    the smallest form that holds the picture: a palette, grey or RGB)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat, palette = 8, b"", b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth <= 8 and interlace == 0, path
            samples = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    step = max(1, samples * depth // 8)
    row_bytes = (width * samples * depth + 7) // 8
    out, previous = bytearray(), bytearray(row_bytes)
    for y in range(height):
        kind = raw[y * (row_bytes + 1)]
        row = bytearray(raw[y * (row_bytes + 1) + 1:(y + 1) * (row_bytes + 1)])
        for i in range(row_bytes):
            a = row[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1: row[i] = (row[i] + a) & 255
            elif kind == 2: row[i] = (row[i] + b) & 255
            elif kind == 3: row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = row
        if depth < 8:
            per = 8 // depth
            values = [(row[x // per] >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1) for x in range(width)]
        else:
            values = list(row)
        for x in range(width):
            if colour == 3:
                out += palette[values[x] * 3:values[x] * 3 + 3]
            elif colour in (0, 4):
                v = values[x * samples] * 255 // ((1 << depth) - 1)
                out += bytes((v, v, v))
            else:
                out += bytes(values[x * samples:x * samples + 3])
    return width, height, bytes(out)

def read_ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace(): at += 1
        start = at
        while not data[at:at + 1].isspace(): at += 1
        fields.append(data[start:at])
    return int(fields[1]), int(fields[2]), data[at + 1:]

shares = []
for line in open(os.path.join(work, "results.tsv")):
    name, pdf = line.rstrip("\n").split("\t")
    w, h, ours = read_png(os.path.join(work, name + ".png"))
    ref = os.path.join(work, name + "-ref")
    # pdftoppm scales before a page's /Rotate of 90 or 270: such a page is
    # asked for again with the sides swapped.
    for sx, sy in ((w, h), (h, w)):
        subprocess.run(["pdftoppm", "-cropbox", "-f", "1", "-l", "1", "-singlefile", "-scale-to-x", str(sx),
                        "-scale-to-y", str(sy), pdf, ref], check=True, stderr=subprocess.DEVNULL)
        rw, rh, theirs = read_ppm(ref + ".ppm")
        if (rw, rh) == (w, h): break
    if (rw, rh) != (w, h):
        print(f"{name}: sizes differ, {w}x{h} and {rw}x{rh}")
        continue
    close = sum(1 for k in range(0, len(ours), 3)
                if all(abs(ours[k + c] - theirs[k + c]) <= 32 for c in range(3)))
    share = close / (w * h)
    shares.append((share, name))
    print(f"{name}\t{w}x{h}\t{share:.4f}")
if not shares:
    sys.exit("test-mupdf: no page was compared")
print(f"pages {len(shares)}; pixels within 32 levels of pdftoppm: mean {sum(s for s, _ in shares) / len(shares):.4f}, "
      f"lowest {min(shares)[0]:.4f} ({min(shares)[1]})")
EOF
# Times of 224 x 280 thumbnails with forms, every page of the folder (a
# sanitizer build: for the record, not a bar).
"$tools" thumbnails "$folder"/*.pdf 2>/dev/null | tail -1 || status=1
exit $status
