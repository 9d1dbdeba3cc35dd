#!/usr/bin/env bash
# Soak against live Apache: 10,000 exchanges on one kept-alive connection
# (listings, downloads, uploads, GETs) and 1,000 Connect/Disconnect cycles,
# with open file descriptors and resident and peak memory at the start and
# the end of each phase. Fails when descriptors or memory grow.
#
#   bench/soak/run.sh           10,000 exchanges, 1,000 cycles
#   bench/soak/run.sh quick     500 exchanges, 100 cycles (CI)
#
# Environment: ZYN_BENCH_BUILD (build folder, as for every benchmark).
set -euo pipefail
source "$(dirname "$0")/../support/lib.sh"

exchanges=10000
cycles=1000
if [ "${1:-}" = quick ]; then
  exchanges=500
  cycles=100
fi
bench_build_targets zyn-bench-soak
"$bench_build/bench/soak/zyn-bench-soak" "$exchanges" "$cycles"
