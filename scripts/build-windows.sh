#!/usr/bin/env bash
# Cross-builds Recodex for 64-bit Windows on Debian 12 into build-win64/:
# recodex.exe (build-win64/bin) and every test binary that needs no Firebird
# engine (build-win64/tests), with Qt 6 and GoogleTest cross-built for MinGW-w64.
# A compiler warning fails the build, as the Linux build has none either.
#
# The Qt package is the tarball of ../shared/qt6-mingw (beside this checkout),
# unpacked into build-win64/qt6-mingw once; QT6_MINGW names an already
# unpacked package instead (the folder of its toolchain-mingw64.cmake).
# With --package, also lays out the Windows program folder (recodex.exe with
# the Qt and MinGW runtime DLLs and the Qt plugins) in build-win64/package and
# zips it (build-win64/Recodex-VERSION-win64.zip).
# Usage: scripts/build-windows.sh [--package]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-win64

scripts/install-deps.sh --windows
qt_package="${QT6_MINGW:-}"
if [ -z "$qt_package" ]; then
  if [ ! -d ../shared/qt6-mingw ]; then
    echo "$0: no Qt for Windows: ../shared/qt6-mingw is missing and QT6_MINGW is not set" >&2
    exit 1
  fi
  qt_package=$(scripts/unpack-qt-mingw.sh ../shared/qt6-mingw "$build/qt6-mingw")
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -G Ninja -S . -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$qt_package/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "${launcher[@]}" >/dev/null
log="$build/build.log"
cmake --build "$build" --parallel "$(nproc)" 2>&1 | tee "$log"
# Warnings outside the compiler's (the linker's, the code generators') do not
# stop the build by themselves.
if grep -Eiq '(^|[^a-z_-])warning[: ]' "$log"; then
  echo "$0: the Windows build printed warnings (see $log)" >&2
  exit 1
fi

if [ "${1:-}" = "--package" ]; then
  rm -rf "$build/package"
  cmake --install "$build" --prefix "$build/package" >/dev/null
  (cd "$build" && cpack -G ZIP >/dev/null)
  echo "Windows program folder: $build/package; zip: $(ls "$build"/Recodex-*-win64.zip)"
fi
