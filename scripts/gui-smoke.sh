#!/usr/bin/env bash
# Shows a skin in a real window under Xvfb with nxdesk-skin-view, takes a
# screenshot of the window and checks that it equals the headless image
# of the same skin pixel for pixel; then clicks a button for real and
# checks that its notification is printed.
#
#   scripts/gui-smoke.sh VIEWER SKIN [BUTTON]
#
# GUI_SMOKE_DPI=N shows the window at N DPI (NXDESK_DPI) and renders the
# headless image at the same DPI.
#
#   scripts/gui-smoke.sh --desk NXDESK
#
# starts the desktop application on a one-page PDF written here, checks
# that the window shows the file's row, clicks "start" for real and waits
# for a green "转换完成" and the Word document beside the PDF, then closes
# the window and expects the program to exit 0. GUI_SMOKE_KEEP=DIR keeps
# its screenshots and UI dumps there.
#
# Exits 77 (skipped) when xvfb-run, ImageMagick or xdotool is missing.
set -euo pipefail

mode=skin
if [ "${1:-}" = --desk ]; then
  mode=desk
  desk=${2:?desktop program}
else
  viewer=${1:?viewer program}
  skin=${2:?skin file}
  button=${3:-start}
fi

for tool in xvfb-run xdotool import compare convert python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "gui-smoke: $tool not found, skipped"
    exit 77
  fi
done

if [ -z "${GUI_SMOKE_INNER:-}" ]; then
  # A black root: outside a window's round corners the screenshot shows it,
  # and the headless image has transparent pixels there (black without alpha).
  exec env GUI_SMOKE_INNER=1 xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96 -br -nolisten tcp" "$0" "$@"
fi

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Reads the UI dump: "control NAME" prints the screen centre, window
# offset, rectangle and enabled state of the shown control NAME; "text
# TEXT" the same for the shown control with that text; "status" the name
# and text of the first row's status. Exits 1 when there is no such control.
dump_query() {
  python3 - "$work/ui.json" "$@" <<'PY'
import json, sys
path, what = sys.argv[1], sys.argv[2]
try:
    dump = json.load(open(path, encoding="utf-8"))
except (OSError, ValueError):
    sys.exit(1)
for w in dump["windows"]:
    for c in w["controls"]:
        if not c["visible"]:
            continue
        if what == "status":
            if c["name"].startswith("status_"):
                print(c["name"], c["text"])
                sys.exit(0)
            continue
        if (what == "control" and c["name"] == sys.argv[3]) or (what == "text" and c["text"] == sys.argv[3]):
            print(w["x"] + c["x"] + c["width"] // 2, w["y"] + c["y"] + c["height"] // 2,
                  w["x"], w["y"], c["x"], c["y"], c["width"], c["height"], int(c["enabled"]), c["name"])
            sys.exit(0)
sys.exit(1)
PY
}

# The colours of a window-pixel rectangle of a screenshot, one "R G B" a line.
pixels() {
  convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -depth 8 txt:- |
    sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p'
}

keep() {
  if [ -n "${GUI_SMOKE_KEEP:-}" ]; then mkdir -p "$GUI_SMOKE_KEEP" && cp "$@" "$GUI_SMOKE_KEEP/"; fi
}

if [ "$mode" = desk ]; then
  # A one-page PDF with a line of text, its cross-reference table counted
  # here; a space in its name as users' files have.
  mkdir -p "$work/in" "$work/config" "$work/cache" "$work/data"
  pdf="$work/in/smoke report.pdf"
  python3 - "$pdf" <<'PY'
