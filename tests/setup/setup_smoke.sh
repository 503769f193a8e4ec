#!/usr/bin/env bash
# The setup programs end to end under a temporary root: install, update in
# place, another folder refused, a silent uninstall that keeps a user's file
# and its folder and nothing else, a new install accepted, and a running
# nxdesk that stops both programs.
#   setup_smoke.sh NXPDF_SETUP
set -euo pipefail
setup=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export NXPDF_SETUP_ROOT=$root
app=$root/opt/NXPdf
fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits (bounded) until no uninstaller work folder is left.
wait_stage_two() {
  for _ in $(seq 600); do
    ls -d "$root"/tmp/NXPdfUninstall-* >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the uninstaller's second stage did not finish"
}

"$setup" install || fail "first install"
[ -x "$app/nxdesk" ] && [ -x "$app/nxuninstall" ] || fail "programs not installed with their modes"
grep -q '^Exec="'"$app"'/nxdesk"$' "$root/desktop/Folvane.desktop" || fail "desktop shortcut"
[ -f "$root/applications/Folvane/Folvane.desktop" ] || fail "programs shortcut"
grep -q '"InstallLocation"' "$root/registry/HKLM.json" || fail "uninstall entry"
[ -z "$(ls "$root/tmp")" ] || fail "the installer left its work folder"

"$setup" install "$app/" || fail "update in place"
if "$setup" install "$root/opt/Other" 2>"$root/err"; then fail "another folder accepted"; fi
grep -q "已安装本软件，请在原目录更新。" "$root/err" || fail "refusal text: $(cat "$root/err")"
[ ! -e "$root/opt/Other" ] || fail "the refused folder was made"

# A running nxdesk from the install folder stops both programs.
cp /bin/sleep "$app/nxdesk"
(exec -a nxdesk "$app/nxdesk" 30) &
running=$!
sleep 0.3
if "$setup" install 2>"$root/err"; then fail "installed over a running nxdesk"; fi
grep -q "请先关闭 Folvane，再继续安装。" "$root/err" || fail "running text: $(cat "$root/err")"
"$app/nxuninstall" -silence || fail "first stage"
wait_stage_two
[ -f "$app/skin/main/skin.xml" ] && [ -f "$app/folvane.marker" ] || fail "removed while nxdesk ran"
kill "$running"; wait "$running" 2>/dev/null || true
"$setup" install || fail "repair after nxdesk ended"

# A silent uninstall keeps a user's file and its folder, and nothing else.
echo "my notes" >"$app/skin/main/mine.txt"
"$app/nxuninstall" -silence || fail "first stage"
wait_stage_two
[ "$(cat "$app/skin/main/mine.txt")" = "my notes" ] || fail "the user's file"
left=$(cd "$root/opt" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./NXPdf ./NXPdf/skin ./NXPdf/skin/main ./NXPdf/skin/main/mine.txt " ] || fail "left behind: $left"
[ ! -e "$root/desktop/Folvane.desktop" ] && [ ! -e "$root/applications/Folvane" ] || fail "shortcuts stayed"
if grep -q '"InstallLocation"' "$root/registry/HKLM.json"; then fail "the uninstall entry stayed"; fi

"$setup" install "$root/opt/Other" || fail "a new install elsewhere"
"$setup" unzip /dev/null "$root/x" && fail "unzip of a non-archive"
echo "setup smoke: all steps passed"
