#!/usr/bin/env bash
# Builds the benchmarks in Release and runs every one of them.
#
#   scripts/bench.sh            run all benchmarks
#   scripts/bench.sh REGEX      run only those whose name matches REGEX (--benchmark_filter)
set -euo pipefail
cd "$(dirname "$0")/.."

filter="${1:-}"
build_dir=build-release

if [[ -f scripts/setup.sh ]]; then
  bash scripts/setup.sh
fi

shopt -s nullglob
sources=(bench/*_bench.cpp)
if ((${#sources[@]} == 0)); then
  echo "no benchmarks in bench/" >&2
  exit 1
fi
targets=()
for src in "${sources[@]}"; do
  name="$(basename "$src" .cpp)"
  targets+=("$name")
done

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAWLESS_BENCH=ON
# Only the benchmarks: a half-finished test elsewhere in the tree must not block them.
cmake --build "$build_dir" --target "${targets[@]}"

args=()
if [[ -n "$filter" ]]; then
  args+=("--benchmark_filter=$filter")
fi

status=0
for name in "${targets[@]}"; do
  echo
  echo "==== $name ===="
  if ! "$build_dir/$name" "${args[@]}"; then
    echo "$name failed" >&2
    status=1
  fi
done
exit "$status"
