#!/usr/bin/env bash
# Installs the built package (scripts/package-deb.sh) into a fresh Debian 12
# root made by debootstrap, and there runs `recodex --version`, `recodex
# check` and a conversion of a sample database as an ordinary user (the
# installed layout: settings.ini and fb/ in ~/.config/recodex), and renders
# `man recodex`. Needs root and network access to a Debian mirror. The
# minimal root is cached in CACHE (default build/deb-root-cache.tar) so that
# later runs skip debootstrap; the package's dependencies are installed anew
# each run. Opt-in: not run by ctest.
# Usage: scripts/test-deb-chroot.sh [PACKAGE.deb]
set -euo pipefail
cd "$(dirname "$0")/.."
command -v debootstrap >/dev/null || { echo "$0: needs debootstrap (apt-get install debootstrap)" >&2; exit 1; }
deb=$(realpath -e "${1:-$(ls -1 build/recodex_*_amd64.deb | tail -1)}")
cache=${CACHE:-$PWD/build/deb-root-cache.tar}
mirror=${MIRROR:-http://deb.debian.org/debian}
root=$(mktemp -d /tmp/recodex-deb-root.XXXXXX)
cleanup() {
  for m in proc dev/pts dev; do umount "$root/$m" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT
start=$SECONDS

if [ -f "$cache" ]; then
  tar -C "$root" -xf "$cache"
else
  debootstrap --variant=minbase bookworm "$root" "$mirror"
  tar -C "$root" -cf "$cache" .
fi
chmod 755 "$root"   # mktemp's 0700 (kept by the cache's tar) would keep every other user out
echo "root ready after $((SECONDS - start)) s"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp "$deb" "$root/tmp/recodex.deb"
cp scripts/sample-db.sh "$root/tmp/sample-db.sh"
chroot "$root" /bin/bash -euo pipefail -c '
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends /tmp/recodex.deb man-db groff-base
  recodex --version
  useradd -m dba
  su dba -s /bin/bash -c "
    set -euo pipefail
    cd ~
    bash /tmp/sample-db.sh ~/orders.fdb
    recodex check ~/orders.fdb
    recodex convert ~/orders.fdb
    test -f ~/.config/recodex/settings.ini
    test -f ~/.config/recodex/fb/main.fdb
  "
  MANWIDTH=80 man recodex | grep -q "EXIT STATUS"
  echo "man recodex renders"
'
echo "chroot test passed in $((SECONDS - start)) s"
