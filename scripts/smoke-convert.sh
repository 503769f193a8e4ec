#!/usr/bin/env bash
# Converts every PDF of ../shared/corpus (when present) with a converter
# built with AddressSanitizer and UndefinedBehaviorSanitizer, and counts the
# files converted, the failures by status and the crashes or hangs (which
# must be 0). Each file gets 120 seconds. Files that end with an internal
# error (status 8) are named. Not part of CI.
#
#   scripts/smoke-convert.sh [--flow-mode keep|reflow] [corpus-dir]
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
flow_mode=keep
if [ "${1:-}" = "--flow-mode" ]; then
  flow_mode="${2:?--flow-mode needs keep or reflow}"
  shift 2
fi
corpus="${1:-$root/../shared/corpus}"
if [ ! -d "$corpus" ]; then
  echo "smoke-convert: no corpus at $corpus, skipping"
  exit 0
fi
# NXPDF_SMOKE_CONVERTER names a sanitizer build of nxpdf-convert already made.
converter="${NXPDF_SMOKE_CONVERTER:-}"
if [ -z "$converter" ]; then
  build="$root/build/smoke"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNXPDF_SANITIZE=ON \
    -DNXPDF_BUILD_TESTS=OFF >/dev/null || exit 1
  cmake --build "$build" --target nxpdf-convert -j"${NXPDF_JOBS:-4}" >/dev/null || exit 1
  converter="$build/tools/nxpdf-convert"
fi
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
password="openpassword"

declare -A by_status=()
files=0 converted=0 crashed=0
while IFS= read -r -d '' pdf; do
  files=$((files + 1))
  status=0
  timeout 120 "$converter" --quiet --flow-mode "$flow_mode" --password "$password" "$pdf" "$out/out.docx" \
    >"$out/log" 2>&1 || status=$?
  # The converter's own statuses are small; a sanitizer report, a signal or
  # the timeout is a crash.
  if [ "$status" -ge 64 ] || grep -q "Sanitizer\|runtime error" "$out/log"; then
    crashed=$((crashed + 1))
    echo "CRASH ($status): $pdf"
    head -n 20 "$out/log"
  elif [ "$status" -eq 0 ]; then
    converted=$((converted + 1))
  else
    by_status[$status]=$(( ${by_status[$status]:-0} + 1 ))
    [ "$status" -eq 8 ] && echo "INTERNAL ERROR: $pdf: $(head -n 1 "$out/log")"
  fi
done < <(find "$corpus" -name '*.pdf' -print0 | sort -z)
echo "flow mode $flow_mode: files $files, converted $converted, crashed or hung $crashed"
for status in "${!by_status[@]}"; do echo "failed with status $status: ${by_status[$status]}"; done
