#!/usr/bin/env bash
# Opens every PDF of ../shared/corpus (when present) with the engine's
# reader and compares its page count with qpdf's. Not part of CI.
#
#   scripts/smoke-open.sh [corpus-dir]
#
# Prints one line per file that does not simply agree, then the counts:
# files, pages, outline entries, files with metadata, agree, disagree,
# opened where qpdf failed, failed cleanly (by error code), and crashed or
# hung (must be 0). Every readable file is read whole: its page inputs, its
# outline and its document metadata. The reader is built with AddressSanitizer
# and UndefinedBehaviorSanitizer; each file gets 60 seconds.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
corpus="${1:-$root/../shared/corpus}"
if [ ! -d "$corpus" ]; then
  echo "smoke-open: no corpus at $corpus, skipping"
  exit 0
fi
command -v qpdf >/dev/null || { echo "smoke-open: qpdf is required (scripts/install-deps.sh)"; exit 1; }

# NXPDF_SMOKE_CHECKER names an nxpdf-open-check already built with the
# sanitizers (build/dev's, for instance) instead of building one here.
checker="${NXPDF_SMOKE_CHECKER:-}"
if [ -z "$checker" ]; then
  build="$root/build/smoke"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNXPDF_SANITIZE=ON \
    -DNXPDF_BUILD_TESTS=OFF >/dev/null || exit 1
  cmake --build "$build" --target nxpdf-open-check -j"${NXPDF_JOBS:-4}" >/dev/null || exit 1
  checker="$build/tools/nxpdf-open-check"
fi

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
# The corpus's one password-protected file opens with this password; other
# files ignore it.
password="openpassword"

check_one() {
  local file="$1" out="$2" checker="$3" password="$4"
  local key ours status theirs qstatus
  key="$(printf '%s' "$file" | md5sum | cut -c1-16)"
  ours="$(ASAN_OPTIONS=detect_leaks=1 timeout 60 "$checker" --password "$password" "$file" 2>"$out/$key.err")"
  status=$?
  theirs="$(qpdf --password="$password" --show-npages "$file" 2>/dev/null)"
  qstatus=$?
  if [ $qstatus -ne 0 ] && [ $qstatus -ne 3 ]; then theirs=""; fi
  printf '%s\t%s\t%s\t%s\n' "$file" "$status" "$ours" "$theirs" >"$out/$key.tsv"
}
export -f check_one

find "$corpus" -type f -iname '*.pdf' -print0 |
  xargs -0 -P "${NXPDF_JOBS:-4}" -I{} bash -c 'check_one "$1" "$2" "$3" "$4"' _ {} "$out" "$checker" "$password"

agree=0; disagree=0; qpdf_failed=0; crashed=0; total=0; pages=0; outlines=0; with_metadata=0
declare -A failed_by_code
while IFS=$'\t' read -r file status ours theirs; do
  total=$((total + 1))
  name="${file#"$corpus"/}"
  if [ "$status" -eq 0 ] && [[ "$ours" == pages\ * ]]; then
    read -r _ count _ outline_count _ metadata_fields <<<"$ours"
    pages=$((pages + count)); outlines=$((outlines + outline_count))
    [ "$metadata_fields" -gt 0 ] && with_metadata=$((with_metadata + 1))
    if [ -z "$theirs" ]; then
      qpdf_failed=$((qpdf_failed + 1)); echo "opened ($count pages), qpdf failed: $name"
    elif [ "$count" = "$theirs" ]; then
      agree=$((agree + 1))
    else
      disagree=$((disagree + 1)); echo "disagree: $name: ours $count, qpdf $theirs"
    fi
  elif [ "$status" -eq 1 ] && [[ "$ours" == error\ * ]]; then
    code="$(echo "$ours" | cut -d' ' -f2)"
    failed_by_code[$code]=$(( ${failed_by_code[$code]:-0} + 1 ))
    echo "failed (code $code${theirs:+, qpdf $theirs pages}): $name: ${ours#error $code }"
  else
    crashed=$((crashed + 1)); echo "CRASHED OR HUNG (status $status): $name"
  fi
done < <(cat "$out"/*.tsv | sort)

echo
echo "files: $total"
echo "pages read: $pages"
echo "outline entries read: $outlines"
echo "files with metadata read: $with_metadata"
echo "agree with qpdf: $agree"
echo "disagree with qpdf: $disagree"
echo "opened where qpdf failed: $qpdf_failed"
for code in "${!failed_by_code[@]}"; do echo "failed cleanly with code $code: ${failed_by_code[$code]}"; done
echo "crashed or hung: $crashed"
[ "$crashed" -eq 0 ]
