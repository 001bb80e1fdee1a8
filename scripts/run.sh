#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Recodex, creates a sample legacy
# database (build/sample/orders.fdb) and converts it with the command line,
# then shows its columns as they read through a UTF8 connection. The original
# stays beside it as orders.fdb.original.
# With --window, starts the window instead (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

if [ "${1:-}" = "--window" ]; then
  shift
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a build/bin/recodex "$@"
  fi
  exec build/bin/recodex "$@"
fi

sample=build/sample/orders.fdb
# A new sample each time: the copies an earlier run kept of the last one go.
rm -f "$sample~" "$sample".original*
scripts/sample-db.sh "$sample"
# All five steps ("auto", the command line's default).
build/bin/recodex convert "$sample"
echo "SELECT CODE, NAME, CITY, NOTE FROM CUSTOMERS; SELECT * FROM ORDERS;" \
  | isql-fb -q -ch UTF8 "$(realpath "$sample")"
