#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test on a plain build, then again (all but the
# long soaks) on a build with AddressSanitizer and UndefinedBehaviorSanitizer; between the two, short runs of the
# kill-during-flush loop and of each parser fuzzer (clang's libFuzzer).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
jobs="$(nproc)"

echo "== plain build"
bash scripts/build.sh plain
(cd build && ctest --output-on-failure -j "$jobs")

echo "== the store under kills during flushes, a short run"
bash scripts/kill_flush.sh 20

echo "== parser fuzzers, a short run"
bash scripts/fuzz.sh 20000

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
bash scripts/build.sh sanitize lawless lawless_tests
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The long soaks (minutes of game time repeating what the other tests cover) run in the plain
# build only: under the sanitizers they were a fifth of this run on a 2-core machine.
(cd build-sanitize && ctest --output-on-failure -j "$jobs" -E '^(TrafficSoak|CitySoak)\.')
