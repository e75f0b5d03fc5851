#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite:
#   front-end unit tests, native tests (unit, integration against the simulated school, the
#   real desktop host under Xvfb), then the native tests again under ASan + UBSan, then short
#   libFuzzer runs of the parsers that read hostile input.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"

echo "== front end: unit tests"
(cd "$here/frontend" && npm run --silent test)

echo "== native: build and test"
"$here/scripts/build.sh" "$here/build"
ctest --test-dir "$here/build" --output-on-failure --timeout 600

echo "== native: AddressSanitizer + UndefinedBehaviorSanitizer"
KAVEL_BUILD_TYPE=Debug "$here/scripts/build.sh" "$here/build-sanitize" -DKAVEL_SANITIZE=ON \
  -DKAVEL_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"
# Leaks fail the run too; tests/sanitizer/lsan.supp names the few libraries' own (each with why).
# Every test runs except the journeys in a window or a browser (label gui), which drive the
# release build.
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$here/tests/sanitizer/lsan.supp":print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$here/build-sanitize" --output-on-failure --timeout 600 -LE gui

if [ -f "$here/tests/fuzz/CMakeLists.txt" ]; then
  echo "== native: fuzz targets (libFuzzer, short runs)"
  CC=clang CXX=clang++ cmake -S "$here" -B "$here/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKAVEL_BUILD_FUZZERS=ON -DKAVEL_BUILD_HOST=OFF -DKAVEL_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$here/build-fuzz" --parallel "$(nproc)" --target fuzz_start_page fuzz_reply \
    fuzz_timetable fuzz_grade_page fuzz_diary fuzz_attendance fuzz_discussions fuzz_date_label \
    fuzz_plain_record
  ctest --test-dir "$here/build-fuzz" --output-on-failure -L fuzz
fi
echo "== all tests passed"
