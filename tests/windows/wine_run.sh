#!/usr/bin/env bash
# Runs a Windows program under Wine in the tests' Wine world (wine_fixture.sh): `wine_run.sh
# STATE_DIR PROGRAM [ARGUMENTS...]`.
#
# Once in a while on a loaded machine Wine ends a program with a failure before the program has
# printed a single byte (seen once in CI: no output at all, 0.06 s, where a start takes 0.3 s).
# The test programs always print as they start, so such a run never reached the test: it is run
# again, at most twice, and said so on the error stream. A program that prints anything and
# fails, fails.
set -euo pipefail
state=$1
shift
if [ ! -f "$state/env" ]; then
  echo "wine_run: the Wine world in $state is not running (the wine.start test makes it)" >&2
  exit 1
fi
. "$state/env"

output=$(mktemp)
trap 'rm -f "$output"' EXIT
for attempt in 1 2 3; do
  set +e
  wine "$@" 2>&1 | tee "$output"
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" = 0 ] || [ -s "$output" ]; then exit "$status"; fi
  echo "wine_run: attempt ${attempt} ended with status ${status} before the program printed anything" >&2
done
exit "$status"
