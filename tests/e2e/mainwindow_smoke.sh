#!/usr/bin/env bash
# Starts the built program on a virtual X display from a scratch folder and
# checks that its main window appears and the program keeps running.
# Prints how long the window took to appear. Exit 77 (skip) without Xvfb tools.
set -euo pipefail

exe=${1:?usage: mainwindow_smoke.sh <peelmark executable>}
for tool in xvfb-run xwininfo; do
  command -v "$tool" >/dev/null || { echo "skip: $tool not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/peelmark"
if [ -d "$(dirname "$exe")/Languages" ]; then cp -r "$(dirname "$exe")/Languages" "$work/"; fi
mkdir -p "$work/home/.config" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
# Anything the program would ask of its web service stays on this machine.
export PEELMARK_SERVICE_HOST=127.0.0.1:9
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  set -u
  start=$(date +%s%N)
  "$0" >"$1/out.log" 2>&1 &
  pid=$!
  shown=""
  for _ in $(seq 1 200); do
    if xwininfo -root -tree | grep -q "\"TARNELO - Peelmark\""; then
      shown=$(( ($(date +%s%N) - start) / 1000000 ))
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$shown" ]; then
    echo "main window did not appear"; cat "$1/out.log"; kill "$pid" 2>/dev/null; exit 1
  fi
  echo "main window shown after ${shown} ms"
  sleep 3
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "program ended within 3 s of showing its window"; cat "$1/out.log"; exit 1
  fi
  kill "$pid"; wait "$pid" 2>/dev/null || true
' "$work/peelmark" "$work"
