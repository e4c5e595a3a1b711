#!/usr/bin/env bash
# Whole-game speed of game B's gameplay scene, before and after: a Release build of this tree
# and one of an older commit, each measured on one pinned core, printed side by side.
#
#   scripts/speed.sh                  this tree against e3b4f4b
#   BEFORE=none scripts/speed.sh      this tree only
#
#   CPU=5       the core every measured process is pinned to (taskset)
#   BEFORE=REV  the commit of the "before" column, built from `git archive` in
#               $SPEED_DIR/REV (default ${TMPDIR:-/tmp}/lawless-speed) with this tree's
#               bench/scene_load_bench.cpp copied in, so both columns run the same benchmark
#   JOBS=6      parallel compile jobs
#   ROUNDS=5    rounds of measurements; each round measures every build once, in turn
#
# What it measures:
#   load        the gameplay scene's first load in a process: build through the app's scene
#               loader and first frame, its sounds included (bench/scene_load_bench.cpp,
#               BM_GamePlayFirstLoad, one fresh process per sample)
#   load again  a later load in the same process (its clips already made)
#   frames      the scene's headless frame loop alone, as a multiple of real time
#   1 frame     the whole process: `lawless --headless --scene PELMO_GamePlay --frames 1`
#               (start, load, one frame, teardown, exit; wall time)
#   120 s       `--seconds 120` of headless play, start to exit, as 120 s over the wall time
# Every figure is the median of its samples over all rounds. Wall times come from hyperfine when
# it is installed (apt-get install hyperfine), else from runs timed with date +%s%N.
set -euo pipefail
cd "$(dirname "$0")/.."

cpu="${CPU:-5}"
before="${BEFORE:-e3b4f4b}"
jobs="${JOBS:-6}"
rounds="${ROUNDS:-5}"
per_round=4       # one-frame processes a round
long_per_round=2  # 120-s runs a round
scene=PELMO_GamePlay
work="${SPEED_DIR:-${TMPDIR:-/tmp}/lawless-speed}"
mkdir -p "$work"
work="$(realpath "$work")"

build() {  # build SOURCE_DIR BUILD_DIR
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAWLESS_BENCH=ON >/dev/null
  cmake --build "$2" -j "$jobs" --target lawless scene_load_bench >/dev/null
}

after_build=build-release
echo "speed.sh: building this tree (Release) in $after_build" >&2
build . "$after_build"

before_build=""
if [[ "$before" != none ]]; then
  rev="$(git rev-parse --short "$before")"
  src="$work/$rev/src"
  if [[ ! -f "$src/CMakeLists.txt" ]]; then
    rm -rf "$src"
    mkdir -p "$src"
    git archive "$rev" | tar -x -C "$src"
  fi
  cp bench/scene_load_bench.cpp "$src/bench/"
  before_build="$work/$rev/build-release"
  echo "speed.sh: building $rev (Release) in $before_build" >&2
  build "$src" "$before_build"
fi

# From here on this script and everything it starts run on the one core (the builds above did
# not), so no measurement pays for starting taskset.
taskset -cp "$cpu" $$ >/dev/null

median() { python3 -c 'import statistics,sys; print(statistics.median(float(x) for x in sys.argv[1:]))' "$@"; }

samples="$work/samples"
rm -rf "$samples"
mkdir -p "$samples"
add() { echo "$3" >>"$samples/$1.$2"; }  # add COLUMN KEY VALUE

# Wall seconds of N runs of a command, one a line.
wall() {  # wall N CMD...
  local n="$1"
  shift
  if command -v hyperfine >/dev/null; then
    local json="$work/hyperfine.json"
    hyperfine -N --style none -w 1 -r "$n" --export-json "$json" "$*" >/dev/null 2>&1
    python3 -c 'import json,sys; print("\n".join(str(t) for t in json.load(open(sys.argv[1]))["results"][0]["times"]))' "$json"
  else
    local i t0 t1
    "$@" >/dev/null 2>&1
    for ((i = 0; i < n; ++i)); do
      t0=$(date +%s%N)
      "$@" >/dev/null 2>&1
      t1=$(date +%s%N)
      echo "$(((t1 - t0)))e-9"
    done
  fi
}

