#!/bin/bash
# The tools page played as a user plays it, through nxdesk-replay: merging
# two PDFs and a picture with a page moved and one deleted, extracting
# pages, deleting pages, and the status lines of a damaged PDF, a cancelled
# password and a missing consent. Each output's pages are checked against
# the source pages with pdftotext, and the sources must stay unchanged.
#
#   scripts/tools-page-replay.sh NXDESK_REPLAY [--corpus DIR] [--shot FILE.png]
#
# Without --corpus the PDFs are written here at run time; with it the two
# largest-but-small PDFs of DIR are used. Exit 77 when qpdf, pdftotext or
# python3 is missing.
set -euo pipefail

replay=$(realpath "$1")
shift
corpus=""
shot=""
while [ $# -gt 0 ]; do
  case $1 in
    --corpus) corpus=$2; shift 2 ;;
    --shot) shot=$(realpath -m "$2"); shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
for tool in qpdf pdftotext python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
in=$work/in
mkdir -p "$in"
cd "$work"

# PDFs whose page i shows "NAME page i", a 3 x 2 PNG, a damaged file.
python3 - "$in" <<'PY'
import struct, sys, zlib
folder = sys.argv[1]

def pdf(name, title, pages):
    objs = ["<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % (4 + 2 * i) for i in range(pages)), pages),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    for i in range(pages):
        text = "BT /F1 24 Tf 40 700 Td (%s page %d) Tj ET" % (title, i + 1)
        objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (5 + 2 * i))
        objs.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text))
    out = b"%PDF-1.7\n"
    offsets = []
    for n, body in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (n, body.encode())
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    open("%s/%s" % (folder, name), "wb").write(out)

def png(name):
    rows = b"".join(b"\0" + bytes([200, 30, 30] * 3) for _ in range(2))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 3, 2, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    open("%s/%s" % (folder, name), "wb").write(data)

