#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Recodex and starts it.
# Without a display the window runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a build/bin/recodex "$@"
fi
exec build/bin/recodex "$@"
