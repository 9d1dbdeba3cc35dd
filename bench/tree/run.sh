#!/usr/bin/env bash
# Tree benchmark: a folder of many small files (10 folders of 100 files of
# 4 KiB) uploaded with UploadFolder and downloaded back with
# DownloadCollection on live Apache, against curl doing the same MKCOLs and
# PUTs (and GETs) in one process on one kept-alive connection. Both trees
# are compared with the original after every run. Goal: our time at most
# 1.2 times curl's.
#
#   bench/tree/run.sh           10 folders of 100 files of 4096 bytes
#   bench/tree/run.sh quick     10 folders of 10 files (CI: keeps it from rotting)
#
# Environment: ZYN_BENCH_ROUNDS (default 5), ZYN_BENCH_BUILD (build folder).
# Every figure is the median of the alternating rounds; every process is
# timed whole (ours lists /dav/ first, as the window does, and lists each
# collection it makes or reads, which curl is spared: it is told the names).
set -euo pipefail
source "$(dirname "$0")/../support/lib.sh"
source "$(dirname "$0")/../support/rounds.sh"

folders=10 files=100 bytes=4096
if [ "${1:-}" = quick ]; then
  files=10
  bench_rounds=${ZYN_BENCH_ROUNDS:-3}
fi

bench_build_targets bench_tree
tree="$bench_build/bench/tree/zyn-bench-tree"
bench_workdir tree

"$tree" make "$work/tree" "$folders" "$files" "$bytes"
ZYN_BENCH_MAX_KEEPALIVE=0 bench_start_server LIVE "$(bench_bin zyn-bench-davserver)"
port=$LIVE_PORT
base="http://127.0.0.1:$port/dav"
echo "== $((folders * files)) files of $bytes bytes in $folders folders on live Apache; $bench_rounds rounds"

# curl's part: one config file of transfers joined by "next", so that one
# process runs them all on one connection.
{
  echo "url = \"$base/tree/\""
  echo "request = \"MKCOL\""
  echo "output = \"/dev/null\""
  for d in "$work"/tree/*/; do
    d=$(basename "$d")
    printf 'next\nurl = "%s/tree/%s/"\nrequest = "MKCOL"\noutput = "/dev/null"\n' "$base" "$d"
    for f in "$work/tree/$d"/*; do
      printf 'next\nupload-file = "%s"\nurl = "%s/tree/%s/%s"\noutput = "/dev/null"\n' \
        "$f" "$base" "$d" "$(basename "$f")"
    done
  done
} >"$work/curl-up.conf"
{
  first=1
  for d in "$work"/tree/*/; do
    d=$(basename "$d")
    for f in "$work/tree/$d"/*; do
      f=$(basename "$f")
      [ $first = 1 ] || echo next
      first=0
      printf 'url = "%s/tree/%s/%s"\noutput = "%s/down/tree/%s/%s"\ncreate-dirs\nfail\n' \
        "$base" "$d" "$f" "$work" "$d" "$f"
    done
  done
} >"$work/curl-down.conf"

# The rounds of a whole tree, in place of the transfer rounds of one file.
fresh_server() { rm -rf "$LIVE_DIR/tree" && sync; }
fresh_local() { rm -rf "$work/down" && mkdir -p "$work/down" && sync; }

run_up_ours() {
  fresh_server
  bench_time_into "$work/up_ours.t" "$tree" upload 127.0.0.1 "$port" "$work/tree"
  same "$work/tree" "$LIVE_DIR/tree" "our upload"
}
run_up_curl() {
  fresh_server
  bench_time_into "$work/up_curl.t" curl -s -K "$work/curl-up.conf"
  same "$work/tree" "$LIVE_DIR/tree" "curl's upload"
}
run_down_ours() {
  fresh_local
  bench_time_into "$work/down_ours.t" "$tree" download 127.0.0.1 "$port" tree "$work/down"
  same "$work/tree" "$work/down/tree" "our download"
}
run_down_curl() {
  fresh_local
  bench_time_into "$work/down_curl.t" curl -s -K "$work/curl-down.conf"
  same "$work/tree" "$work/down/tree" "curl's download"
}

bench_alternate "$bench_rounds" up_ours up_curl
# The downloads read the tree the last upload left.
bench_alternate "$bench_rounds" down_ours down_curl

printf '%-22s %10.1f ms\n' "upload (ours)" "$(ms up_ours)" "upload (curl)" "$(ms up_curl)" \
  "download (ours)" "$(ms down_ours)" "download (curl)" "$(ms down_curl)"
echo "== summary (goals: ratios <= 1.2)"
echo "ratio tree-upload/curl: $(bench_div "$(ms up_ours)" "$(ms up_curl)")"
echo "ratio tree-download/curl: $(bench_div "$(ms down_ours)" "$(ms down_curl)")"
