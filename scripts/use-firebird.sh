#!/usr/bin/env bash
# Points the fb folder of a Recodex program directory at a Firebird release
# other than the one the build took (Debian's 3.0): fb/libfbclient.so and
# fb/gbak become links into RELEASE_ROOT, and fb/main.fdb is created anew by
# that release's own isql, so that it has the release's on-disk structure.
# The release must stay complete where it is (its lib/, plugins/, intl/ and
# firebird.conf): its client library opens databases through its own engine.
#
# Usage: scripts/use-firebird.sh RELEASE_ROOT [PROGRAM_DIR]
#   RELEASE_ROOT  a Firebird 3, 4 or 5 tree with lib/libfbclient.so, bin/gbak
#                 and bin/isql (such as /opt/firebird)
#   PROGRAM_DIR   the folder of the recodex program (default: build/bin)
set -euo pipefail
usage="usage: $0 RELEASE_ROOT [PROGRAM_DIR]"
root=$(realpath -e "${1:?$usage}")
program_dir=$(realpath -e "${2:-$(dirname "$0")/../build/bin}")

client="$root/lib/libfbclient.so"
gbak="$root/bin/gbak"
isql="$root/bin/isql"
for file in "$client" "$gbak" "$isql"; do
  if [ ! -e "$file" ]; then
    echo "$0: $file is missing: $root is not a complete Firebird release" >&2
    exit 1
  fi
done

fb="$program_dir/fb"
mkdir -p "$fb"
# The links name the real files, so that each finds its release beside it.
ln -sfn "$(realpath -e "$client")" "$fb/libfbclient.so"
ln -sfn "$(realpath -e "$gbak")" "$fb/gbak"

# isql reads the statement from a file: from a pipe some releases drop bytes.
sql=$(mktemp --suffix=.sql)
trap 'rm -f "$sql"' EXIT
main="$fb/main.fdb"
printf "CREATE DATABASE '%s' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;\n" "${main//\'/\'\'}" > "$sql"
rm -f "$main"
# Each release finds its own root; a FIREBIRD meant for another must not mislead it.
env -u FIREBIRD "$isql" -q -i "$sql"
echo "fb/ of $program_dir now uses the Firebird release in $root"
