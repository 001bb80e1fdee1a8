#!/usr/bin/env bash
# Configures and builds Recodex into build/ (program at build/bin/recodex).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
