#!/usr/bin/env bash
# Opens a real password-protected PDF written by an office suite, when the
# shared corpus is present: the engine's decrypted page content must equal
# qpdf's, the exported functions must get past opening with the password,
# and a wrong password must give status 4. Skips (exit 0) without the file.
#   scripts/smoke-encrypted.sh [file.pdf [password]]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
file=${1:-$root/../shared/corpus/features/libreoffice-writer-password.pdf}
password=${2:-openpassword}
if [ ! -f "$file" ]; then
  echo "smoke-encrypted: $file is not present; skipped"
  exit 0
fi
"$root/scripts/install-deps.sh"

build="$root/build/smoke-encrypted"
log="$build/build.log"
mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNXPDF_SANITIZE=ON \
         -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" &&
       cmake --build "$build" -j 4 --target pdf_tests nxpdf-convert; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "smoke-encrypted: the build failed" >&2
  exit 1
fi

echo "== qpdf's view of the file"
qpdf --show-encryption "--password=$password" "$file" | head -4

echo "== decrypted page content against qpdf"
NXPDF_SMOKE_ENCRYPTED_FILE="$file" NXPDF_SMOKE_PASSWORD="$password" \
  "$build/tests/pdf_tests" --gtest_filter='EncryptedCorpusFile.*' --gtest_brief=1

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
"$build/tools/nxpdf-convert" --quiet --password "$password" "$file" "$out/out.docx" || status=$?
echo "== converting with the password: status $status"
# 3 malformed, 4 incorrect password, 9 decryption failed: the file did not open.
case $status in
  3|4|9) echo "smoke-encrypted: FAILED, the document did not open" >&2; exit 1 ;;
esac
status=0
"$build/tools/nxpdf-convert" --quiet --password "not-$password" "$file" "$out/out.docx" 2>/dev/null || status=$?
echo "== converting with a wrong password: status $status"
if [ "$status" -ne 4 ]; then
  echo "smoke-encrypted: FAILED, a wrong password must give status 4" >&2
  exit 1
fi
echo "smoke-encrypted: passed"
