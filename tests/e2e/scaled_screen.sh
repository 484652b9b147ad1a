#!/usr/bin/env bash
# Starts the built program at scale factor 2 on a virtual 1280 x 900 screen
# (640 x 450 at that scale) and checks that its main window lies inside the
# screen: title bar and menu reachable. Exit 77 (skip) without Xvfb tools.
set -euo pipefail

exe=${1:?usage: scaled_screen.sh <peelmark executable>}
for tool in Xvfb xwininfo; do
  command -v "$tool" >/dev/null || { echo "skip: $tool not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb=""
program=""
cleanup() {
  set +e
  if [ -n "$program" ]; then kill "$program" 2>/dev/null; wait "$program" 2>/dev/null; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

cp "$exe" "$work/peelmark"
mkdir -p "$work/home/.config" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
export PEELMARK_SERVICE_HOST=127.0.0.1:9 QT_SCALE_FACTOR=2
unset QT_QPA_PLATFORM WAYLAND_DISPLAY QT_AUTO_SCREEN_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS

# -noreset: the probe below must not make the server reset under the program.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
for _ in $(seq 1 100); do
  xwininfo -root >/dev/null 2>&1 && break
  sleep 0.05
done

"$work/peelmark" >"$work/out.log" 2>&1 &
program=$!
info=""
for _ in $(seq 1 200); do
  if info=$(xwininfo -name "TARNELO - Peelmark" 2>/dev/null) && grep -q 'Map State: IsViewable' <<<"$info"; then
    break
  fi
  info=""
  kill -0 "$program" 2>/dev/null || break
  sleep 0.05
done
[ -n "$info" ] || { echo "main window did not appear"; cat "$work/out.log"; exit 1; }

value() { awk -F: -v key="$1" '$1 ~ key { gsub(/ /, "", $2); print $2 }' <<<"$info"; }
x=$(value "Absolute upper-left X"); y=$(value "Absolute upper-left Y")
w=$(value "Width"); h=$(value "Height")
echo "main window at ${x},${y}, ${w} x ${h} device pixels on a 1280 x 900 screen"
if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + w)) -gt 1280 ] || [ $((y + h)) -gt 900 ]; then
  echo "the main window reaches off the screen"; exit 1
fi
