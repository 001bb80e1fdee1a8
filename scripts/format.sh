#!/usr/bin/env bash
# Applies .clang-format to the C++ sources of src/, tests/ and bench/ in place.
# With --check it changes nothing and lists the files it would change,
# failing when there is one.
# Usage: scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format: clang-format is not installed (apt-get install clang-format)" >&2; exit 2; }
mapfile -t files < <(git ls-files src tests bench | grep -E '\.(cpp|h)$')
if [ "${1:-}" = "--check" ]; then
  changed=0
  for f in "${files[@]}"; do
    if ! clang-format --style=file "$f" | cmp -s "$f" -; then
      echo "$f"
      changed=1
    fi
  done
  exit $changed
fi
clang-format --style=file -i "${files[@]}"
