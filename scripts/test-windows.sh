#!/usr/bin/env bash
# Builds Recodex for Windows (scripts/build-windows.sh --package) and runs,
# under Wine, every test binary that needs no Firebird engine (through CTest
# in build-win64; build-win64/wine-run.sh sets up the Wine prefix). Then runs
# the Windows program folder as a machine with nothing installed would
# (scripts/screenshot-windows.sh, into build-win64/window-windows.png).
# Cases that skip say why (what Wine cannot stand in for, or that they need
# an engine); they are listed at the end. Needs ../shared/qt6-mingw beside
# this checkout, or QT6_MINGW (see scripts/build-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-win64
scripts/build-windows.sh --package

mkdir -p "$build/Testing"
log="$build/Testing/test-run.log"
# Sets the Wine prefix up before CTest lists the tests, whose listing has a
# time limit that a first start of Wine can exceed.
"$build/wine-run.sh" cmd /c exit 0 >/dev/null
status=0
(cd "$build" && ctest --output-on-failure -j"$(nproc)") 2>&1 | tee "$log" || status=$?
# The prefix's Wine server ends a few seconds after its last program.
WINEPREFIX="$PWD/$build/wineprefix" "$(command -v wineserver || echo /usr/lib/wine/wineserver)" -w || true

skipped=$(grep -E '\(Skipped\)$' "$log" | sed -E 's/.*Test +#[0-9]+: ([^ ]+).*/\1/' || true)
if [ -n "$skipped" ]; then
  echo "Cases skipped under Wine, with their reasons:"
  # GoogleTest prints "<file>:<line>: Skipped" and the reason on the next line.
  grep -A1 -E ': Skipped$' "$build/Testing/Temporary/LastTest.log" | grep -vE ': Skipped$|^--$' | sort | uniq -c || true
fi
[ "$status" -eq 0 ] || exit "$status"
scripts/screenshot-windows.sh "$build" "$build/window-windows.png"
