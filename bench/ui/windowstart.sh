#!/usr/bin/env bash
# Window start-up: from the start of the process to the main window mapped on
# a virtual X display (Xvfb), RUNS times (default 7) for each program given;
# prints every time and the median in ms. With more than one build the runs
# take turns (A B A B ...), so that a change of the machine's load falls on
# all of them alike. Skipped without Xvfb and xwininfo.
# Usage: bench/ui/windowstart.sh <build folder> [<build folder>...]
# (a build folder holds bin/peelmark; a folder holding peelmark itself does too)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/support/xvfb.sh"
[ $# -gt 0 ] || set -- build
runs="${RUNS:-7}"
for tool in Xvfb xwininfo; do
  command -v "$tool" >/dev/null || { echo "windowstart: $tool not installed; skipped"; exit 0; }
done

make_work_folder

builds=("$@")
for i in "${!builds[@]}"; do
  bin="${builds[$i]}/bin"
  [ -x "$bin/peelmark" ] || bin="${builds[$i]}"
  mkdir -p "$work/app$i"
  stage_program "$bin/peelmark" "$bin/libpeelmark-window.so" "$work/app$i"
  cp "$bin/peelmark-render" "$work/app$i/"
done
export TMPDIR="$work"
export PEELMARK_SERVICE_HOST=127.0.0.1:9
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

start_xvfb "$work"

# One start of app folder $1: prints the milliseconds until the window shows.
time_start() {
  local start shown=""
  start=$(date +%s%N)
  "$work/app$1/peelmark" >/dev/null 2>&1 &
  program=$!
  for _ in $(seq 1 2000); do
    # Qt creates the native window when the window is shown.
    if xwininfo -root -tree 2>/dev/null | grep -q '"TARNELO - Peelmark"'; then
      shown=$(( ($(date +%s%N) - start) / 1000000 ))
      break
    fi
    sleep 0.002
  done
  kill "$program" 2>/dev/null; wait "$program" 2>/dev/null || true
  program=""
  # The next start must not find this one's window.
  while xwininfo -root -tree 2>/dev/null | grep -q '"TARNELO - Peelmark"'; do sleep 0.01; done
  echo "$shown"
}

declare -A times
for _ in $(seq 1 "$runs"); do
  for i in "${!builds[@]}"; do
    shown=$(time_start "$i")
    [ -n "$shown" ] && times[$i]+="$shown "
  done
done
for i in "${!builds[@]}"; do
  sorted=$(printf '%s\n' ${times[$i]} | sort -n)
  count=$(echo "$sorted" | wc -l)
  echo "== window start-up under Xvfb, ${builds[$i]}, ms: $(echo $sorted)"
  echo "median $(echo "$sorted" | sed -n "$(( (count + 1) / 2 ))p") ms"
done
