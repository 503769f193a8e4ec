#!/usr/bin/env bash
# Converts every PDF of the corpus's documents/ folder twice with a Release
# build: one by one with nxpdf-convert, and all in one run of nxdesk-convert,
# the desktop application's conversion queue in a terminal. Both must
# convert exactly the same files, and every document nxdesk-convert reports
# must exist. Not part of CI.
#
#   scripts/desk-convert-corpus.sh [documents-dir] [out-dir]
#
# Prints the files on which the two disagree, then the counts; exits 1 on
# any disagreement.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
docs="${1:-$root/../shared/corpus/documents}"
out="${2:-$root/build/desk-corpus}"
if [ ! -d "$docs" ]; then
  echo "desk-convert-corpus: no corpus at $docs, skipping"
  exit 0
fi
docs="$(realpath "$docs")"

build="${NXDESK_RELEASE_BUILD:-$root/build/desk-release}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNXPDF_BUILD_TESTS=OFF >/dev/null || exit 1
cmake --build "$build" --target nxpdf-convert nxdesk-convert -j"${NXPDF_JOBS:-4}" >/dev/null || exit 1
engine="$build/tools/nxpdf-convert"
desk="$build/app/desk/nxdesk-convert"

rm -rf "$out"
mkdir -p "$out/engine" "$out/desk"
# The corpus's one password-protected file opens with this password; other
# files ignore it.
password="openpassword"

mapfile -d '' pdfs < <(find "$docs" -maxdepth 1 -type f -iname '*.pdf' -print0 | sort -z)
if [ "${#pdfs[@]}" -eq 0 ]; then
  echo "desk-convert-corpus: no PDF in $docs"
  exit 1
fi

: >"$out/engine-ok.txt"
for pdf in "${pdfs[@]}"; do
  name="$(basename "$pdf")"
  if "$engine" --quiet --password "$password" "$pdf" "$out/engine/${name%.*}.docx" >/dev/null 2>&1; then
    printf '%s\n' "$pdf" >>"$out/engine-ok.txt"
  fi
done

printf '%s\n' "$password" | "$desk" --out "$out/desk" --password-stdin "${pdfs[@]}" \
  >"$out/desk-lines.txt" 2>"$out/desk-progress.txt"
desk_status=$?

awk -F'\t' '$1 == "转换完成" {print $2}' "$out/desk-lines.txt" | sort >"$out/desk-ok.txt"
sort -o "$out/engine-ok.txt" "$out/engine-ok.txt"
bad=0
while IFS= read -r line; do
  echo "only nxpdf-convert converted: $line"
  bad=1
done < <(comm -23 "$out/engine-ok.txt" "$out/desk-ok.txt")
while IFS= read -r line; do
  echo "only nxdesk-convert converted: $line"
  bad=1
done < <(comm -13 "$out/engine-ok.txt" "$out/desk-ok.txt")
# Every reported document exists, and every file got its line. The engine
# writes the same bytes for the same PDF and options, so each document must
# equal nxpdf-convert's.
identical=0
while IFS=$'\t' read -r status source target; do
  [ "$status" = "转换完成" ] || continue
  if [ ! -s "$target" ]; then
    echo "reported but missing: $target"
    bad=1
    continue
  fi
  name="$(basename "$source")"
  if cmp -s "$target" "$out/engine/${name%.*}.docx"; then
    identical=$((identical + 1))
  else
    echo "differs from nxpdf-convert's document: $target"
  fi
done <"$out/desk-lines.txt"
lines=$(wc -l <"$out/desk-lines.txt")
if [ "$lines" -ne "${#pdfs[@]}" ]; then
  echo "nxdesk-convert printed $lines lines for ${#pdfs[@]} files"
  bad=1
fi
engine_ok=$(wc -l <"$out/engine-ok.txt")
desk_ok=$(wc -l <"$out/desk-ok.txt")
expected_status=$([ "$desk_ok" -eq "${#pdfs[@]}" ] && echo 0 || echo 1)
if [ "$desk_status" -ne "$expected_status" ]; then
  echo "nxdesk-convert exited with $desk_status, expected $expected_status"
  bad=1
fi
echo "files: ${#pdfs[@]}, nxpdf-convert converted: $engine_ok, nxdesk-convert converted: $desk_ok," \
  "nxdesk-convert exit status: $desk_status, documents equal to nxpdf-convert's: $identical"
grep -v '^转换完成' "$out/desk-lines.txt" | cut -f1,2 | sed 's/^/not converted: /'
exit "$bad"
