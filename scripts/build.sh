#!/usr/bin/env bash
# Configures and builds Recodex into build/ (program at build/bin/recodex).
# RECODEX_WARNINGS_AS_ERRORS=ON in the environment (CI sets it) makes every
# compiler warning an error.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRECODEX_WARNINGS_AS_ERRORS="${RECODEX_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build build -j"$(nproc)"