import sys
text = b"BT /F1 24 Tf 72 720 Td (Smoke test page) Tj ET"
objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
    b" /Resources << /Font << /F1 5 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n" % len(text) + text + b"\nendstream",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
]
out = bytearray(b"%PDF-1.4\n")
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
for offset in offsets:
    out += b"%010d 00000 n \n" % offset
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
  docx="$work/in/smoke report.docx"

  xdotool mousemove 0 0
  # Settings and caches of this run stay in its folder.
  XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" \
    NXDESK_UI_DUMP="$work/ui.json" "$desk" "$pdf" >"$work/desk.log" 2>&1 &
  pid=$!

  # A sanitized build takes a while to start: up to a minute for the row.
  row=
  for _ in $(seq 600); do
    if row=$(dump_query text "$(basename "$pdf")"); then break; fi
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if [ -z "$row" ]; then
    echo "gui-smoke: no row for $(basename "$pdf") in the window"
    cat "$work/desk.log"
    exit 1
  fi
  wid=$(xdotool search --onlyvisible --name '^Folvane$' 2>/dev/null | head -n 1 || true)
  if [ -z "$wid" ]; then
    echo "gui-smoke: the main window is not on the screen"
    exit 1
  fi
  read -r _ _ _ _ rx ry rw rh _ rname <<<"$row"
  # The row's title, in the screenshot, is drawn text: more than a few
  # colours where the name stands.
  sleep 0.5
  import -window "$wid" "$work/desk-queued.png"
  colours=$(pixels "$work/desk-queued.png" "$rx" "$ry" "$rw" "$rh" | sort -u | wc -l)
  echo "gui-smoke: row $rname shows $(basename "$pdf") ($colours colours at ${rw}x${rh}+${rx}+${ry})"
  if [ "$colours" -lt 8 ]; then
    echo "gui-smoke: the row's name is not drawn"
    keep "$work/desk-queued.png" "$work/ui.json"
    exit 1
  fi

  # A real click on "start", placed by the dump, once the button is enabled.
  start=
  for _ in $(seq 100); do
    start=$(dump_query control start || true)
    if [ -n "$start" ] && [ "$(cut -d' ' -f9 <<<"$start")" = 1 ]; then break; fi
    sleep 0.1
  done
  read -r sx sy _ _ _ _ _ _ senabled _ <<<"$start"
  if [ "${senabled:-0}" != 1 ]; then
    echo "gui-smoke: start is not enabled"
    exit 1
  fi
  xdotool mousemove "$sx" "$sy"
  sleep 0.2
  xdotool click 1

  # A minute for the conversion of one page, sanitizers and all.
  status=
  for _ in $(seq 600); do
    read -r sname status < <(dump_query status || true) || true
    if [ "$status" = "转换完成" ] || [ "$status" = "转换失败" ]; then break; fi
    sleep 0.1
  done
  echo "gui-smoke: status after the click: $status"
  if [ "$status" != "转换完成" ]; then
    keep "$work/ui.json"
    cat "$work/desk.log"
    exit 1
  fi
  # The status is drawn in the skin's green for a finished file, #248A3D
  # on white: every inked pixel of its text lies between the two (the
  # amount of green read from the green channel predicts red and blue),
  # and the strokes' cores come near the full colour. The grey of a
  # waiting file and the red of a failed one lie off that line.
  read -r _ _ _ _ gx gy gw gh _ gname <<<"$(dump_query control "$sname")"
  sleep 0.3
  import -window "$wid" "$work/desk-done.png"
  read -r inked off darkest < <(pixels "$work/desk-done.png" "$gx" "$gy" "$gw" "$gh" |
    awk '{ a = (255 - $2) / (255 - 138); if (a < 0.5) next; n++; if (a > max) max = a
           dr = $1 - (255 - a * (255 - 36)); db = $3 - (255 - a * (255 - 61))
           if (dr * dr > 144 || db * db > 144) off++ }
         END { printf "%d %d %d\n", n, off + 0, max * 100 }')
  echo "gui-smoke: $gname: $inked inked pixels, $off off the green, darkest at $darkest %"
  keep "$work/desk-queued.png" "$work/desk-done.png" "$work/ui.json"
  if [ "$inked" -lt 20 ] || [ "$off" != 0 ] || [ "$darkest" -lt 75 ]; then
    echo "gui-smoke: the status is not drawn green"
    exit 1
  fi

  # The document beside the PDF holds the page's text.
  if ! python3 - "$docx" <<'PY'
import re, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    xml = z.read("word/document.xml").decode("utf-8")
text = "".join(re.findall(r"<w:t(?:\s[^>]*)?>([^<]*)</w:t>", xml))
sys.exit(0 if "Smoke test page" in text else "the document does not hold the page's text: " + text[:200])
PY
  then
    echo "gui-smoke: no Word document with the page's text at $docx"
    ls -l "$work/in"
    exit 1
  fi
  echo "gui-smoke: $(basename "$docx") written beside the PDF"

  # Nothing runs any more: the close button ends the program at once.
  read -r cx cy _ <<<"$(dump_query control closebtn)"
  xdotool mousemove "$cx" "$cy"
  sleep 0.2
  xdotool click 1
  for _ in $(seq 300); do
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "gui-smoke: the window did not close"
    exit 1
  fi
  rc=0
  wait "$pid" || rc=$?
  pid=
  if [ "$rc" != 0 ]; then
    echo "gui-smoke: nxdesk exited $rc"
    cat "$work/desk.log"
    exit 1
  fi
  echo "gui-smoke: nxdesk closed and exited 0"
  exit 0
fi

dpi=${GUI_SMOKE_DPI:-96}
"$viewer" "$skin" --png "$work/headless.png" --dpi "$dpi"

# The pointer starts in the middle of the screen, over the centred window:
# move it away so that nothing is drawn hot.
xdotool mousemove 0 0
NXDESK_DPI=$dpi NXDESK_UI_DUMP="$work/ui.json" "$viewer" "$skin" >"$work/notify.log" &
pid=$!

title=$(basename "$skin")
wid=
for _ in $(seq 100); do
  wid=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)
  if [ -n "$wid" ] && [ -s "$work/ui.json" ]; then break; fi
  sleep 0.1
done
if [ -z "$wid" ] || [ ! -s "$work/ui.json" ]; then
  echo "gui-smoke: the window did not show"
  exit 1
fi
# The screenshot must match exactly; a busy machine may show the window a
# moment before its first paint, so look again a few times.
ae=
for _ in 1 2 3 4 5; do
  sleep 0.5
  import -window "$wid" "$work/screen.png"
  # compare prints the count of differing pixels on stderr; it exits 1
  # when they differ, 2 on trouble.
  ae=$(compare -metric AE -alpha off "$work/screen.png" "$work/headless.png" "$work/diff.png" 2>&1 >/dev/null || true)
  if [ "$ae" = 0 ]; then break; fi
done
echo "gui-smoke: screenshot against headless image: $ae pixels differ"
keep "$work/screen.png" "$work/headless.png"
if [ "$ae" != 0 ]; then
  echo "gui-smoke: the window does not look as it does headless"
  exit 1
fi

# A real click on the button reaches the window's notifications.
if ! where=$(dump_query control "$button"); then
  echo "gui-smoke: no such button: $button"
  exit 1
fi
read -r x y _ <<<"$where"
xdotool mousemove "$x" "$y"
sleep 0.2
xdotool click 1
for _ in $(seq 50); do
  if grep -qx "click $button" "$work/notify.log"; then break; fi
  sleep 0.1
done
if ! grep -qx "click $button" "$work/notify.log"; then
  echo "gui-smoke: the click on $button was not reported"
  cat "$work/notify.log"
  exit 1
fi
echo "gui-smoke: click $button reported"
