#!/bin/sh
# Opens every PDF of the sample corpus with nxpdf-tools (best an
# AddressSanitizer build) and extracts page 1 of each readable one: every
# file must open or fail with an engine code and message, nothing may crash
# or hang, and every extracted page must pass qpdf --check. Not part of CI.
#
#   scripts/tools-corpus.sh [path/to/nxpdf-tools] [corpus folder]
#
# Prints one line per file that did not export (status and message) and
# the counts; exits 1 when anything crashed, hung or wrote a file qpdf
# refuses.
set -u

tools=${1:-build/tools/tools/nxpdf-tools}
corpus=${2:-../shared/corpus}
[ -d "$corpus" ] || { echo "tools-corpus: no corpus at $corpus; skipped"; exit 0; }
command -v qpdf >/dev/null 2>&1 || { echo "tools-corpus: qpdf is not installed; skipped"; exit 0; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tools-corpus.XXXXXX")
trap 'rm -rf "$work"' EXIT

inherited=0 total=0 exported=0 refused=0 failed=0 crashed=0 hung=0 bad_output=0
list=$work/files
find "$corpus" -type f -name '*.pdf' | sort >"$list"
while IFS= read -r file; do
  total=$((total + 1))
  out=$work/out-$total.pdf
  status=0
  timeout 120 "$tools" --allow-encrypted --allow-unsigned extract "$file" 1 "$out" \
    >/dev/null 2>"$work/err" </dev/null || status=$?
  message=$(grep -v '^nxpdf-tools: warning:' "$work/err" | head -n 1)
  if [ "$status" -eq 124 ]; then
    hung=$((hung + 1))
    echo "HANG  $file"
  elif grep -q 'Sanitizer' "$work/err" || [ "$status" -ge 128 ] || [ "$status" -eq 1 ]; then
    crashed=$((crashed + 1))
    echo "CRASH $file ($status)"
    grep -m 3 -E 'ERROR|SUMMARY|runtime error' "$work/err"
  elif [ "$status" -eq 0 ]; then
    exported=$((exported + 1))
    qstatus=0
    qpdf --check "$out" >/dev/null 2>&1 || qstatus=$?
    # 3: warnings only, which qpdf --check also reports for sound files
    if [ "$qstatus" -ne 0 ] && [ "$qstatus" -ne 3 ]; then
      # Damage the page brings along (a content stream that does not
      # decode) fails qpdf's own extraction of that page the same way.
      rstatus=0
      qpdf --empty --pages "$file" 1 -- "$work/ref.pdf" >/dev/null 2>&1 || true
      qpdf --check "$work/ref.pdf" >/dev/null 2>&1 || rstatus=$?
      if [ "$rstatus" -ne 0 ] && [ "$rstatus" -ne 3 ]; then
        inherited=$((inherited + 1))
        echo "INHERITED $file: qpdf --check $qstatus, as for qpdf's own extraction"
      else
        bad_output=$((bad_output + 1))
        echo "BAD   $file: qpdf --check $qstatus"
      fi
      rm -f "$work/ref.pdf"
    fi
    [ "$(qpdf --show-npages "$out" 2>/dev/null)" = 1 ] || { bad_output=$((bad_output + 1)); echo "PAGES $file"; }
    rm -f "$out"
  elif [ "$status" -eq 18 ]; then
    refused=$((refused + 1))
    echo "REFUSED $status $file: $message"
  else
    failed=$((failed + 1))
    echo "FAILED $status $file: $message"
  fi
done <"$list"
echo "tools-corpus: $total files: $exported exported page 1, $refused refused by the plan check," \
  "$failed failed to open or export, $crashed crashed, $hung hung, $bad_output outputs refused by qpdf" \
  "($inherited more carry damage of their source page that qpdf's own extraction has too)"
[ "$crashed" -eq 0 ] && [ "$hung" -eq 0 ] && [ "$bad_output" -eq 0 ]
