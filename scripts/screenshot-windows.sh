#!/usr/bin/env bash
# Runs the Windows program folder as a Windows machine with nothing installed
# would: `cmake --install` of the Windows build into a scratch folder, a fresh
# Wine prefix, no DLL path (WINEPATH) and no Qt settings, so every DLL and
# plugin must come from the folder itself. Checks that recodex.exe answers
# --version on the console, then renders its window with Qt's windows platform
# plugin under Xvfb into OUTPUT (the hidden option --grab-window), from a
# settings.ini with a remembered database path.
# Usage: scripts/screenshot-windows.sh [BUILD (build-win64)] [OUTPUT (docs/window-windows.png)]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-win64}"
output=$(realpath -m "${2:-docs/window-windows.png}")
[ -f "$build/bin/recodex.exe" ] || { echo "$0: build $build first (scripts/build-windows.sh)" >&2; exit 1; }
wine64=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

scratch="$(mktemp -d)"
export WINEPREFIX="$scratch/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH
cleanup() { "$wineserver" -k >/dev/null 2>&1 || true; rm -rf "$scratch"; }
trap cleanup EXIT

program="$scratch/Recodex"
cmake --install "$build" --prefix "$program" >/dev/null
printf '\357\273\277[DB]\r\npath=D:\\Firebird\\orders.fdb\r\n' > "$program/settings.ini"
"$wine64" wineboot --init >/dev/null 2>&1 || true

version=$(cd "$program" && timeout 120 "$wine64" recodex.exe --version) || {
  echo "$0: recodex.exe --version failed in the program folder" >&2; exit 1; }
echo "program folder: recodex.exe --version: $version"
case "$version" in *recodex*|*Recodex*) ;; *) echo "$0: unexpected --version output" >&2; exit 1 ;; esac

# The Wine server must start inside the X session to reach its display.
"$wineserver" -k >/dev/null 2>&1 || true
(cd "$program" && timeout 300 xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  sh -c '"$0" recodex.exe --grab-window window.png; rc=$?; "$1" -w; exit $rc' "$wine64" "$wineserver")
[ -s "$program/window.png" ] || { echo "$0: the window was not rendered" >&2; exit 1; }
mkdir -p "$(dirname "$output")"
mv "$program/window.png" "$output"
echo "$output written"