# One benchmark's JSON field from a scene_load_bench run.
bench_field() {  # bench_field JSON NAME_PREFIX FIELD
  python3 -c '
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b["name"].startswith(sys.argv[2]):
        if b.get("error_occurred"): sys.exit("speed.sh: " + b["name"] + ": " + b.get("error_message", "failed"))
        print(b[sys.argv[3]]); break
else:
    sys.exit("speed.sh: no benchmark " + sys.argv[2])' "$@"
}

# One round of every measurement of one build. The rounds alternate between the builds, so a
# neighbour's load on the shared core falls on both columns alike.
measure() {  # measure COLUMN BUILD_DIR
  local col="$1" dir="$2" data="$work/data-$1" json="$work/bench-$1.json" i t
  local bin="$dir/lawless" bench="$dir/scene_load_bench"
  for ((i = 0; i < 2; ++i)); do  # the first load of a process: one sample per process
    "$bench" --benchmark_filter='^BM_GamePlayFirstLoad' --benchmark_format=json >"$json" 2>/dev/null
    add "$col" load "$(bench_field "$json" BM_GamePlayFirstLoad real_time)"
  done
  "$bench" --benchmark_filter='^BM_GamePlay(Load|Frames)' --benchmark_format=json \
    --benchmark_min_time=0.2 >"$json" 2>/dev/null
  add "$col" again "$(bench_field "$json" BM_GamePlayLoad real_time)"
  add "$col" frames "$(bench_field "$json" BM_GamePlayFrames x_real_time)"
  mkdir -p "$data"  # kept across rounds: every run after the first finds the settings file
  for t in $(wall "$per_round" "$bin" --headless --scene "$scene" --frames 1 --data-dir "$data"); do
    add "$col" one "$(python3 -c 'import sys; print(float(sys.argv[1]) * 1000)' "$t")"
  done
  for t in $(wall "$long_per_round" "$bin" --headless --scene "$scene" --seconds 120 --data-dir "$data"); do
    add "$col" long "$(python3 -c 'import sys; print(120 / float(sys.argv[1]))' "$t")"
  done
}

columns=()
[[ -n "$before_build" ]] && columns+=(before)
columns+=(after)
declare -A dirs=([before]="$before_build" [after]="$after_build")
for ((round = 1; round <= rounds; ++round)); do
  echo "speed.sh: round $round of $rounds" >&2
  for c in "${columns[@]}"; do measure "$c" "${dirs[$c]}"; done
done
rm -rf "$work"/data-*

fmt() { python3 -c 'import sys; print(sys.argv[2] % float(sys.argv[1]))' "$1" "$2"; }
row() {  # row LABEL KEY FORMAT TARGET
  local label="$1" key="$2" format="$3" target="$4" line c
  line="$(printf '%-52s' "$label")"
  for c in "${columns[@]}"; do
    line+="$(printf '%12s' "$(fmt "$(median $(cat "$samples/$c.$key"))" "$format")")"
  done
  printf '%s   %s\n' "$line" "$target"
}

echo
echo "Game B's gameplay scene ($scene), Release, pinned to core $cpu; load average $(cut -d' ' -f1-3 /proc/loadavg)"
header="$(printf '%-52s' "")"
for c in "${columns[@]}"; do
  case "$c" in
    before) header+="$(printf '%12s' "$rev")" ;;
    after) header+="$(printf '%12s' "this tree")" ;;
  esac
done
printf '%s   %s\n' "$header" "target"
row "load: build to first frame, sound included (ms)" load "%.1f" "< 40"
row "load again, clips already made (ms)" again "%.1f" ""
row "process, one frame: start to exit (ms)" one "%.1f" "< 60"
row "120 s of play incl. load, start, exit (x real time)" long "%.0f" ">= 600 (stretch 1000)"
row "frame loop alone (x real time)" frames "%.0f" ""
