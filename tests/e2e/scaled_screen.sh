#!/usr/bin/env bash
# Starts the built program at scale factor 2 on a virtual 1280 x 900 screen
# (640 x 450 at that scale) and checks that its main window lies inside the
# screen: title bar and menu reachable. With xdotool at hand it also opens the
# batch window from the menu and checks that window too, and that the titles
# on the display are the captions exactly (nothing appended to them).
# Exit 77 (skip) without Xvfb tools.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

exe=${1:?usage: scaled_screen.sh <peelmark executable> <window library>}
library=${2:?usage: scaled_screen.sh <peelmark executable> <window library>}
skip_without Xvfb xwininfo

make_work_folder

stage_program "$exe" "$library" "$work"
export PEELMARK_SERVICE_HOST=127.0.0.1:9 QT_SCALE_FACTOR=2
unset QT_QPA_PLATFORM WAYLAND_DISPLAY QT_AUTO_SCREEN_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS

start_xvfb "$work"

# The description of the shown window titled exactly $1 (xwininfo -name
# would also take a title that only begins with it).
window() {
  local id
  id=$(xwininfo -root -tree | grep -F " \"$1\": " | awk '{ print $1; exit }')
  [ -n "$id" ] || return 1
  local description
  description=$(xwininfo -id "$id" 2>/dev/null) || return 1
  grep -q 'Map State: IsViewable' <<<"$description" || return 1
  echo "$description"
}
# Waits for the window titled exactly $1 and fails unless it lies inside the screen.
inside() {
  local info=""
  for _ in $(seq 1 200); do
    info=$(window "$1") && break
    info=""
    kill -0 "$program" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$info" ]; then
    echo "no window titled exactly \"$1\" appeared; the display lists:"
    xwininfo -root -tree | grep -o '"[^"]*"' | sort -u
    cat "$work/out.log"
    exit 1
  fi
  value() { awk -F: -v key="$1" '$1 ~ key { gsub(/ /, "", $2); print $2 }' <<<"$info"; }
  local x y w h
  x=$(value "Absolute upper-left X"); y=$(value "Absolute upper-left Y")
  w=$(value "Width"); h=$(value "Height")
  echo "\"$1\" at ${x},${y}, ${w} x ${h} device pixels on a 1280 x 900 screen"
  if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + w)) -gt 1280 ] || [ $((y + h)) -gt 900 ]; then
    echo "\"$1\" reaches off the screen"; exit 1
  fi
}

"$work/peelmark" >"$work/out.log" 2>&1 &
program=$!
inside "TARNELO - Peelmark"

command -v xdotool >/dev/null || { echo "xdotool not installed: the batch window is not checked"; exit 0; }
# Without a window manager nothing has the keyboard: give it to the window.
xdotool search --name '^TARNELO - Peelmark$' windowfocus --sync >/dev/null 2>&1 || true
xdotool key --delay 150 alt+f Down Down Down Return
inside "Batch Processing"
