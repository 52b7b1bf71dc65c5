#!/usr/bin/env bash
# Fails when an include of src/ climbs back up. The floors, from the top:
#   main.cpp -> lib/ (the wiring: start-up, setup, dispatcher) -> vovodive/ (the components)
#   -> app_context/ (the configuration) -> shell/ (the web-view shell)
#   -> util/ (the utilities) and sys/ (the system layer), which may use each other.
# A file may include headers of its own floor and of the floors below it.
set -euo pipefail
cd "$(dirname "$0")/../src"

floor() {
  case $1 in
    main.cpp) echo 0 ;;
    lib/*) echo 1 ;;
    vovodive/*) echo 2 ;;
    app_context/*) echo 3 ;;
    shell/*) echo 4 ;;
    util/* | sys/*) echo 5 ;;
    *) echo none ;;
  esac
}

status=0
while IFS=: read -r file line text; do
  header=${text#*\"}
  header=${header%%\"*}
  from=$(floor "$file")
  to=$(floor "$header")
  if [ "$from" = none ] || [ "$to" = none ]; then
    echo "check_layers: ${file}:${line}: ${header} — every file of src/ must be on a floor of this script" >&2
    status=1
  elif [ "$to" -lt "$from" ]; then
    echo "check_layers: ${file}:${line} includes ${header}, which is above it" >&2
    status=1
  fi
done < <(grep -rn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.h' --include='*.cpp' .  | sed 's#^\./##')
exit "$status"
