#!/usr/bin/env bash
# Runs every benchmark, bench/*/run.sh, one after the other, and prints their
# figures and "ratio <name>: <value>" lines.
#
#   scripts/bench.sh          every benchmark at its default sizes
#   scripts/bench.sh quick    every benchmark once at its smallest size (CI)
#
# All of them share one Release build folder, ZYN_BENCH_BUILD (default
# build/bench), configured here when it does not exist yet; each run.sh
# builds the targets it needs. Exits non-zero when any benchmark failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mode=${1:-}
if [ -n "$mode" ] && [ "$mode" != quick ]; then
  echo "usage: $0 [quick]" >&2
  exit 2
fi

export ZYN_BENCH_BUILD=${ZYN_BENCH_BUILD:-$root/build/bench}
[ "$mode" = quick ] && export ZYN_BENCH_QUICK=1
if [ ! -f "$ZYN_BENCH_BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$ZYN_BENCH_BUILD" -DCMAKE_BUILD_TYPE=Release -DZYN_BUILD_BENCH=ON >/dev/null
fi

failed=()
for run in bench/*/run.sh; do
  printf '\n==== %s %s\n' "$run" "$mode"
  if ! bash "$run" $mode; then
    failed+=("$run")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "benchmarks failed: ${failed[*]}" >&2
  exit 1
fi
echo "benchmarks: all ran"
