#!/usr/bin/env bash
# Configures and builds one build folder.
#   scripts/build.sh [plain|sanitize|release] [targets...]
set -euo pipefail
cd "$(dirname "$0")/.."

kind="${1:-plain}"
shift || true
case "$kind" in
  plain) dir=build; flags=(-DCMAKE_BUILD_TYPE=Debug) ;;
  sanitize) dir=build-sanitize; flags=(-DCMAKE_BUILD_TYPE=Debug -DLAWLESS_SANITIZE=ON -DLAWLESS_BENCH=OFF) ;;
  release) dir=build-release; flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  *) echo "build.sh: unknown build kind '$kind' (plain, sanitize, release)" >&2; exit 2 ;;
esac
if [ "${CI:-}" = "true" ]; then flags+=(-DLAWLESS_WERROR=ON); fi

cmake -S . -B "$dir" -G Ninja "${flags[@]}" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build "$dir" --target "$@"
else
  cmake --build "$dir"
fi
