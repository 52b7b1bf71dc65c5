#!/usr/bin/env bash
# The Wine world of the Windows tests: `start STATE_DIR BIN_DIR PKI HTTPS_PORT PLAIN_PORT DEV_PORT`
# makes it, `stop STATE_DIR` ends it. The order matters (each step was found necessary):
# - a display of its own (Xvfb picks a free one) with a window manager, as on a desktop (Wine
#   waits for one to confirm that a window is gone), and a prefix of its own;
# - a persistent wineserver before any Wine program: one started by a program would refuse the
#   persistent one, and every program start would pay for a new server;
# - the prefix booted once, with no sound driver: the audio tests meet no sound device on any
#   machine (Wine would otherwise take one from the machine's sound server or cards);
# - a long-lived keeper process that makes the desktop, started apart with no standard streams:
#   Wine's helper processes (services, explorer) are started for it, so they never inherit and
#   hold a test's output pipes;
# - the test authority in the user's root store, before the tests start (processes read it when
#   they start), and the local HTTPS server.
# Every test then runs through wine_run.sh, which takes the environment from STATE_DIR/env.
set -euo pipefail

stop() {
  local state=$1
  [ -f "$state/env" ] && . "$state/env" && wineserver -k >/dev/null 2>&1 || true
  for name in http_site openbox xvfb; do
    if [ -f "$state/$name.pid" ]; then
      kill "$(cat "$state/$name.pid")" 2>/dev/null || true
      rm -f "$state/$name.pid"
    fi
  done
  rm -f "$state/env"
}

# Waits until the command succeeds, at most `seconds` long.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  for ((i = 0; i < seconds * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  echo "wine fixture: $what did not come within ${seconds} s" >&2
  return 1
}

start() {
  local state=$1 bin=$2 pki=$3 https_port=$4 plain_port=$5 dev_port=$6
  stop "$state"
  rm -rf "$state"
  mkdir -p "$state"

  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$state/display" \
    </dev/null >"$state/xvfb.log" 2>&1 &
  echo $! >"$state/xvfb.pid"
  wait_for 30 "the display" test -s "$state/display"

  cat >"$state/env" <<ENV
export WINEPREFIX='$state/prefix'
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml,winemenubuilder.exe='
export DISPLAY=':$(head -n1 "$state/display")'
export VOVODIVE_TEST_EXE_SHA256='$(sha256sum "$bin/win32_tests.exe" | cut -d' ' -f1)'
ENV
  . "$state/env"

  mkdir -p "$WINEPREFIX"
  setsid wineserver -p </dev/null >"$state/wineserver.log" 2>&1
  wineboot -i </dev/null >"$state/wineboot.log" 2>&1
  wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d '' /f </dev/null >>"$state/wineboot.log" 2>&1
  setsid openbox --sm-disable </dev/null >"$state/openbox.log" 2>&1 &
  echo $! >"$state/openbox.pid"
  setsid wine "$bin/desktop_keeper.exe" </dev/null >/dev/null 2>&1 &
  wine "$bin/trust_authority.exe" "$pki/ca.crt" </dev/null

  setsid node "$(dirname "$0")/http_site.mjs" "$pki" "$https_port" "$plain_port" "$dev_port" \
    </dev/null >"$state/http_site.log" 2>&1 &
  echo $! >"$state/http_site.pid"
  wait_for 30 "the HTTPS server" grep -qs '^ready' "$state/http_site.log"
}

case "${1:-}" in
  start) shift && start "$@" ;;
  stop) shift && stop "$@" ;;
  *) echo "usage: $0 start STATE_DIR BIN_DIR PKI HTTPS_PORT PLAIN_PORT DEV_PORT | stop STATE_DIR" >&2 && exit 2 ;;
esac
