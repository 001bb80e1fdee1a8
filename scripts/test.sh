#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Recodex and runs every test.
# With RECODEX_FORBID_SKIPS=1 (CI sets it where every fixture is at hand) a
# test that skipped fails the run as well, naming it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
log=Testing/test-run.log
mkdir -p Testing
ctest --output-on-failure -j"$(nproc)" 2>&1 | tee "$log"
if [ "${RECODEX_FORBID_SKIPS:-0}" = 1 ]; then
  skipped=$(grep -E '\(Skipped\)$' "$log" || true)
  if [ -n "$skipped" ]; then
    echo "These tests skipped on a machine that has every fixture:" >&2
    echo "$skipped" >&2
    exit 1
  fi
fi
