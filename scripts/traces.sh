#!/usr/bin/env bash
# Writes the traces and final-scene dumps of a fixed set of scripted headless runs, and of the
# no-display demo (twice in one data folder: a first run and a second one), into a folder, so
# two builds can be compared byte for byte:
#
#   scripts/traces.sh OUT [BINARY]     (BINARY defaults to ./build/lawless)
#   diff -r before/ after/
#
# The runs are scripts/trace_runs/*.txt; the first line of each gives the runner's arguments
# ("# args: --scene UiDemo --seconds 5"). Each run starts from an empty data folder.
set -euo pipefail
cd "$(dirname "$0")/.."

out="${1:?usage: scripts/traces.sh OUT [BINARY]}"
bin="${2:-./build/lawless}"
[ -x "$bin" ] || { echo "traces.sh: no binary at $bin (bash scripts/build.sh plain lawless)" >&2; exit 2; }
bin="$(realpath "$bin")"
mkdir -p "$out"
out="$(realpath "$out")"
data="${TMPDIR:-/tmp}/lawless-traces-data"

for script in scripts/trace_runs/*.txt; do
  name="$(basename "$script" .txt)"
  read -r -a args < <(sed -n '1s/^# args://p' "$script")
  rm -rf "$data/$name"
  if ! "$bin" --headless "${args[@]}" --input "$script" --trace "$out/$name.trace" --dump "$out/$name.dump" \
      --data-dir "$data/$name" 2>"$out/$name.log"; then
    echo "traces.sh: $name failed (see $out/$name.log)" >&2
    exit 1
  fi
done

# The app as it starts without a display: the scripted first minute, on standard output.
rm -rf "$data/demo"
for run in first second; do
  env -u DISPLAY -u WAYLAND_DISPLAY "$bin" --data-dir "$data/demo" >"$out/demo_$run.trace" 2>"$out/demo_$run.log"
done
rm -rf "$data"
echo "traces.sh: $(ls "$out"/*.trace | wc -l) traces in $out"
