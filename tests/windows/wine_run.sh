#!/usr/bin/env bash
# Runs a Windows program under Wine in the tests' Wine world (wine_fixture.sh): `wine_run.sh
# STATE_DIR PROGRAM [ARGUMENTS...]`.
set -euo pipefail
state=$1
shift
if [ ! -f "$state/env" ]; then
  echo "wine_run: the Wine world in $state is not running (the wine.start test makes it)" >&2
  exit 1
fi
. "$state/env"
exec wine "$@"
