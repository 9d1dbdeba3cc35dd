# Runs one libFuzzer target for a number of seconds (sourced by fuzz/*/run.sh).
#
#   fuzz_run TARGET SEEDS_DIR SECONDS [EXTRA LIBFUZZER FLAGS...]
#
# ZYN_FUZZ_BUILD names the clang build folder (default build/fuzz under the
# repository), configured and built here when the target is missing. New
# inputs the fuzzer finds go to a working corpus in the build folder (the
# seeds in the repository stay as they are); a crash leaves its input in
# the build folder's fuzz-artifacts/TARGET/ and fails the run.
# Prints "fuzz TARGET: N executions in S s, K findings".

fuzz_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
fuzz_build=${ZYN_FUZZ_BUILD:-$fuzz_root/build/fuzz}

fuzz_run() {
  local target=$1 seeds=$2 seconds=$3
  shift 3
  if [ ! -f "$fuzz_build/CMakeCache.txt" ]; then
    cmake -S "$fuzz_root" -B "$fuzz_build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
      -DZYN_BUILD_FUZZ=ON -DZYN_BUILD_TESTS=OFF -DZYN_BUILD_APP=OFF -DZYN_BUILD_BENCH=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$fuzz_build" --target "$target" -j "$(nproc)" >/dev/null
  local bin
  bin=$(find "$fuzz_build" -type f -name "$target" -perm -u+x | head -n 1)
  if [ -z "$bin" ]; then
    echo "fuzz $target: not built in $fuzz_build" >&2
    return 1
  fi
  local corpus="$fuzz_build/fuzz-corpus/$target" artifacts="$fuzz_build/fuzz-artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  local log rc=0
  log=$(mktemp)
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$bin" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$@" "$corpus" "$seeds" >"$log" 2>&1 || rc=$?
  local runs findings
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  findings=$(find "$artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' -o -name 'slow-unit-*' \) -newer "$log" | wc -l)
  echo "fuzz $target: ${runs:-0} executions in $seconds s, $findings findings"
  if [ "$rc" -ne 0 ]; then
    grep -E 'ERROR|invariant|SUMMARY|==[0-9]+==|Test unit written' "$log" | head -n 30 >&2
    echo "fuzz $target failed (exit $rc); log: $log" >&2
    return "$rc"
  fi
  rm -f "$log"
}
