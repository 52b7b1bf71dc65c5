#!/usr/bin/env bash
# Sets up a fresh machine, builds the test build and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset test
cmake --build --preset test
# The Windows target: every component cross-compiled, its tests run under Wine.
cmake --preset windows
cmake --build --preset windows
ctest --preset test "$@"
ctest --preset windows "$@"
