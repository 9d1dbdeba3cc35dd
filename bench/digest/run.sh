#!/usr/bin/env bash
# A listing behind Digest credentials (Apache's mod_auth_digest, MD5, qop
# auth): our Refresh against `curl --digest`, each a fresh process that meets
# the challenge, answers it and lists the collection of N files.
#
#   bench/digest/run.sh          10,000 files
#   bench/digest/run.sh quick    1,000 files, 3 rounds (CI: keeps it from rotting)
#   bench/digest/run.sh N        N files
#
# Environment: ZYN_BENCH_ROUNDS (default 5), ZYN_BENCH_BUILD (build folder).
# Every figure is the median of the alternating rounds; every process is
# timed whole (start, both requests, parse, exit). Goal: ratio <= 1.1.
set -euo pipefail
source "$(dirname "$0")/../support/lib.sh"
source "$(dirname "$0")/../support/rounds.sh"

files=${1:-10000}
if [ "$files" = quick ]; then
  files=1000
  bench_rounds=${ZYN_BENCH_ROUNDS:-3}
fi

bench_build_targets zyn-bench-time zyn-bench-refresh zyn-bench-davserver
bench_workdir digest
body="$work/allprop.xml"
bench_allprop_body "$body"
refresh=$(bench_bin zyn-bench-refresh)
# The launcher's account of /digest/.
export ZYN_BENCH_USER=alice ZYN_BENCH_PASSWORD=secret

run_refresh() { bench_time_into "$work/refresh.t" -o "$work/refresh.out" "$refresh" 127.0.0.1 "$LIVE_PORT" /digest/; }
run_curl() {
  bench_time_into "$work/curl.t" curl -s --digest -u alice:secret -X PROPFIND -H "Depth: 1" \
    -H "Content-Type: text/xml" --data-binary "@$body" -o /dev/null \
    "http://127.0.0.1:$LIVE_PORT/digest/"
}

echo "== live Apache, Digest: $files files; refresh, curl --digest: $bench_rounds rounds"
bench_start_server LIVE "$(bench_bin zyn-bench-davserver)" --files "$files"
# Both must list the collection and its files (which also warms Apache up).
want=$((files + 1))
ours=$("$refresh" 127.0.0.1 "$LIVE_PORT" /digest/)
echo "check: ours: $ours"
if [[ "$ours" != "entries $want status 207 "* ]]; then
  echo "Refresh listed the wrong entries behind Digest (want $want)" >&2
  exit 1
fi
theirs=$(curl -s --digest -u alice:secret -X PROPFIND -H "Depth: 1" --data-binary "@$body" \
  -w '%{http_code}' -o "$work/curl.xml" "http://127.0.0.1:$LIVE_PORT/digest/")
count=$(grep -o '<D:href>' "$work/curl.xml" | wc -l)
echo "check: curl: status $theirs, $count hrefs"
if [ "$theirs" != 207 ] || [ "$count" != "$want" ]; then
  echo "curl --digest listed the wrong entries (want $want)" >&2
  exit 1
fi
bench_alternate "$bench_rounds" refresh curl
bench_figures refresh refresh
bench_figures curl curl
echo "ratio digest-refresh/curl@$files: $(bench_div "$(ms refresh)" "$(ms curl)")"
