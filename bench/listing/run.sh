#!/usr/bin/env bash
# Listing benchmarks: what a Refresh costs the client, how it keeps up with a
# live Apache, and how much memory a big listing takes.
#
#   bench/listing/run.sh            replay 10k and 100k, live 1k, 10k and 100k
#                                   (cadaver up to 10k), memory at 100k
#   bench/listing/run.sh quick      replay 10k, live 1k (CI: keeps it from rotting)
#   bench/listing/run.sh full       as the default, and cadaver at 100k too (~2 min a run)
#   bench/listing/run.sh N [N...]   those entry counts, for replay and live alike
#
# Every mode also lists tiny responses (an href and nothing else), 5 million of
# them (quick: 100,000; ZYN_BENCH_TINY sets the count, 0 leaves them out),
# for the memory that one listed entry costs.
#
# Environment: ZYN_BENCH_ROUNDS (default 5), ZYN_BENCH_BUILD (build folder),
# ZYN_BENCH_CADAVER_MAX (largest live size that cadaver lists; default 10000).
#
# Every figure is the median of the alternating rounds; every process is timed
# whole (start, connect, PROPFIND, parse, exit), ours included.
set -euo pipefail
source "$(dirname "$0")/../support/lib.sh"

replay_sizes=(10000 100000)
live_sizes=(1000 10000 100000)
cadaver_max=${ZYN_BENCH_CADAVER_MAX:-10000}
tiny=${ZYN_BENCH_TINY:-5000000}
case "${1:-}" in
  "") ;;
  quick) replay_sizes=(10000) live_sizes=(1000) bench_rounds=${ZYN_BENCH_ROUNDS:-3} tiny=${ZYN_BENCH_TINY:-100000} ;;
  full) cadaver_max=${ZYN_BENCH_CADAVER_MAX:-100000} ;;
  *) replay_sizes=("$@") live_sizes=("$@") ;;
esac

bench_build_targets bench_listing
work=$(mktemp -d /tmp/zyn-bench-listing.XXXXXX)
cleanup() {
  bench_stop_server REPLAY
  bench_stop_server LIVE
  rm -rf "$work"
}
trap cleanup EXIT
body="$work/allprop.xml"
bench_allprop_body "$body"
mkdir -p "$work/home" # cadaver reads ~/.netrc; an empty home keeps it out
printf 'ls\nquit\n' >"$work/cadaver.in"

refresh=$(bench_bin zyn-bench-refresh)
neon="$bench_build/bench/listing/zyn-bench-neon"
url_port=""

# Ours also reports its time inside the process (Connect and Refresh alone),
# kept in refresh.in beside the whole-process figures.
run_refresh() {
  bench_time_into "$work/refresh.t" -o "$work/refresh.out" "$refresh" 127.0.0.1 "$url_port" /dav/
  awk '{ print $NF }' "$work/refresh.out" >>"$work/refresh.in"
}
# The lean listing (no tree kept), with the body kept and dropped.
run_lean() {
  bench_time_into "$work/lean.t" "$refresh" --lean 127.0.0.1 "$url_port" /dav/
}
run_leandrop() {
  bench_time_into "$work/leandrop.t" "$refresh" --lean --drop-body 127.0.0.1 "$url_port" /dav/
}
run_neon() { bench_time_into "$work/neon.t" "$neon" 127.0.0.1 "$url_port" /dav/; }
run_curl() {
  bench_time_into "$work/curl.t" curl -s -X PROPFIND -H "Depth: 1" --data-binary "@$body" \
    -o /dev/null "http://127.0.0.1:$url_port/dav/"
}
run_cadaver() {
  HOME="$work/home" bench_time_into "$work/cadaver.t" -i "$work/cadaver.in" cadaver \
    "http://127.0.0.1:$url_port/dav/"
}

