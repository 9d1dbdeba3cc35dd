#!/usr/bin/env bash
# HTTPS benchmarks on live Apache with mod_ssl (a certificate from a CA made
# for the run, trusted by both clients through its file): Download and
# Upload of one big file against curl -o and curl -T over TLS, the bytes
# compared after every run and our peak memory (goal: 16 MiB whatever the
# size); then a listing of N files against curl's PROPFIND over TLS.
#
#   bench/tls/run.sh                 1 GiB transfers, 10,000-file listing
#   bench/tls/run.sh quick           16 MiB, 1,000 files (CI: keeps it from rotting)
#   bench/tls/run.sh SIZE [FILES]    SIZE bytes (K, M, G suffixes), FILES files
#
# Environment: ZYN_BENCH_ROUNDS (default 5), ZYN_BENCH_BUILD (build folder).
# Every figure is the median of the alternating rounds; every process is
# timed whole, handshake included (ours lists /dav/ before it transfers).
set -euo pipefail
source "$(dirname "$0")/../support/lib.sh"
source "$(dirname "$0")/../support/rounds.sh"

size_arg=${1:-1G}
files=${2:-10000}
if [ "$size_arg" = quick ]; then
  size_arg=16M files=1000
  bench_rounds=${ZYN_BENCH_ROUNDS:-3}
fi
bytes=$(transfer_bytes "$size_arg")

bench_build_targets bench_tls
transfer="$bench_build/bench/transfer/zyn-bench-transfer"
refresh=$(bench_bin zyn-bench-refresh)
bench_workdir tls
ca="$work/ca.pem"
export ZYN_BENCH_CA=$ca
# Both clients trust the run's CA through its file; a system store named in
# the environment (SSL_CERT_FILE: a bundle parsed whole at start) would
# cost ours alone, as curl's --cacert replaces its store.
unset SSL_CERT_FILE SSL_CERT_DIR

"$transfer" make "$work/up.bin" "$bytes"
bench_start_server LIVE "$(bench_bin zyn-bench-davserver)" --tls "$ca" --file big.bin "$bytes"
port=$LIVE_PORT
url="https://127.0.0.1:$port/dav"
served="$LIVE_DIR/big.bin"
transfer_url=$url
transfer_curl=(--cacert "$ca")
echo "== transfers of $bytes bytes over TLS on live Apache; $bench_rounds rounds"

sync
bench_alternate "$bench_rounds" down_ours down_curl
bench_alternate "$bench_rounds" up_ours up_curl
bench_stop_server LIVE

transfer_report down_ours:download "down_curl:curl -o" up_ours:upload "up_curl:curl -T"

echo "== listing of $files files over TLS on live Apache; $bench_rounds rounds"
bench_allprop_body "$work/allprop.xml"
bench_start_server LIVE "$(bench_bin zyn-bench-davserver)" --tls "$ca" --files "$files"
port=$LIVE_PORT
url="https://127.0.0.1:$port/dav"
check=$("$refresh" 127.0.0.1 "$port" /dav/)
echo "check: $check"
if [[ "$check" != "entries $((files + 1)) status 207 "* ]]; then
  echo "Refresh over TLS listed the wrong entries (want $((files + 1)))" >&2
  exit 1
fi
run_refresh() { bench_time_into "$work/refresh.t" "$refresh" 127.0.0.1 "$port" /dav/; }
run_propfind() {
  bench_time_into "$work/propfind.t" curl -s --cacert "$ca" -X PROPFIND -H "Depth: 1" \
    --data-binary "@$work/allprop.xml" -o /dev/null "$url/"
}
bench_alternate "$bench_rounds" refresh propfind
bench_stop_server LIVE
bench_figures refresh refresh
bench_figures "curl PROPFIND" propfind

echo "== summary (goals: transfer ratios >= 0.95, our peak <= 16384 KiB, refresh <= 1.1)"
echo "ratio tls-download/curl: $(bench_div "$(ms down_curl)" "$(ms down_ours)")"
echo "ratio tls-upload/curl: $(bench_div "$(ms up_curl)" "$(ms up_ours)")"
echo "ratio tls-refresh/curl: $(bench_div "$(ms refresh)" "$(ms propfind)")"
echo "our peak rss: $peak KiB"
