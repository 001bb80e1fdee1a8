#!/usr/bin/env bash
# Unpacks the Qt 6 for Windows package (qtbase and GoogleTest cross-built with
# MinGW-w64, a shared/qt6-mingw folder's tarball) into DEST, once per tarball,
# and prints the folder that holds its toolchain-mingw64.cmake.
# Usage: scripts/unpack-qt-mingw.sh SHARED_QT6_MINGW_DIR DEST
set -euo pipefail
src=$(realpath -e "${1:?usage: $0 SHARED_QT6_MINGW_DIR DEST}")
dest=$(realpath -m "${2:?usage: $0 SHARED_QT6_MINGW_DIR DEST}")
shopt -s nullglob
tarballs=("$src"/qt6-base-mingw64-*.tar.xz)
if ((${#tarballs[@]} != 1)); then
  echo "$0: expected one qt6-base-mingw64-*.tar.xz in $src, found ${#tarballs[@]}" >&2
  exit 1
fi
tarball=${tarballs[0]}
tree="$dest/$(basename "$tarball" .tar.xz)"
stamp="$dest/.$(basename "$tarball").stamp"
signature="$(stat -c '%s %Y' "$tarball")"
if [ ! -f "$tree/toolchain-mingw64.cmake" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$signature" ]; then
  rm -rf "$tree"
  mkdir -p "$dest"
  tar -xJf "$tarball" -C "$dest"
  echo "$signature" > "$stamp"
fi
[ -f "$tree/toolchain-mingw64.cmake" ] || { echo "$0: no toolchain-mingw64.cmake in $tree" >&2; exit 1; }
echo "$tree"
