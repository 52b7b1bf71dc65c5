#!/usr/bin/env bash
# The program through one exam, on its bundled exam site (demo/): the page calls every native
# command and shows every event of the program, enters an exam (the window goes full screen,
# without frame, above everything), stays in it while the site counts the program's heartbeats,
# then leaves it.
#
# Installs what is missing, builds the test build (loopback hosts), serves the site, runs the
# program in the current X session when there is a working one, else on a private Xvfb with
# openbox, and stops everything at the end. Leaves in out/: demo-before.png, demo-during.png and
# demo-after.png (the window before, during and after the exam), demo-program.log (the program's
# log lines) and demo-site.log (the page's reports, the orders and the beats).
#
#   --interactive, or DEMO_INTERACTIVE=1: the person at the keyboard leaves the exam with the page's
#                   button "Quitter l'épreuve" (needs an X display); the program then stays open
#                   until its window is closed
#   DEMO_SECONDS    time in the exam, in seconds (default 10)
#   DEMO_BUILD_DIR  the test build's folder (default build/test)
#   DEMO_NO_BUILD=1 run the program already built there: no setup, no build
#   DEMO_OUT_DIR    the folder of the screenshots and logs (default out)
set -euo pipefail
cd "$(dirname "$0")/.."

interactive="${DEMO_INTERACTIVE:-0}"
for option in "$@"; do
  case "$option" in
    --interactive) interactive=1 ;;
    *) echo "usage: tools/demo.sh [--interactive]" >&2; exit 2 ;;
  esac
done
run_seconds="${DEMO_SECONDS:-10}"
build="${DEMO_BUILD_DIR:-build/test}"
out="${DEMO_OUT_DIR:-out}"
timeout_seconds=60
title='Quorvexal Examen'

log() { echo "[demo] $*"; }
fail() { echo "[demo] error: $*" >&2; exit 1; }

[[ "$run_seconds" =~ ^[0-9]+$ ]] || fail "DEMO_SECONDS must be a whole number of seconds, not '$run_seconds'"
[[ "$interactive" =~ ^[01]$ ]] || fail "DEMO_INTERACTIVE must be 0 or 1, not '$interactive'"

pids=()
work="$(mktemp -d)"
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Polls a command until it succeeds; fails with `what` after the time-out (none when 0).
wait_for() {
  local what="$1" limit="$2"; shift 2
  local deadline=$((SECONDS + limit))
  until "$@"; do
    ((limit == 0 || SECONDS < deadline)) || fail "timed out after ${limit} s waiting for $what"
    sleep 0.2
  done
}
alive() { kill -0 "$1" 2>/dev/null; }

if [ -n "${DISPLAY:-}" ] && xprop -root >/dev/null 2>&1; then
  own_display=0
else
  ((!interactive)) || fail "the interactive mode needs an X display (DISPLAY)"
  own_display=1
fi

if [ "${DEMO_NO_BUILD:-0}" = 1 ]; then
  [ -x "$build/vovodive" ] || fail "no program in $build (DEMO_NO_BUILD=1 runs the one already built there)"
else
  tools/setup.sh
  cmake --preset test -B "$build" >/dev/null
  cmake --build "$build" --target vovodive
fi
mkdir -p "$out"
rm -f "$out"/demo-before.png "$out"/demo-during.png "$out"/demo-after.png

# ---- the site: orders go to its standard input --------------------------------------------------

log "starting the exam site"
site_args=(--pki "$build/test-pki")
# The site answers on the ports that the build was made for, so that the demos of two builds
# may run side by side.
site_port() {
  local value
  value="$(sed -n "s/^$2:STRING=//p" "$build/CMakeCache.txt")"
  [ -z "$value" ] || site_args+=("$1" "$value")
}
site_port --https-port VOVODIVE_HTTPS_PORT
site_port --dev-port VOVODIVE_DEV_SERVER_PORT
site_port --plain-port VOVODIVE_PLAIN_HTTP_PORT
if ((interactive)); then site_args+=(--interactive); else site_args+=(--hold "$run_seconds"); fi
mkfifo "$work/orders"
node demo/site.mjs "${site_args[@]}" <"$work/orders" >"$out/demo-site.log" 2>&1 &
site_pid=$!
pids+=("$site_pid")
exec {orders}<>"$work/orders"
order() { echo "$1" >&"$orders"; }
site_ready() {
  alive "$site_pid" || fail "the exam site stopped: $(tail -n 5 "$out/demo-site.log")"
  grep -q '^\[demo-site\] ready' "$out/demo-site.log"
}
wait_for "the exam site" "$timeout_seconds" site_ready

# ---- the display ---------------------------------------------------------------------------------

if ((own_display)); then
  display_file="$work/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$display_file" 2>"$out/demo-xvfb.log" &
  pids+=("$!")
  wait_for "Xvfb" "$timeout_seconds" test -s "$display_file"
  export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=("$!")
  wait_for "openbox" "$timeout_seconds" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
  # Without a session bus address, GLib would launch a bus for this display that outlives the demo.
  export DBUS_SESSION_BUS_ADDRESS="disabled:"
