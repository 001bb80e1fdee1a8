#!/usr/bin/env bash
# Unpacks the Firebird 2.5 and 5.0 trees built for Debian 12 (the tarballs of
# a shared/firebird folder) into DEST, once per tarball, and prints the
# environment lines that point the tests at them:
#   RECODEX_FIREBIRD_25=DEST/firebird-2.5   RECODEX_FIREBIRD_50=DEST/firebird-5.0
# A tarball that is missing is left out of the output, so its tests skip.
# Usage: eval "$(scripts/unpack-firebird.sh SHARED_FIREBIRD_DIR DEST)"
set -euo pipefail
src=$(realpath "${1:?usage: $0 SHARED_FIREBIRD_DIR DEST}")
dest=$(realpath -m "${2:?usage: $0 SHARED_FIREBIRD_DIR DEST}")
mkdir -p "$dest"
for release in 2.5 5.0; do
  tarball="$src/firebird-$release-debian12-x86_64.tar.xz"
  [ -f "$tarball" ] || continue
  tree="$dest/firebird-$release"
  stamp="$dest/.firebird-$release.stamp"
  signature="$(stat -c '%s %Y' "$tarball")"
  if [ ! -d "$tree" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$signature" ]; then
    rm -rf "$tree"
    tar -xJf "$tarball" -C "$dest"
    echo "$signature" > "$stamp"
  fi
  echo "export RECODEX_FIREBIRD_${release/./}=$(printf '%q' "$tree")"
done
