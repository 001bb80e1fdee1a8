#!/usr/bin/env bash
# Installs what Recodex needs to build, test and run on Debian 12. Idempotent:
# packages already present are left alone and apt is not asked twice.
# With --windows, also what the Windows build needs (scripts/build-windows.sh):
# the MinGW-w64 compiler, Ninja and Wine to run its programs.
# Usage: scripts/install-deps.sh [--windows]
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev
  googletest libgtest-dev
  firebird3.0-server-core firebird3.0-utils libfbclient2 firebird-dev
  xvfb xauth fonts-wine
  xz-utils
  chromium
)
if [ "${1:-}" = "--windows" ]; then
  packages+=(g++-mingw-w64-x86-64-posix ninja-build wine64 qt6-base-dev-tools)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
