#!/usr/bin/env bash
# Builds the native core in Release and runs every benchmark fully, printing the reports.
# Usage: scripts/bench.sh [BUILD_DIR] [extra Google Benchmark options...]
#   e.g. scripts/bench.sh build-release --benchmark_filter=Envelope
# The native benchmarks need neither the front end nor the desktop host; the start-up benchmark
# at the end builds both (in build/) and runs under xvfb-run.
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

# Start-up and memory of the desktop host against a bare GTK + WebKitGTK window (same X server,
# alternating runs; ratios printed). Needs the front end and the host: built in build/.
if command -v xvfb-run >/dev/null && command -v node >/dev/null; then
  (cd "$here/frontend" && npm run --silent build)
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
  cmake --build "$here/build" --parallel "$(nproc)" --target kavel kavel_bare_window
  echo "== startup_bench"
  xvfb-run -a node "$here/tests/bench/startup_bench.mjs" "$here/build/host/kavel" \
    "$here/build/tests/bench/kavel_bare_window" "${KAVEL_STARTUP_RUNS:-6}"
fi