# check_listing N: one untimed run of our client and the neon client (which
# also warms the server up); both must list the collection and its N files.
check_listing() {
  local want=$(($1 + 1)) ours theirs
  ours=$("$refresh" 127.0.0.1 "$url_port" /dav/)
  theirs=$("$neon" 127.0.0.1 "$url_port" /dav/)
  echo "check: ours: $ours; neon: $theirs"
  if [[ "$ours" != "entries $want status 207 "* ]]; then
    echo "Refresh listed the wrong entries (want $want)" >&2
    exit 1
  fi
  local lean
  for lean in "--lean" "--lean --drop-body"; do
    # shellcheck disable=SC2086
    ours=$("$refresh" $lean 127.0.0.1 "$url_port" /dav/)
    if [[ "$ours" != "entries $want status 207 "* ]]; then
      echo "Refresh $lean listed the wrong entries (want $want): $ours" >&2
      exit 1
    fi
  done
  if [[ "$theirs" != "entries $want "* ]]; then
    echo "the neon client listed the wrong entries (want $want)" >&2
    exit 1
  fi
}

# report NAME: prints the median time and peak memory of a client's process
# (and, for ours, the time inside the process).
report() {
  printf '%-8s %10.1f ms   peak %7.0f KiB' "$1" "$(bench_col_median "$work/$1.t" 1)" \
    "$(bench_col_median "$work/$1.t" 2)"
  if [ "$1" = refresh ] && [ -s "$work/refresh.in" ]; then
    printf '   (in the process %.1f ms)' "$(bench_median <"$work/refresh.in")"
  fi
  printf '\n'
}

ms() { bench_col_median "$work/$1.t" 1; }

