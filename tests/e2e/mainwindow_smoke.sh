#!/usr/bin/env bash
# Starts the built program on a virtual X display from a scratch folder and
# checks that its main window appears and the program keeps running.
# Prints how long the window took to appear. Exit 77 (skip) without Xvfb tools.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

exe=${1:?usage: mainwindow_smoke.sh <peelmark executable> <window library>}
library=${2:?usage: mainwindow_smoke.sh <peelmark executable> <window library>}
skip_without Xvfb xwininfo

make_work_folder

stage_program "$exe" "$library" "$work"
# Anything the program would ask of its web service stays on this machine.
export PEELMARK_SERVICE_HOST=127.0.0.1:9
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

start_xvfb "$work"

start=$(date +%s%N)
"$work/peelmark" >"$work/out.log" 2>&1 &
program=$!
shown=""
for _ in $(seq 1 200); do
  if xwininfo -root -tree | grep -q '"TARNELO - Peelmark"'; then
    shown=$(( ($(date +%s%N) - start) / 1000000 ))
    break
  fi
  kill -0 "$program" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$shown" ]; then
  echo "main window did not appear"; cat "$work/out.log"; exit 1
fi
echo "main window shown after ${shown} ms"
# Start-up ends with the update check, a second after the window shows: it
# counts the start and the day's request in its store, then asks the service
# (nobody, here: the port is closed, so the request fails at once). The
# program must outlive all of it, its window still shown.
store="$XDG_CONFIG_HOME/TARNELO/Peelmark.conf"
checked=""
deadline=$(( $(date +%s) + 60 ))
while [ "$(date +%s)" -lt "$deadline" ]; do
  kill -0 "$program" 2>/dev/null || break
  if grep -qs '^HowMany=' "$store" && grep -qs '^LastUpdateCheckCount=' "$store"; then
    checked=1
    break
  fi
  sleep 0.05
done
if ! kill -0 "$program" 2>/dev/null; then
  echo "program ended after showing its window"; cat "$work/out.log"; exit 1
fi
if [ -z "$checked" ]; then
  echo "the update check did not end within 60 s"; cat "$work/out.log"; exit 1
fi
if ! xwininfo -root -tree | grep -q '"TARNELO - Peelmark"'; then
  echo "main window gone after the update check"; cat "$work/out.log"; exit 1
fi