pdf("alpha.pdf", "Alpha", 3)
pdf("beta.pdf", "Beta", 2)
pdf("four.pdf", "Four", 4)
png("photo.png")
open(folder + "/damaged.pdf", "wb").write(b"%PDF-1.4\nnothing that a reader could use\n")
PY
if [ -n "$corpus" ]; then
  # Two corpus documents of a few pages take the places of alpha and beta.
  mapfile -t picked < <(for f in "$corpus"/*.pdf; do
      n=$(qpdf --show-npages "$f" 2>/dev/null || echo 0)
      [ "$n" -ge 2 ] && [ "$n" -le 12 ] && echo "$n $f"
    done | sort -n | tail -2 | cut -d' ' -f2-)
  [ ${#picked[@]} -eq 2 ] || { echo "the corpus has no two PDFs of 2 to 12 pages"; exit 1; }
  cp "${picked[0]}" "$in/alpha.pdf"
  cp "${picked[1]}" "$in/beta.pdf"
fi
qpdf --encrypt secret secret-owner 256 -- "$in/alpha.pdf" "$in/locked.pdf"
(cd "$in" && sha256sum alpha.pdf beta.pdf four.pdf photo.png damaged.pdf locked.pdf) > sums

pages() { qpdf --show-npages "$1"; }
page_text() { pdftotext -f "$2" -l "$2" "$1" - 2>/dev/null | tr -s ' \n\f' ' ' | sed 's/^ //; s/ $//'; }
na=$(pages "$in/alpha.pdf")
nb=$(pages "$in/beta.pdf")
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Plays a script; its output goes to NAME.out and is shown.
play() {
  local name=$1
  "$replay" "$name.script" > "$name.out" 2>"$name.err" || fail "$name: nxdesk-replay exited $?"
  sed "s/^/  $name| /" "$name.out"
}
expect() {  # NAME LINE: the output holds that exact line
  grep -Fxq -- "$2" "$1.out" || fail "$1: no line \"$2\""
}
# OUT then SOURCE:PAGE ... (PAGE from 1; "-" for a page without text):
# each page of OUT must read as the source page.
check_pages() {
  local out=$1
  shift
  [ "$(pages "$out")" -eq $# ] || { fail "$out has $(pages "$out") pages, not $#"; return; }
  local i=1
  for ref in "$@"; do
    local want=""
    [ "$ref" != "-" ] && want=$(page_text "$in/${ref%:*}" "${ref#*:}")
    [ "$(page_text "$out" $i)" = "$want" ] || fail "$out page $i does not read as $ref"
    i=$((i + 1))
  done
}

# Merge: keys follow the loads: alpha 1..na, beta na+1..na+nb, the photo last.
cat > merge.script <<S
select tab_merge
drop $in/alpha.pdf $in/beta.pdf $in/photo.png
wait
print tools_delete_count
grid page_move $((na + nb)) 0
grid page_delete 2
wait
print tools_delete_count
click tools_start
wait
print tools_status
print tools_folder
S
play merge
expect merge "tools_delete_count: 共 $((na + nb + 1)) 页 · 3 个文件"
expect merge "tools_delete_count: 共 $((na + nb)) 页 · 3 个文件"
expect merge "box: 合并完成，文件已保存。"
expect merge "tools_status: 处理完成，已保存 1 个 PDF。"
expect merge "tools_folder: $in/合并.pdf"
order=("beta.pdf:$nb" "alpha.pdf:1")
for ((p = 3; p <= na; p++)); do order+=("alpha.pdf:$p"); done
for ((p = 1; p < nb; p++)); do order+=("beta.pdf:$p"); done
order+=("-")
check_pages "$in/合并.pdf" "${order[@]}"

# Extract pages 3 and 1 of alpha (saved in page order), delete page 2 of four.
cat > extract.script <<S
select tab_extract
drop $in/alpha.pdf
wait
grid page_toggle 2
grid page_toggle 0
print tools_delete_count
click tools_start
wait
print tools_status
S
play extract
expect extract "tools_delete_count: 已选 2 / $na 页"
expect extract "box: 提取完成，文件已保存。"
expect extract "tools_status: 处理完成，已保存 1 个 PDF。"
check_pages "$in/alpha_提取.pdf" alpha.pdf:1 alpha.pdf:3

cat > delete.script <<S
select tab_delete
drop $in/four.pdf
wait
grid page_delete 1
grid page_delete 3
key ctrl+z
print tools_delete_count
click tools_start
wait
print tools_status
S
play delete
expect delete "tools_delete_count: 剩余 3 页 · 已删除 1 页"
expect delete "box: 页面删除完成，新文件已保存。"
expect delete "tools_status: 处理完成，已保存 1 个 PDF。"
check_pages "$in/four_删除后.pdf" four.pdf:1 four.pdf:3 four.pdf:4

# A damaged PDF, a cancelled password, a missing consent.
cat > refusals.script <<S
select tab_merge
drop $in/damaged.pdf
wait
print tools_status
password cancel
drop $in/locked.pdf
wait
print tools_status
password secret
drop $in/locked.pdf
wait
click tools_start
print tools_status
S
play refusals
expect refusals "tools_status: damaged.pdf：PDF 格式无效、已损坏或页面无法处理。"
expect refusals "tools_status: 已取消打开加密文件。"
expect refusals "tools_status: 无法完成操作：输出将不带密码。请先勾选“允许另存为无密码文件”。"

if [ -n "$shot" ]; then
  cat > shot.script <<S
select tab_delete
drop $in/four.pdf
wait
grid page_delete 2
click tools_start
wait
shot $shot
print tools_delete_count
print tools_status
S
  play shot
  expect shot "tools_status: 处理完成，已保存 1 个 PDF。"
fi

(cd "$in" && sha256sum -c --quiet "$work/sums") || fail "a source file changed"
[ -z "$(ls "$in" | grep -v -E '^(alpha|beta|four|photo|damaged|locked)\.(pdf|png)$|^合并\.pdf$|^alpha_提取\.pdf$|^four_删除后(\(1\))?\.pdf$')" ] ||
  fail "unexpected files: $(ls "$in")"
if [ $failed -ne 0 ]; then
  for f in *.err; do [ -s "$f" ] && { echo "== $f"; tail -5 "$f"; }; done
  exit 1
fi
echo "tools page replay: all runs as expected"