headline_neon="" headline_curl="" headline_rss=""
lean_neon="" lean_curl="" lean_rss="" lean_drop_rss=""
for n in "${replay_sizes[@]}"; do
  "$(bench_bin zyn-bench-listing-gen)" "$n" "$work/answer" >/dev/null
  size=$(stat -c %s "$work/answer.body")
  echo "== replay: $n files, body $size bytes, chunked like Apache; $bench_rounds rounds"
  bench_start_server REPLAY "$(bench_bin zyn-bench-replay)" "$work/answer"
  url_port=$REPLAY_PORT
  check_listing "$n"
  rm -f "$work"/*.t "$work/refresh.in"
  bench_alternate "$bench_rounds" refresh lean leandrop neon curl
  report refresh
  report lean
  report leandrop
  report neon
  report curl
  bench_stop_server REPLAY
  r_neon=$(bench_div "$(ms refresh)" "$(ms neon)")
  r_curl=$(bench_div "$(ms refresh)" "$(ms curl)")
  r_inproc=$(bench_div "$(bench_median <"$work/refresh.in")" "$(ms curl)")
  r_rss=$(bench_div "$(bench_col_median "$work/refresh.t" 2)" "$(bench_div "$size" 1024)")
  echo "ratio refresh-process/neon@$n: $r_neon"
  echo "ratio refresh-process/curl@$n: $r_curl"
  echo "ratio refresh-inprocess/curl-process@$n: $r_inproc"
  echo "ratio refresh-peak-rss/body@$n: $r_rss"
  kib=$(bench_div "$size" 1024)
  lean_neon=$(bench_div "$(ms lean)" "$(ms neon)")
  lean_curl=$(bench_div "$(ms lean)" "$(ms curl)")
  lean_rss=$(bench_div "$(bench_col_median "$work/lean.t" 2)" "$kib")
  lean_drop_rss=$(bench_div "$(bench_col_median "$work/leandrop.t" 2)" "$kib")
  echo "ratio refresh-lean/neon@$n: $lean_neon"
  echo "ratio refresh-lean-process/curl@$n: $lean_curl"
  echo "ratio refresh-lean-drop/neon@$n: $(bench_div "$(ms leandrop)" "$(ms neon)")"
  echo "ratio refresh-lean-peak-rss/body@$n: $lean_rss"
  echo "ratio refresh-lean-drop-peak-rss/body@$n: $lean_drop_rss"
  headline_neon=$r_neon headline_curl=$r_curl headline_rss=$r_rss headline_n=$n
done

# Tiny responses: the whole process's peak memory over the number of
# responses, body included (about 45 bytes of it per response), beside the
# neon client's.
tiny_headline=""
if [ "$tiny" -gt 0 ]; then
  "$(bench_bin zyn-bench-listing-gen)" --tiny "$tiny" "$work/tiny" >/dev/null
  size=$(stat -c %s "$work/tiny.body")
  tiny_rounds=$((bench_rounds < 3 ? bench_rounds : 3))
  echo "== replay: $tiny tiny responses, body $size bytes; $tiny_rounds rounds, neon 1"
  bench_start_server REPLAY "$(bench_bin zyn-bench-replay)" "$work/tiny"
  url_port=$REPLAY_PORT
  rm -f "$work"/*.t "$work/refresh.in"
  out=$("$refresh" 127.0.0.1 "$url_port" /dav/)
  if [[ "$out" != "entries $tiny status 207 "* ]]; then
    echo "Refresh listed the wrong tiny entries (want $tiny): $out" >&2
    exit 1
  fi
  for ((r = 0; r < tiny_rounds; r++)); do run_refresh; done
  run_neon
  report refresh
  report neon
  bench_stop_server REPLAY
  rm -f "$work/tiny" "$work/tiny.body"
  per() { awk -v k="$(bench_col_median "$work/$1.t" 2)" -v n="$tiny" 'BEGIN { printf "%.1f\n", k * 1024 / n }'; }
  echo "bytes per response: ours $(per refresh), neon $(per neon), body $(bench_div "$size" "$tiny")"
  tiny_headline=$(per refresh)
  echo "ratio tiny-response-bytes/entry: $tiny_headline"
fi

for n in "${live_sizes[@]}"; do
  clients=(refresh curl)
  # cadaver needs minutes from 100k entries on: it then runs once, after
  # the alternating rounds of the others.
  slow=""
  if [ "$n" -le "$cadaver_max" ]; then
    if [ "$n" -ge 100000 ]; then slow=cadaver; else clients+=(cadaver); fi
  fi
  echo "== live Apache: $n files; ${clients[*]}: $bench_rounds rounds${slow:+; $slow: 1 round}"
  bench_start_server LIVE "$(bench_bin zyn-bench-davserver)" --files "$n"
  url_port=$LIVE_PORT
  check_listing "$n"
  rm -f "$work"/*.t "$work/refresh.in"
  bench_alternate "$bench_rounds" "${clients[@]}"
  if [ -n "$slow" ]; then
    "run_$slow"
    clients+=("$slow")
  fi
  for c in "${clients[@]}"; do report "$c"; done
  bench_stop_server LIVE
  echo "ratio live-refresh/curl@$n: $(bench_div "$(ms refresh)" "$(ms curl)")"
  if [ -f "$work/cadaver.t" ]; then
    echo "ratio live-cadaver/curl@$n: $(bench_div "$(ms cadaver)" "$(ms curl)")"
  fi
  live_headline=$(bench_div "$(ms refresh)" "$(ms curl)")
done

echo "== summary (goals: refresh-process/neon <= 0.25, refresh-process/curl <= 4, live <= 1.1,"
echo "   refresh-peak-rss/body <= 2.5, tiny-response-bytes/entry <= 300; lean: refresh-lean/neon"
echo "   <= 0.25, refresh-lean-process/curl <= 4, peak <= 2.0 with the body, <= 1.0 without)"
echo "ratio refresh-process/neon: $headline_neon"
echo "ratio refresh-process/curl: $headline_curl"
echo "ratio live-refresh/curl: $live_headline"
echo "ratio refresh-peak-rss/body: $headline_rss"
echo "ratio refresh-lean/neon: $lean_neon"
echo "ratio refresh-lean-process/curl: $lean_curl"
echo "ratio refresh-lean-peak-rss/body: $lean_rss"
echo "ratio refresh-lean-drop-peak-rss/body: $lean_drop_rss"
if [ -n "$tiny_headline" ]; then echo "ratio tiny-response-bytes/entry: $tiny_headline"; fi
echo "(replay figures at $headline_n files, live at ${live_sizes[-1]} files)"
