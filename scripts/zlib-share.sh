#!/usr/bin/env bash
# How much of a conversion is zlib. Converts every PDF of a folder (default
# ../shared/corpus/documents) once, single-threaded, with the Release build
# of scripts/bench.sh and tools/zlib-time-shim.cpp preloaded, and prints per
# file and per page: the interpretation and everything after it (from
# --stage-times), the deflate of the package entries (which all fall after
# interpretation) and the PNG compression of pictures (compress2, done while
# the document is read). The last lines give the medians over the files and
# the number of files whose package deflate alone takes longer than their
# interpretation. Needs the corpus; not run in CI.
#   scripts/zlib-share.sh [corpus-dir] [nxpdf-convert options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus="${1:-$root/../shared/corpus/documents}"
shift || true
if [ ! -d "$corpus" ]; then
  echo "zlib-share: no corpus at $corpus; skipped"
  exit 0
fi
build="${NXPDF_BENCH_BUILD:-$root/build/bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNXPDF_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target nxpdf-convert -j "${NXPDF_JOBS:-2}" >/dev/null
shim="$build/zlib-time-shim.so"
g++ -std=c++20 -O2 -Wall -Wextra -shared -fPIC "$root/tools/zlib-time-shim.cpp" -o "$shim" -ldl

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for pdf in "$corpus"/*.pdf; do
  name=$(basename "$pdf")
  if line=$(LD_PRELOAD="$shim" "$build/tools/nxpdf-convert" --quiet --stage-times "$@" "$pdf" "$out/out.docx" 2>&1); then
    echo "$name $line" | tr '\n' ' ' >>"$out/times.txt"
    echo >>"$out/times.txt"
  fi
done

python3 - "$out/times.txt" <<'EOF'
import re, statistics, sys

rows = []
for line in open(sys.argv[1]):
    m = re.search(r"^(\S+) .*pages (\d+) interpret (\S+) after (\S+) .*zlib-times: deflate (\S+) compress2 (\S+)", line)
    if not m:
        continue
    name, pages = m.group(1), int(m.group(2))
    interpret, after, deflate, png = (float(m.group(i)) / pages for i in range(3, 7))
    rows.append((name, interpret, after, deflate, after - deflate, png))
print(f"{'file':36} {'interpret':>10} {'after':>10} {'deflate':>10} {'after-defl':>10} {'png':>10}   (s/page)")
for r in rows:
    print(f"{r[0]:36} " + " ".join(f"{v:10.5f}" for v in r[1:]))
if rows:
    med = lambda k: statistics.median(r[k] for r in rows)
    print(f"median over {len(rows)} files, s/page: interpret {med(1):.5f} after {med(2):.5f} "
          f"package deflate {med(3):.5f} after without deflate {med(4):.5f} png {med(5):.5f}")
    print(f"files whose package deflate alone exceeds their interpretation: "
          f"{sum(1 for r in rows if r[3] > r[1])} of {len(rows)}")
EOF