fi
root_info="$(xwininfo -root)"
screen_width="$(awk '/ Width:/ { print $2 }' <<<"$root_info")"
screen_height="$(awk '/ Height:/ { print $2 }' <<<"$root_info")"
if ((own_display)); then
  log "display $DISPLAY (${screen_width}x${screen_height}, Xvfb and openbox of the demo)"
else
  log "display $DISPLAY (${screen_width}x${screen_height}, the current X session)"
fi

# ---- the program ---------------------------------------------------------------------------------

log "starting the program"
"$build/vovodive" 2>"$out/demo-program.log" &
program_pid=$!
pids+=("$program_pid")
program_alive() { alive "$program_pid" || fail "the program stopped: $(tail -n 5 "$out/demo-program.log")"; }
reported() { program_alive && grep -q "^\[report\] {\"kind\":\"$1\"" "$out/demo-site.log"; }
last_report() { grep "^\[report\] {\"kind\":\"$1\"" "$out/demo-site.log" | tail -n 1 | sed 's/^\[report\] //'; }
# The page's mode in its last report of a kind, and a command's answer in it.
in_mode() { [[ "$(last_report "$1")" == "{\"kind\":\"$1\",\"mode\":\"$2\""* ]]; }
answer_of() { last_report "$1" | grep -o "\"$2\":{[^}]*}"; }
logged() { program_alive && grep -qF "$1" "$out/demo-program.log"; }

# The program's window: the viewable one with the window's title.
window=
find_window() {
  program_alive
  local id
  for id in $(xdotool search --name "^$title\$" 2>/dev/null); do
    if xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then
      window="$id"
      return 0
    fi
  done
  return 1
}
# Sets width, height, fullscreen (0/1) and framed (0/1) from what X and the window manager say.
read_window() {
  local info properties extents
  info="$(xwininfo -id "$window")"
  width="$(awk '/ Width:/ { print $2 }' <<<"$info")"
  height="$(awk '/ Height:/ { print $2 }' <<<"$info")"
  properties="$(xprop -id "$window" _NET_WM_STATE _NET_FRAME_EXTENTS)"
  fullscreen=0
  grep -q '_NET_WM_STATE_FULLSCREEN' <<<"$properties" && fullscreen=1
  extents="$(sed -n 's/^_NET_FRAME_EXTENTS(CARDINAL) = //p' <<<"$properties")"
  framed=0
  [ -n "$extents" ] && [ "$extents" != "0, 0, 0, 0" ] && framed=1
  return 0
}
whole_screen() {
  program_alive && read_window
  ((fullscreen && !framed && width == screen_width && height == screen_height))
}
# After an exam the program gives the window back its frame, at 720 x 540 logical pixels.
given_back() {
  program_alive && read_window
  local scale="${GDK_SCALE:-1}"
  ((!fullscreen && framed && width == 720 * scale && height == 540 * scale))
}
screenshot() {
  import -window "$window" -frame "$out/$1"
  log "screenshot $out/$1 ($(identify -format '%wx%h' "$out/$1"))"
}

wait_for "the demo page to load" "$timeout_seconds" reported loaded
wait_for "the program's window" "$timeout_seconds" find_window
log "page loaded; its commands' answers are in $out/demo-site.log"
screenshot demo-before.png

log "entering the exam"
entered_at=$SECONDS
order enter
wait_for "the page to enter the exam" "$timeout_seconds" reported entered
in_mode entered exam || fail "the page could not enter the exam: $(answer_of entered enter_exam_mode)"
wait_for "the exam's log line" "$timeout_seconds" logged "[lockdown] mode EXAM activé pour session "
log "$(grep -F '[lockdown] mode EXAM' "$out/demo-program.log" | tail -n 1)"
wait_for "the window to fill the screen without frame" "$timeout_seconds" whole_screen
wait_for "the page to show the site's first heartbeat" "$timeout_seconds" reported beats

if ((interactive)); then
  screenshot demo-during.png
  log "in the exam: leave it with the page's button \"Quitter l'épreuve\""
  wait_for "the person to leave the exam" 0 reported 'left","mode":"post_exam'
else
  log "in the exam for ${run_seconds} s"
  remaining=$((entered_at + run_seconds - SECONDS))
  ((remaining <= 0)) || sleep "$remaining"
  program_alive
  screenshot demo-during.png
  log "leaving the exam"
  order exit
  wait_for "the page to leave the exam" "$timeout_seconds" reported left
  in_mode left post_exam || fail "the page could not leave the exam: $(answer_of left exit_exam_mode)"
fi
wait_for "the exit's log line" "$timeout_seconds" logged "[lockdown] mode POST_EXAM activé pour session "
log "$(grep -F '[lockdown] mode POST_EXAM' "$out/demo-program.log" | tail -n 1)"
wait_for "the window to be given back" "$timeout_seconds" given_back
log "beats received by the site: $(grep -c '^\[beat\] [0-9]' "$out/demo-site.log" || true)"
screenshot demo-after.png

if ((interactive)); then
  log "the exam is over; close the window to end the demo"
  wait "$program_pid" || true
fi
log "done: screenshots and logs in $out/"
