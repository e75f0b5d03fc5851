#!/usr/bin/env bash
# Builds the front end, then the native programs (the host embeds the front end's build output).
# Usage: scripts/build.sh [BUILD_DIR] [extra cmake options...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
shift || true
(cd "$here/frontend" && npm run --silent build)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${KAVEL_BUILD_TYPE:-Release} "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
