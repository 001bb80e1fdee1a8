#!/usr/bin/env bash
# Builds Recodex and makes its Debian package with CPack: build/recodex_VERSION_amd64.deb.
# The package installs /usr/bin/recodex, /usr/share/recodex/main.fdb, the man
# page recodex(1), bash completion, a desktop entry and icon; it depends on
# Debian's Qt 6, libfbclient2 and firebird3.0-utils.
# Usage: scripts/package-deb.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
cpack -G DEB
ls -1 "$PWD"/recodex_*.deb
