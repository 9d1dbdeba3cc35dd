#!/usr/bin/env bash
# Transfer benchmarks: Download and Upload of one big file on live Apache
# against curl -o and curl -T, the bytes compared after every run, and the
# peak memory of our process (goal: 16 MiB whatever the size). Ours runs
# twice: without and with a progress callback set (goal: at most 2% slower).
#
#   bench/transfer/run.sh           1 GiB
#   bench/transfer/run.sh quick     16 MiB (CI: keeps it from rotting)
#   bench/transfer/run.sh SIZE      SIZE bytes; K, M and G suffixes mean KiB, MiB, GiB
#
# Environment: ZYN_BENCH_ROUNDS (default 5), ZYN_BENCH_BUILD (build folder).
# Every figure is the median of the alternating rounds; every process is
# timed whole (ours lists /dav/ before it transfers, as the window does).
set -euo pipefail
source "$(dirname "$0")/../support/lib.sh"
source "$(dirname "$0")/../support/rounds.sh"

size_arg=${1:-1G}
if [ "$size_arg" = quick ]; then
  size_arg=16M
  bench_rounds=${ZYN_BENCH_ROUNDS:-3}
fi
bytes=$(transfer_bytes "$size_arg")

bench_build_targets bench_transfer
transfer="$bench_build/bench/transfer/zyn-bench-transfer"
bench_workdir transfer

"$transfer" make "$work/up.bin" "$bytes"
bench_start_server LIVE "$(bench_bin zyn-bench-davserver)" --file big.bin "$bytes"
port=$LIVE_PORT
served="$LIVE_DIR/big.bin"
transfer_url="http://127.0.0.1:$port/dav"
transfer_curl=()
echo "== transfers of $bytes bytes on live Apache; $bench_rounds rounds"

run_down_prog() {
  ZYN_BENCH_PROGRESS=1 bench_time_into "$work/down_prog.t" "$transfer" download 127.0.0.1 "$port" big.bin "$work/down.bin"
  same "$work/down.bin" "$served" "our download with progress"
  rm -f "$work/down.bin" && sync
}
run_up_prog() {
  ZYN_BENCH_PROGRESS=1 bench_time_into "$work/up_prog.t" "$transfer" upload 127.0.0.1 "$port" "$work/up.bin"
  same "$LIVE_DIR/up.bin" "$work/up.bin" "our upload with progress"
  rm -f "$LIVE_DIR/up.bin" && sync
}

sync
bench_alternate "$bench_rounds" down_ours down_prog down_curl
bench_alternate "$bench_rounds" up_ours up_prog up_curl

transfer_report down_ours:download down_prog:+progress "down_curl:curl -o" \
  up_ours:upload up_prog:+progress "up_curl:curl -T"
echo "== summary (goals: throughput ratios >= 0.95, progress ratios >= 0.98, our peak <= 16384 KiB)"
echo "ratio download/curl: $(bench_div "$(ms down_curl)" "$(ms down_ours)")"
echo "ratio upload/curl: $(bench_div "$(ms up_curl)" "$(ms up_ours)")"
echo "ratio download progress/none: $(bench_div "$(ms down_ours)" "$(ms down_prog)")"
echo "ratio upload progress/none: $(bench_div "$(ms up_ours)" "$(ms up_prog)")"
echo "our peak rss: $peak KiB"
# What the progress meter alone costs for this size, in the client's read
# blocks and in small reads (a slow link).
"$transfer" meter "$bytes" 262144
"$transfer" meter "$bytes" 16384
