#!/usr/bin/env bash
# The exchange log's cost: a 10,000-entry listing and a 1 GiB download, each
# run without and with a log attached (goal: at most 2 % slower with it).
#
#   bench/exchangelog/run.sh          10,000 entries, 1 GiB, 11 rounds
#   bench/exchangelog/run.sh quick    1,000 entries, 64 MiB, 3 rounds (CI)
#
# Environment: ZYN_BENCH_ROUNDS, ZYN_BENCH_BUILD (build folder).
set -euo pipefail
source "$(dirname "$0")/../support/lib.sh"

entries=10000
bytes=$((1024 * 1024 * 1024))
rounds=${ZYN_BENCH_ROUNDS:-11}
if [ "${1:-}" = quick ]; then
  entries=1000
  bytes=$((64 * 1024 * 1024))
  rounds=${ZYN_BENCH_ROUNDS:-3}
fi
bench_build_targets zyn-bench-exchangelog
"$bench_build/bench/exchangelog/zyn-bench-exchangelog" "$entries" "$bytes" "$rounds"
