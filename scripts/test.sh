#!/usr/bin/env bash
# Installs what is missing, fails when a C++ source is not laid out as .clang-format says,
# builds everything twice (warnings as errors; then with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test in both builds, and
# runs every fuzz target for a bounded time in between.
# Widget tests run on the offscreen platform: no display is needed. The results tests get a
# PostgreSQL server of their own in each build from CTest's fixture (scripts/pgserver.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
# The sources as .clang-format lays them out (scripts/format.sh lays them out so).
bash "$root/scripts/format.sh" --check
# RX_JOBS caps the parallel compile and test jobs (default: all processors).
jobs=${RX_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen

cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRX_WERROR=ON >/dev/null
cmake --build "$root/build" -j "$jobs"
(cd "$root/build" && ctest --output-on-failure -j "$jobs")

# Every fuzz target for RX_FUZZ_SECONDS each (30 by default; 0 leaves fuzzing out).
fuzz_seconds=${RX_FUZZ_SECONDS:-30}
if [ "$fuzz_seconds" -gt 0 ]; then
  bash "$root/scripts/fuzz.sh" "$fuzz_seconds"
fi

cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRX_SANITIZE=ON -DRX_WERROR=ON >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$root/build-asan" && ctest --output-on-failure -j "$jobs")
