#!/usr/bin/env bash
# Runs game B's traffic soak (20 traffic vehicles in the gameplay scene, headless) for 600 s of
# game time, or for the seconds given, once per seed given (default: the test's own seed, 1), and
# prints each run's figures. Fails when any run fails.
#   scripts/traffic_soak.sh [SECONDS] [TEST_BINARY] [SEED...]   (default 600, ./build/lawless_tests, 1)
#   scripts/traffic_soak.sh 600 ./build/lawless_tests 1 2 3 4 5 6 7 8
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
bin="${2:-./build/lawless_tests}"
shift $(( $# > 2 ? 2 : $# ))
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(1)
[ -x "$bin" ] || { echo "traffic_soak.sh: no test binary at $bin (bash scripts/build.sh plain lawless_tests)" >&2; exit 2; }
failed=()
for seed in "${seeds[@]}"; do
  [[ "$seed" =~ ^[0-9]+$ ]] || { echo "traffic_soak.sh: seed '$seed' is not a whole number" >&2; exit 2; }
  if ! LAWLESS_TRAFFIC_SOAK_SECONDS="$seconds" LAWLESS_TRAFFIC_SOAK_SEED="$seed" \
      "$bin" --gtest_filter='TrafficSoak.*' 2>&1 | grep -v '^\[info\]'; then
    failed+=("$seed")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "traffic_soak.sh: failed on seed(s) ${failed[*]}" >&2
  exit 1
fi
