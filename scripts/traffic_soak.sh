#!/usr/bin/env bash
# Runs game B's traffic soak (20 traffic vehicles in the gameplay scene, headless) for 600 s of
# game time, or for the seconds given, and prints its figures.
#   scripts/traffic_soak.sh [SECONDS] [TEST_BINARY]   (default 600, ./build/lawless_tests)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
bin="${2:-./build/lawless_tests}"
[ -x "$bin" ] || { echo "traffic_soak.sh: no test binary at $bin (bash scripts/build.sh plain lawless_tests)" >&2; exit 2; }
LAWLESS_TRAFFIC_SOAK_SECONDS="$seconds" "$bin" --gtest_filter='TrafficSoak.*' 2>&1 | grep -v '^\[info\]'
