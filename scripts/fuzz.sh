#!/usr/bin/env bash
# Builds the fuzzers of the parsers that read outside input (tests/fuzz/: the settings file,
# ISO dates and clock shifts, input scripts, key bindings, the navigation cache file, the command
# line, the player's stored settings) with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for RUNS inputs, starting from a copy of its seed
# corpus in a temp folder (the repo is never written to). Installs what is missing first.
#
#   scripts/fuzz.sh [RUNS] [FILTER]
#
#   RUNS    inputs each fuzzer runs (default 2000000)
#   FILTER  only the fuzzers whose name matches this extended regular expression
#
# A fuzzer that crashes, leaks, hangs, trips a sanitizer or breaks an invariant counts failed;
# its log and the input that did it are kept and their paths printed. Exits non-zero on any
# failure.
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${1:-2000000}"
filter="${2:-}"
build_dir=build-fuzz
if ! [[ "$runs" =~ ^[0-9]+$ ]] || [ "$runs" -eq 0 ]; then
  echo "fuzz.sh: RUNS must be a positive whole number, got '$runs'" >&2
  exit 2
fi

# The project's own packages, then clang and libFuzzer's runtime: Debian ships the runtime in
# libclang-rt-N-dev, which clang only recommends.
bash scripts/setup.sh
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
updated=false
install() {
  echo "fuzz.sh: installing $*"
  if [ "$updated" = false ]; then
    $SUDO apt-get update -qq
    updated=true
  fi
  $SUDO apt-get install -y -qq --no-install-recommends "$@"
}
if ! command -v clang++ >/dev/null; then install clang; fi
runtime="$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-$(uname -m).a"
if [ ! -f "$runtime" ]; then
  major="$(clang++ -dumpversion | cut -d. -f1)"
  install "libclang-rt-$major-dev"
fi
[ -f "$runtime" ] || { echo "fuzz.sh: libFuzzer's runtime is missing ($runtime)" >&2; exit 2; }

fuzzers=()
for src in tests/fuzz/*_fuzz.cpp; do
  name="$(basename "$src" .cpp)"
  if [ -z "$filter" ] || [[ "$name" =~ $filter ]]; then fuzzers+=("$name"); fi
done
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzzer matches '$filter'" >&2
  exit 2
fi

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAWLESS_FUZZ=ON \
  -DLAWLESS_BENCH=OFF >/dev/null
cmake --build "$build_dir" --target "${fuzzers[@]}"

work="$(mktemp -d "${TMPDIR:-/tmp}/lawless-fuzz.XXXXXX")"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
passed=0
failed=0
for name in "${fuzzers[@]}"; do
  seeds="tests/fuzz/corpus/${name%_fuzz}"
  dict="tests/fuzz/${name%_fuzz}.dict"
  dir="$work/$name"
  mkdir -p "$dir/corpus" "$dir/crashes"
  if [ -d "$seeds" ]; then cp "$seeds"/* "$dir/corpus/"; fi
  args=(-runs="$runs" -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$dir/crashes/")
  if [ -f "$dict" ]; then args+=(-dict="$dict"); fi

  start=$(date +%s%N)
  status=0
  "$build_dir/$name" "${args[@]}" "$dir/corpus" >"$dir/log" 2>&1 || status=$?
  ns=$(($(date +%s%N) - start))

  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  corpus=$(find "$dir/corpus" -type f | wc -l)
  awk -v n="$name" -v e="${execs:-0}" -v ns="$ns" -v c="$corpus" 'BEGIN {
    s = ns / 1e9; printf "%-20s %9d executions in %6.1f s, %8.0f exec/s, corpus %d inputs\n", n, e, s, (s > 0 ? e / s : 0), c }'
  if [ "$status" -eq 0 ] && [ "${execs:-0}" -ge "$runs" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "$name FAILED (exit status $status); log: $dir/log" >&2
    grep -E "^(==[0-9]+==ERROR|SUMMARY|.*invariant broken|.*runtime error)" "$dir/log" | head -5 >&2 ||
      tail -3 "$dir/log" >&2
    grep -m1 -o "Seed: [0-9]*" "$dir/log" | sed 's/^/  libFuzzer /' >&2 || true
    for input in "$dir/crashes"/*; do
      [ -e "$input" ] || continue
      echo "  input: $input (replay: $build_dir/$name $input)" >&2
      # The temp folder may not outlive the machine (CI): the input itself, when it is small.
      if [ "$(stat -c %s "$input")" -le 4096 ]; then echo "  input as base64: $(base64 -w0 "$input")" >&2; fi
    done
  fi
done

if [ "$failed" -eq 0 ]; then rm -rf "$work"; else echo "fuzz.sh: logs and inputs kept in $work" >&2; fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
