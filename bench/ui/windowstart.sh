#!/usr/bin/env bash
# Window start-up: from the start of the process to the main window mapped on
# a virtual X display (Xvfb), RUNS times (default 7); prints every time and
# the median in ms. Skipped without Xvfb and xwininfo.
# Usage: bench/ui/windowstart.sh <build folder>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/support/xvfb.sh"
build="${1:-build}"
runs="${RUNS:-7}"
for tool in Xvfb xwininfo; do
  command -v "$tool" >/dev/null || { echo "windowstart: $tool not installed; skipped"; exit 0; }
done

make_work_folder

stage_program "$build/bin/peelmark" "$work"
cp "$build/bin/peelmark-render" "$work/"
export TMPDIR="$work"
export PEELMARK_SERVICE_HOST=127.0.0.1:9
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

start_xvfb "$work"

times=()
for _ in $(seq 1 "$runs"); do
  start=$(date +%s%N)
  "$work/peelmark" >/dev/null 2>&1 &
  program=$!
  shown=""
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
  if [ -n "$shown" ]; then times+=("$shown"); fi
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
echo "== window start-up under Xvfb, ms: $(echo $sorted)"
echo "median $(echo "$sorted" | sed -n "$(( (${#times[@]} + 1) / 2 ))p") ms"
