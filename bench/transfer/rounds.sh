# The pieces the transfer benchmarks share (bench/transfer/run.sh over plain
# HTTP, bench/tls/run.sh over TLS): the size argument, the byte-for-byte
# check of a copy, and one round of each transfer, ours and curl's. Sourced
# after bench/listing/lib.sh. The rounds use the caller's $work, $transfer
# (zyn-bench-transfer), $port, $served (the served big file), $LIVE_DIR,
# $transfer_url (the collection's URL) and the array transfer_curl (curl's
# options for the run: the CA file over TLS).

# transfer_bytes SIZE: SIZE in bytes; K, M and G suffixes mean KiB, MiB, GiB.
transfer_bytes() {
  case "$1" in
    *[kK]) echo $((${1%?} * 1024)) ;;
    *[mM]) echo $((${1%?} * 1024 * 1024)) ;;
    *[gG]) echo $((${1%?} * 1024 * 1024 * 1024)) ;;
    *) echo "$1" ;;
  esac
}

# same FILE_A FILE_B WHAT: the copy must be byte for byte the original.
same() {
  if ! cmp -s "$1" "$2"; then
    echo "$3: the copy differs from the original" >&2
    exit 1
  fi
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
