#!/usr/bin/env bash
# Fuzzes every libFuzzer target under fuzz/ for SECONDS each (default 30), with AddressSanitizer
# and UndefinedBehaviorSanitizer, starting from the corpus in fuzz/corpus/. Installs clang and
# its fuzzer runtime when missing and builds in build-fuzz/ (separate from the other builds).
# New inputs the fuzzer finds stay in build-fuzz/corpus/<target>/; a crashing input is kept as
# build-fuzz/findings/<target>/crash-* and the script fails, naming the targets.
# RX_JOBS sets the number of parallel compile jobs (default: all processors).
set -euo pipefail
seconds=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" clang libclang-rt-14-dev
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRX_FUZZ=ON -DRX_WERROR=ON >/dev/null
mapfile -t targets <"$build/fuzz/targets.txt"
cmake --build "$build" -j "${RX_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
failed=()
for t in "${targets[@]}"; do
  corpus=("$root/fuzz/corpus/$t")
  [[ $t == decode_* ]] && corpus+=("$root/fuzz/corpus/decode")
  existing=()
  for d in "${corpus[@]}"; do [ -d "$d" ] && existing+=("$d"); done
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  echo "== $t: ${seconds} s"
  if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$t/" "$build/corpus/$t" "${existing[@]}" \
      2>"$build/findings/$t/log.txt"; then
    failed+=("$t")
    tail -n 40 "$build/findings/$t/log.txt"
  else
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$build/findings/$t/log.txt" || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "findings in: ${failed[*]} (inputs in $build/findings/)"
  exit 1
fi
echo "no findings in ${#targets[@]} targets"
