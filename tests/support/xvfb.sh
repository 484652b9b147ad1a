# Sourced by the scripts that show the program's windows on a virtual X
# display. make_work_folder makes a private folder in $work and, on exit,
# stops the program ($program) and the server ($xvfb) if they run and removes
# the folder. start_xvfb <work folder> starts Xvfb, exports DISPLAY once the
# display answers and leaves the server's process id in $xvfb (for the
# caller's clean-up). Returns 1, with the server's log printed, when the
# display does not come up.

# skip_without <tool>... ends the script with 77 (skip) unless every tool is
# installed.
skip_without() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skip: $tool not installed"; exit 77; }
  done
}

make_work_folder() {
  work=$(mktemp -d)
  xvfb=""
  program=""
  trap stop_and_clean_up EXIT
}

stop_and_clean_up() {
  set +e
  if [ -n "$program" ]; then kill "$program" 2>/dev/null; wait "$program" 2>/dev/null; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; fi
  rm -rf "$work"
}

start_xvfb() {
  local work=$1
  # The server picks a free display number itself and writes it to fd 3, so
  # parallel runs never collide. Without -noreset the server resets when its
  # last client leaves: the probe below is such a client, and the program,
  # connecting during that reset, would be refused and start without a display.
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  [ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; return 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
  for _ in $(seq 1 100); do
    xwininfo -root >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "display $DISPLAY does not answer"; cat "$work/xvfb.log"
  return 1
}

# stage_program <executable> <window library> <work folder> copies the program
# with its window library and Languages folder into the work folder and gives it a private
# home there, as a fresh account has.
stage_program() {
  local exe=$1 library=$2 work=$3
  cp "$exe" "$library" "$work/"
  if [ -d "$(dirname "$exe")/Languages" ]; then cp -r "$(dirname "$exe")/Languages" "$work/"; fi
  mkdir -p "$work/home/.config" "$work/runtime"
  chmod 700 "$work/runtime"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
}
