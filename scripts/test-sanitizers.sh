#!/usr/bin/env bash
# Builds Recodex a second time, into build-asan/, under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the tests there: every suite but the
# whole conversions (legacy_conversion_tests, interruption_tests and the
# verified auto runs), which repeat code the other suites already reach and
# would double CI's time. A sanitizer finding aborts its test, so it fails the
# run. Leaks inside the Firebird engine, loaded at run time and not built by
# us, are suppressed by library name (scripts/lsan-suppressions.txt); a leak in
# our own code still fails. The libraries the Firebird client unloads stay
# mapped under the sanitizers (src/db/KeepLibrariesLoaded_sanitize.cpp), so
# that what they allocated can be named.
# Not yet called by .ci/run: the whole run has yet to be shown clean and timed
# on CI's 2 cores; run it alone.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRECODEX_SANITIZE=ON \
  -DRECODEX_BUILD_BENCH=OFF \
  -DRECODEX_WARNINGS_AS_ERRORS="${RECODEX_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build build-asan -j"$(nproc)"
# The sanitizers' run-time options (a finding ends its process; leaks in the
# Firebird engine's libraries suppressed) travel in every test's environment:
# see cmake/RecodexSanitizers.cmake.
# The whole conversions, by their test suites' names.
whole='(LegacyConversionTest|MixedCharsetConversionTest|InterruptionTest|KilledAutoTest|KilledRebuildTest|SignalledRebuildTest|VerifiedAutoTest|AutoRunTest)\.'
cd build-asan
mkdir -p Testing
ctest --output-on-failure -j"$(nproc)" -E "${RECODEX_SANITIZE_EXCLUDE:-$whole}" \
  2>&1 | tee Testing/sanitizer-run.log
if [ "${RECODEX_FORBID_SKIPS:-0}" = 1 ]; then
  skipped=$(grep -E '\(Skipped\)$' Testing/sanitizer-run.log || true)
  if [ -n "$skipped" ]; then
    echo "These tests skipped under the sanitizers on a machine that has every fixture:" >&2
    echo "$skipped" >&2
    exit 1
  fi
fi
