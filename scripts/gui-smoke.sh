#!/usr/bin/env bash
# Shows a skin in a real window under Xvfb with nxdesk-skin-view, takes a
# screenshot of the window and checks that it equals the headless image
# of the same skin pixel for pixel; then clicks a button for real and
# checks that its notification is printed.
#
#   scripts/gui-smoke.sh VIEWER SKIN [BUTTON]
#
# GUI_SMOKE_DPI=N shows the window at N DPI (NXDESK_DPI) and renders the
# headless image at the same DPI. Exits 77 (skipped) when xvfb-run,
# ImageMagick or xdotool is missing.
set -euo pipefail

viewer=${1:?viewer program}
skin=${2:?skin file}
button=${3:-start}

for tool in xvfb-run xdotool import compare python3; do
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
if [ "$ae" != 0 ]; then
  echo "gui-smoke: the window does not look as it does headless"
  exit 1
fi

# A real click on the button reaches the window's notifications.
read -r x y < <(python3 - "$work/ui.json" "$button" <<'PY'
import json, sys
dump = json.load(open(sys.argv[1]))
for w in dump["windows"]:
    for c in w["controls"]:
        if c["name"] == sys.argv[2] and c["visible"]:
            print(w["x"] + c["x"] + c["width"] // 2, w["y"] + c["y"] + c["height"] // 2)
            sys.exit(0)
sys.exit("no such button: " + sys.argv[2])
PY
)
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
