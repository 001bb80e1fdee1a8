#!/usr/bin/env bash
# Takes the screenshot of the main window shown in the README (docs/window.png).
# The program runs under Xvfb from a scratch program directory (its own
# settings.ini and fb/), with a remembered database path, and renders its
# window into the image through the hidden option --grab-window.
# Usage: scripts/screenshot.sh [build directory]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
[ -x "$build/bin/recodex" ] || { echo "build $build first (cmake --build $build)" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp "$build/bin/recodex" "$scratch/"
mkdir "$scratch/fb"
cp -P "$build/bin/fb/libfbclient.so" "$build/bin/fb/gbak" "$scratch/fb/"
cp "$build/bin/fb/main.fdb" "$scratch/fb/"
printf '\357\273\277[DB]\r\npath=/srv/firebird/orders.fdb\r\n' > "$scratch/settings.ini"

mkdir -p docs
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$scratch/recodex" --grab-window "$PWD/docs/window.png"
echo "docs/window.png written"
