#!/usr/bin/env bash
# Kills the app with SIGKILL while it flushes its settings store, again and again in one data
# folder, and checks after every kill that the store survived:
#
#   scripts/kill_flush.sh [KILLS] [BINARY]     (KILLS defaults to 1000, BINARY to ./build/lawless)
#
# Each round starts the EngineDemo scene headless with a pause and a resume every few frames
# (every pause flushes the store, so most of the run is spent flushing) and kills it after a
# random 20 to 170 ms: before its load, during it, or in the middle of a flush. Then:
#   - the backup, when there is one, must load as a settings file of its own (copied alone into
#     a scratch folder, the app must say "loaded N values from settings.json");
#   - the next start in the data folder must load the old store or the new one, with none of the
#     seeded keys lost (see below): "loaded N values
#     from settings.json" or from the backup, and never "no good settings file", "starting with
#     an empty store", "damaged", "first run" or a failed flush.
# The closing line is "N passed, M failed"; the exit status is 1 when any round failed (its
# folder and logs are kept and named), 2 on bad arguments.
set -euo pipefail
cd "$(dirname "$0")/.."

kills="${1:-1000}"
bin="${2:-./build/lawless}"
if ! [[ "$kills" =~ ^[0-9]+$ ]] || [ "$kills" -lt 1 ]; then
  echo "kill_flush.sh: KILLS must be a whole number of at least 1, not '$kills'" >&2
  exit 2
fi
[ -x "$bin" ] || { echo "kill_flush.sh: no binary at $bin (bash scripts/build.sh plain lawless)" >&2; exit 2; }
bin="$(realpath "$bin")"

work="$(mktemp -d "${TMPDIR:-/tmp}/lawless-kill-flush.XXXXXX")"
keep=0
trap '[ "$keep" -eq 1 ] || rm -rf "$work"' EXIT
data="$work/data"
check="$work/check"

# A pause every three frames, the resume a frame and a half later, for 100 seconds of script
# time: far more flushes than any round lives to make.
script="$work/pause_resume.txt"
awk 'BEGIN { for (k = 1; k <= 2000; k++) printf "at %.4f pause\nat %.4f resume\n", k * 0.05, k * 0.05 + 0.025 }' \
  >"$script"
run_args=(--headless --scene EngineDemo --data-dir)

loaded_main='settings: loaded [0-9]+ values from settings\.json$'
loaded_any='settings: (loaded [0-9]+ values from (settings\.json|the backup settings\.json\.bak)$|settings\.json is missing; loaded [0-9]+ values from the backup settings\.json\.bak$)'
bad='no good settings file|starting with an empty store|damaged|first run|settings: .*failed|cannot read|cannot use'

