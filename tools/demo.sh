#!/usr/bin/env bash
# Shows the program on the bundled demo exam site (demo/): installs what is missing, builds the
# test build (loopback hosts), serves the site, runs the program in the current X session when
# there is a working one, else on a private Xvfb with openbox, waits for the page to report that
# it is loaded, runs for a while, leaves a screenshot in out/demo.png and stops everything.
# Logs: out/demo-site.log, out/demo-program.log. DEMO_SECONDS sets the run time, DEMO_BUILD_DIR
# another folder for the test build.
set -euo pipefail
cd "$(dirname "$0")/.."

run_seconds="${DEMO_SECONDS:-10}"
build="${DEMO_BUILD_DIR:-build/test}"
timeout_seconds=60

log() { echo "[demo] $*"; }
fail() { echo "[demo] error: $*" >&2; exit 1; }

pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Polls a command until it succeeds; fails with `what` after the time-out.
wait_for() {
  local what="$1"; shift
  local deadline=$((SECONDS + timeout_seconds))
  until "$@"; do
    ((SECONDS < deadline)) || fail "timed out after ${timeout_seconds} s waiting for $what"
    sleep 0.2
  done
}
alive() { kill -0 "$1" 2>/dev/null; }

tools/setup.sh
cmake --preset test -B "$build" >/dev/null
cmake --build "$build" --target vovodive
mkdir -p out

log "starting the exam site"
node tools/exam_site.mjs --pki "$build/test-pki" --static demo >out/demo-site.log 2>&1 &
site_pid=$!
pids+=("$site_pid")
site_ready() {
  alive "$site_pid" || fail "the exam site stopped: $(tail -n 5 out/demo-site.log)"
  grep -q '^\[exam-site\] ready' out/demo-site.log
}
wait_for "the exam site" site_ready

own_display=0
if [ -n "${DISPLAY:-}" ] && xprop -root >/dev/null 2>&1; then
  log "using the current X display $DISPLAY"
else
  own_display=1
  display_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$display_file" 2>out/demo-xvfb.log &
  pids+=("$!")
  wait_for "Xvfb" test -s "$display_file"
  export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"
  rm -f "$display_file"
  openbox --sm-disable 2>/dev/null &
  pids+=("$!")
  wait_for "openbox" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
  # Without a session bus address, GLib would launch a bus for this display that outlives the demo.
  export DBUS_SESSION_BUS_ADDRESS="disabled:"
  log "started Xvfb and openbox on $DISPLAY"
fi

log "starting the program"
"$build/vovodive" 2>out/demo-program.log &
program_pid=$!
pids+=("$program_pid")
page_loaded() {
  alive "$program_pid" || fail "the program stopped: $(tail -n 5 out/demo-program.log)"
  grep -q '^\[report\] .*"kind":"loaded"' out/demo-site.log
}
wait_for "the demo page to load" page_loaded
log "page loaded: $(grep -m1 '"kind":"loaded"' out/demo-site.log | sed 's/^\[report\] //')"

log "running for ${run_seconds} s"
sleep "$run_seconds"
alive "$program_pid" || fail "the program stopped: $(tail -n 5 out/demo-program.log)"
if ((own_display)); then
  import -window root out/demo.png
else
  import -window "$(xdotool search --name '^Quorvexal Examen$' | head -n 1)" out/demo.png
fi
log "screenshot in out/demo.png; stopping"
