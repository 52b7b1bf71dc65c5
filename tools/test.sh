#!/usr/bin/env bash
# Sets up a fresh machine, builds every preset and runs every test: what CI runs. Each stage
# reports its time. Arguments go to the ctest of the test build (e.g. -R acl).
set -euo pipefail
cd "$(dirname "$0")/.."

stage() {
  local name=$1 start=$SECONDS
  shift
  echo "[test] ${name}"
  "$@"
  echo "[test] ${name}: done in $((SECONDS - start)) s"
}

build() {
  cmake --preset "$1"
  cmake --build --preset "$1"
}

# The product, started without a display with every injection variable set: it must purge them
# in order and get as far as opening its window, which fails without a display. It runs in a
# home of its own, so that an exam marker that an earlier run left on this machine plays no part.
product_starts() {
  local variables=(DYLD_INSERT_LIBRARIES DYLD_LIBRARY_PATH DYLD_FRAMEWORK_PATH
    DYLD_FALLBACK_LIBRARY_PATH DYLD_FALLBACK_FRAMEWORK_PATH LD_PRELOAD LD_LIBRARY_PATH)
  local expected="" name output status=0 home
  for name in "${variables[@]}"; do expected+="[lockdown] purge env var d'injection: ${name}"$'\n'; done
  expected+="thread 'main' panicked: error while running zk-lockdown: Gtk(\"cannot open display: \")"
  home=$(mktemp -d)
  output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_STATE_HOME -u XDG_RUNTIME_DIR HOME="$home" TMPDIR="$home" \
    "${variables[@]/%/=}" timeout 60 build/product/vovodive 2>&1) || status=$?
  rm -rf "$home"
  if [ "$status" != 101 ] || [ "$output" != "$expected" ]; then
    echo "[test] the product did not start as expected (exit status ${status}); its output:" >&2
    diff <(echo "$expected") <(echo "$output") >&2 || true
    return 1
  fi
}

stage "setup" tools/setup.sh
stage "test build" build test
# The Windows target: every component cross-compiled, its tests run under Wine.
stage "Windows build" build windows
stage "product build" build product
stage "product start" product_starts
stage "sanitizer build" build sanitize
stage "fuzz build" build fuzz
stage "tests" ctest --preset test "$@"
stage "unit and end-to-end tests under the sanitizers" ctest --preset sanitize
stage "fuzzing" ctest --preset fuzz
stage "Windows tests under Wine" ctest --preset windows
