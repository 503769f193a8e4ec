#!/usr/bin/env bash
# Converts every PDF of the shared corpus folders "documents" and "features"
# with --diagnostics and checks each report: it must decode as strict UTF-8,
# parse as JSON and hold one page entry per converted page. Prints the
# report's size and the conversion time per page for each file, and the
# time of the "documents" folder converted with and without diagnostics.
# Not run in CI: it needs the corpus, which stays outside the repository.
#
# Usage: scripts/diagnostics-sweep.sh [build folder] [corpus folder]
#   defaults: build/release and ../shared/corpus (beside the repository)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
corpus=${2:-$root/../shared/corpus}
tool=$build/tools/nxpdf-convert
[[ -x $tool ]] || { echo "diagnostics-sweep: $tool is not built" >&2; exit 2; }
command -v python3 >/dev/null || { echo "diagnostics-sweep: python3 is needed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/nxpdf-sweep.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

# Checks one report: prints its page entries, or fails with the reason.
cat >"$work/check.py" <<'EOF'
import json, sys
raw = open(sys.argv[1], 'rb').read()
try:
    text = raw.decode('utf-8', 'strict')
except UnicodeDecodeError as error:
    sys.exit('not UTF-8: %s' % error)
def constant(name):
    raise ValueError('not JSON: %s' % name)
try:
    report = json.loads(text, parse_constant=constant)
except ValueError as error:
    sys.exit('not JSON: %s' % error)
if report.get('schema_version') != 2:
    sys.exit('schema_version is not 2')
print(len(report['pages']))
EOF

failures=0
skipped=0
converted=0
declare -A with_time without_time

printf '%-44s %5s %12s %12s %10s %12s\n' file pages report_bytes bytes/page seconds ms/page
for folder in documents features; do
  for pdf in "$corpus/$folder"/*.pdf; do
    [[ -e $pdf ]] || continue
    name=$folder/$(basename "$pdf")
    start=$(now)
    if ! "$tool" --diagnostics "$work/report.json" "$pdf" "$work/out.docx" 2>"$work/log"; then
      # A file the engine cannot convert at all says nothing about the report.
      if ! "$tool" --quiet "$pdf" "$work/out.docx" 2>/dev/null; then
        echo "SKIP $name: does not convert without diagnostics either: $(tail -n 1 "$work/log")"
        skipped=$((skipped + 1))
        continue
      fi
      echo "FAIL $name: conversion failed only with diagnostics: $(tail -n 1 "$work/log")"
      failures=$((failures + 1))
      continue
    fi
    end=$(now)
    with_time[$name]=$(echo "$end - $start" | bc -l)
    pages=$(sed -n 's/.*: \([0-9]*\) of [0-9]* pages.*/\1/p' "$work/log" | tail -n 1)
    if [[ ! -s $work/report.json ]]; then
      echo "FAIL $name: no report ($(grep -m1 'diagnostics' "$work/log" || echo 'no warning'))"
      failures=$((failures + 1))
      continue
    fi
    if ! entries=$(python3 "$work/check.py" "$work/report.json" 2>&1); then
      echo "FAIL $name: $entries"
      failures=$((failures + 1))
      continue
    fi
    if [[ $entries != "$pages" ]]; then
      echo "FAIL $name: $entries page entries for $pages converted pages"
      failures=$((failures + 1))
      continue
    fi
    bytes=$(stat -c %s "$work/report.json")
    converted=$((converted + 1))
    printf '%-44s %5d %12d %12d %10.3f %12.1f\n' "$name" "$pages" "$bytes" $((bytes / pages)) \
      "${with_time[$name]}" "$(echo "${with_time[$name]} * 1000 / $pages" | bc -l)"
    rm -f "$work/report.json" "$work/out.docx"
  done
done

# The same documents without diagnostics, for the cost of the report.
total_with=0
total_without=0
for pdf in "$corpus/documents"/*.pdf; do
  name=documents/$(basename "$pdf")
  [[ -n ${with_time[$name]:-} ]] || continue
  start=$(now)
  "$tool" --quiet "$pdf" "$work/out.docx" 2>/dev/null || true
  end=$(now)
  without_time[$name]=$(echo "$end - $start" | bc -l)
  total_with=$(echo "$total_with + ${with_time[$name]}" | bc -l)
  total_without=$(echo "$total_without + ${without_time[$name]}" | bc -l)
done
printf 'documents: %.3f s with diagnostics, %.3f s without\n' "$total_with" "$total_without"
echo "$converted reports valid, $failures failures, $skipped files that do not convert"
[[ $failures -eq 0 ]]
