#!/usr/bin/env bash
# Builds the native core in Release and runs every benchmark fully, printing the reports.
# Usage: scripts/bench.sh [BUILD_DIR] [extra Google Benchmark options...]
#   e.g. scripts/bench.sh build-release --benchmark_filter=Envelope
# The front end and the desktop host are not needed for the benchmarks.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-release}
shift || true
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVEL_BUILD_HOST=OFF \
  -DKAVEL_BUILD_BENCHMARKS=ON >/dev/null
# Every benchmark is registered with CTest under the label "bench"; run the same programs.
mapfile -t benches < <(ctest --test-dir "$build" -L bench --show-only=json-v1 |
  python3 -c 'import json,sys; [print(t["command"][0]) for t in json.load(sys.stdin)["tests"]]')
targets=()
for b in "${benches[@]}"; do targets+=("$(basename "$b")"); done
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"
for b in "${benches[@]}"; do
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true "$@"
done
