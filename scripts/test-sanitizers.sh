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
root=$PWD
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRECODEX_SANITIZE=ON \
  -DRECODEX_BUILD_BENCH=OFF \
  -DRECODEX_WARNINGS_AS_ERRORS="${RECODEX_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build build-asan -j"$(nproc)"
# intercept_tls_get_addr=0: GCC 12's runtime takes a thread-local block of a
# loaded library (the Firebird engine's, Qt's plugins') that malloc placed 16
# bytes past a page boundary for one with glibc 2.19's header, and reads a
# start and size from the bytes before it; LeakSanitizer's tracer then scans
# that made-up range and dies of a segmentation fault as the program ends
# ("Tracer caught signal 11"), at random, with the addresses. Without the
# interception those blocks are still scanned: LeakSanitizer treats what the
# dynamic linker allocated as reachable.
export ASAN_OPTIONS="abort_on_error=0:detect_stack_use_after_return=0:strict_string_checks=1:check_initialization_order=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0"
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
