# The pieces the benchmarks against live Apache share (bench/transfer and
# bench/tls, bench/tree, bench/digest): the run's work folder, the byte-for-
# byte check of a copy, the figures of a client's rounds, and one round of
# each transfer, ours and curl's, with their report. Sourced after
# bench/support/lib.sh. The transfer rounds use the caller's $transfer
# (zyn-bench-transfer), $port, $served (the served big file), $LIVE_DIR,
# $transfer_url (the collection's URL), $bytes and the array transfer_curl
# (curl's options for the run: the CA file over TLS).

# bench_workdir NAME: a fresh folder $work for the run; at exit the live
# server stops and the folder goes.
bench_workdir() {
  work=$(mktemp -d "/tmp/zyn-bench-$1.XXXXXX")
  trap bench_cleanup EXIT
}
bench_cleanup() {
  bench_stop_server LIVE
  rm -rf "$work"
}

# transfer_bytes SIZE: SIZE in bytes; K, M and G suffixes mean KiB, MiB, GiB.
transfer_bytes() {
  case "$1" in
    *[kK]) echo $((${1%?} * 1024)) ;;
    *[mM]) echo $((${1%?} * 1024 * 1024)) ;;
    *[gG]) echo $((${1%?} * 1024 * 1024 * 1024)) ;;
    *) echo "$1" ;;
  esac
}

# same COPY ORIGINAL WHAT: the copy, of a file or of a whole tree, must hold
# the original's bytes.
same() {
  local differs=0
  if [ -d "$2" ]; then
    diff -r "$1" "$2" >/dev/null || differs=1
  else
    cmp -s "$1" "$2" || differs=1
  fi
  if [ $differs = 1 ]; then
    echo "$3: the copy differs from the original" >&2
    exit 1
  fi
}

# ms NAME: the median milliseconds of the rounds timed into $work/NAME.t.
ms() { bench_col_median "$work/$1.t" 1; }

# bench_figures LABEL NAME: "LABEL  median ms  peak KiB" of those rounds.
bench_figures() {
  printf '%-14s %10.1f ms   peak %7.0f KiB\n' "$1" "$(ms "$2")" "$(bench_col_median "$work/$2.t" 2)"
}

# Each run starts with no file at its target and no dirty pages from the last.
run_down_ours() {
  bench_time_into "$work/down_ours.t" "$transfer" download 127.0.0.1 "$port" big.bin "$work/down.bin"
  same "$work/down.bin" "$served" "our download"
  rm -f "$work/down.bin" && sync
}
run_down_curl() {
  bench_time_into "$work/down_curl.t" curl -sf "${transfer_curl[@]}" -o "$work/down.bin" "$transfer_url/big.bin"
  same "$work/down.bin" "$served" "curl's download"
  rm -f "$work/down.bin" && sync
}
run_up_ours() {
  bench_time_into "$work/up_ours.t" "$transfer" upload 127.0.0.1 "$port" "$work/up.bin"
  same "$LIVE_DIR/up.bin" "$work/up.bin" "our upload"
  rm -f "$LIVE_DIR/up.bin" && sync
}
run_up_curl() {
  bench_time_into "$work/up_curl.t" curl -sf "${transfer_curl[@]}" -o /dev/null -T "$work/up.bin" \
    "$transfer_url/up.bin"
  same "$LIVE_DIR/up.bin" "$work/up.bin" "curl's upload"
  rm -f "$LIVE_DIR/up.bin" && sync
}

# transfer_report NAME:LABEL...: one line of figures for each transfer's
# rounds; sets $peak to the largest peak of our plain rounds.
transfer_report() {
  local pair
  for pair in "$@"; do
    bench_transfer_report "$work" "${pair%%:*}" "${pair#*:}" "$bytes"
  done
  peak=$(cat "$work/down_ours.t" "$work/up_ours.t" | awk '$2 > m { m = $2 } END { print m }')
}