# The store starts with every key the games and the shell keep (shell/stored_keys.h: each fixed
# key, and one of each numbered family), each with a value of its type, so every flush writes them
# all; one clean start then makes the store the rounds work on, and its value count is the least
# every later start must load.
mkdir -p "$data"
awk '
  /inline constexpr std::string_view k[A-Za-z0-9]+ = "/ {
    match($0, /k[A-Za-z0-9]+ =/); name = substr($0, RSTART, RLENGTH - 2)
    match($0, /= "[^"]*"/); text[name] = substr($0, RSTART + 3, RLENGTH - 4)
  }
  /FixedKey\{k[A-Za-z0-9]+, KeyType::/ {
    match($0, /\{k[A-Za-z0-9]+,/); name = substr($0, RSTART + 1, RLENGTH - 2)
    match($0, /KeyType::[A-Za-z]+/); type = substr($0, RSTART + 9, RLENGTH - 9)
    key = text[name]
    if (key == "SettingsFrameCap") value = "{\"int\": 60}"
    else if (type == "Int") value = "{\"int\": 1}"
    else if (type == "Float") value = "{\"float\": 1.0}"
    else if (key == "SettingsControlMode") value = "{\"string\": \"simple\"}"
    else if (key == "SettingsQuality") value = "{\"string\": \"auto\"}"
    else if (key == "SettingsKeyBindings") value = "{\"string\": \"W=Up|;\"}"
    else value = "{\"string\": \"2026-01-01T10:00:00+00:00\"}"
    keys[++n] = "\"" key "\": " value
  }
  END {
    keys[++n] = "\"Vehicle1Unlocked\": {\"int\": 1}"; keys[++n] = "\"Product1Unlocked\": {\"int\": 1}"
    keys[++n] = "\"Gun1\": {\"int\": 1}"; keys[++n] = "\"WeaponLocked1\": {\"int\": 1}"
    keys[++n] = "\"WeaponUpgradeLevel1\": {\"int\": 1}"; keys[++n] = "\"WeaponDamage1\": {\"float\": 1.0}"
    printf "{\"version\": 1, \"values\": {\n"
    for (i = 1; i <= n; i++) printf "%s%s\n", keys[i], (i < n ? "," : "")
    printf "}}\n"
  }' shell/stored_keys.h >"$data/settings.json"
if ! "$bin" "${run_args[@]}" "$data" --frames 5 2>"$work/seed.log" || ! grep -qE "$loaded_main" "$work/seed.log"; then
  echo "kill_flush.sh: the first start failed or did not load the seeded store (see $work/seed.log)" >&2
  keep=1
  exit 1
fi
"$bin" "${run_args[@]}" "$data" --frames 1 2>"$work/count.log" || true
count=$(grep -oE "$loaded_main" "$work/count.log" | grep -oE '[0-9]+' | head -1)
if [ -z "$count" ] || [ "$count" -lt 40 ]; then
  echo "kill_flush.sh: the seeded store holds ${count:-no} values, fewer than its keys (see $work/count.log)" >&2
  keep=1
  exit 1
fi

passed=0
failed=0
ended=0
early=0
late=0
start_s=$SECONDS

fail() {  # round, why, log
  failed=$((failed + 1))
  keep=1
  local kept="$work/failed-$1"
  mkdir -p "$kept"
  cp -a "$data" "$kept/data" 2>/dev/null || true
  echo "kill_flush.sh: round $1: $2 (kept in $kept)" >&2
  if [ -n "${3:-}" ]; then
    cp "$3" "$kept/" 2>/dev/null || true
    grep -E 'settings|lawless' "$3" | sed 's/^/    /' >&2 || true
  fi
}

for ((round = 1; round <= kills; round++)); do
  "$bin" "${run_args[@]}" "$data" --seconds 101 --input "$script" 2>"$work/killed.log" &
  pid=$!
  sleep "0.$(printf '%03d' $((20 + RANDOM % 151)))"
  kill -KILL "$pid" 2>/dev/null || true
  status=0
  { wait "$pid"; } 2>/dev/null || status=$?
  ok=1
  if [ "$status" -eq 0 ]; then
    ended=$((ended + 1))  # it was done before the kill came
  elif [ "$status" -ne 137 ]; then
    fail "$round" "the run failed by itself (exit status $status)" "$work/killed.log"
    ok=0
  elif ! grep -q 'settings: ' "$work/killed.log"; then
    early=$((early + 1))  # killed before the store was loaded
  else
    late=$((late + 1))
  fi

  if [ -e "$data/settings.json.bak" ]; then
    rm -rf "$check" && mkdir -p "$check"
    if ! cp "$data/settings.json.bak" "$check/settings.json" 2>/dev/null; then
      fail "$round" "the backup is not a file that can be copied"
      ok=0
    elif ! "$bin" "${run_args[@]}" "$check" --frames 1 2>"$work/backup.log" ||
        ! grep -qE "$loaded_main" "$work/backup.log" || grep -qE "$bad" "$work/backup.log"; then
      fail "$round" "the backup is not a good settings file" "$work/backup.log"
      ok=0
    fi
  fi
  if ! "$bin" "${run_args[@]}" "$data" --frames 1 2>"$work/next.log" ||
      ! grep -qE "$loaded_any" "$work/next.log" || grep -qE "$bad" "$work/next.log"; then
    fail "$round" "the next start did not load the old or the new store" "$work/next.log"
    ok=0
  elif [ "$(grep -oE 'loaded [0-9]+ values' "$work/next.log" | grep -oE '[0-9]+' | head -1)" -lt "$count" ]; then
    # The runs may add keys of their own, but never lose one.
    fail "$round" "the next start loaded fewer than the $count values of the seeded store" "$work/next.log"
    ok=0
  fi
  [ "$ok" -eq 1 ] && passed=$((passed + 1))
done

echo "kill_flush.sh: $kills kills in $((SECONDS - start_s)) s: $early before the store was loaded, $late after," \
  "$ended runs ended before their kill"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
