#!/usr/bin/env bash
# Runs game B's city soak (the spawner's traffic and pedestrians round a travelling player in
# the gameplay scene, headless) for 600 s of game time, or for the seconds given, and prints
# its figures.
#   scripts/city_soak.sh [SECONDS] [TEST_BINARY]   (default 600, ./build/lawless_tests)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
bin="${2:-./build/lawless_tests}"
[ -x "$bin" ] || { echo "city_soak.sh: no test binary at $bin (bash scripts/build.sh plain lawless_tests)" >&2; exit 2; }
LAWLESS_CITY_SOAK_SECONDS="$seconds" "$bin" --gtest_filter='CitySoak.*' 2>&1 | grep -v '^\[info\]'
