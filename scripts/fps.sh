#!/usr/bin/env bash
# Frames per second of the window under a virtual display (Mesa's software rasteriser), from
# the closing log line of screenshot runs: fixed frame time, no pacing, the same frames every
# run. Builds the Release app first unless --bin is given.
#
#   scripts/fps.sh [--cpus LIST] [--runs N] [--seconds S] [--scene NAME] [--bin PATH] [-- APP ARGS...]
#
#   --cpus LIST   CPUs to run on, as taskset takes them (e.g. 0,1); default: all of ours
#   --runs N      runs to make (default 3); each run's figure is printed, then the median
#   --seconds S   simulated seconds a run (default 10, at 60 frames a second)
#   --scene NAME  default RenderTest
# Anything after -- goes to the app, e.g. -- --quality low, -- --shadow-map 1024.
# LP_NUM_THREADS (llvmpipe's raster threads) defaults to the CPUs the process may use.
set -euo pipefail
cd "$(dirname "$0")/.."

cpus="" runs=3 seconds=10 scene=RenderTest bin=""
while [ $# -gt 0 ]; do
  case "$1" in
    --cpus) cpus="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --scene) scene="$2"; shift 2 ;;
    --bin) bin="$2"; shift 2 ;;
    --) shift; break ;;
    *) echo "fps.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
done
if ! command -v xvfb-run >/dev/null; then echo "fps.sh: needs xvfb-run (package xvfb)" >&2; exit 2; fi
if [ -z "$bin" ]; then
  bash scripts/build.sh release lawless >/dev/null
  bin=./build-release/lawless
fi
pin=()
if [ -n "$cpus" ]; then pin=(taskset -c "$cpus"); fi

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
figures=()
for ((i = 1; i <= runs; ++i)); do
  log="$data/run$i.log"
  "${pin[@]}" xvfb-run -a -s "-screen 0 1280x720x24" "$bin" --data-dir "$data" --scene "$scene" \
    --seconds "$seconds" --screenshot "$data/last.png" "$@" >"$log" 2>&1 || {
    echo "fps.sh: run $i failed:" >&2
    tail -5 "$log" >&2
    exit 1
  }
  fps=$(grep -o '([0-9.]* fps)' "$log" | tail -1 | tr -d '()a-z ')
  quality=$(grep -o 'quality [a-z]*' "$log" | head -1 || true)
  echo "run $i: $fps fps (${quality:-quality ?}; $(grep -o 'a frame: .*' "$log" | tail -1))"
  figures+=("$fps")
done
printf '%s\n' "${figures[@]}" | sort -n | awk '{ v[NR] = $1 } END {
  m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "median %.1f fps over %d runs (min %.1f, max %.1f)\n", m, NR, v[1], v[NR] }'
