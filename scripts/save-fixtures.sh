#!/usr/bin/env bash
# Saves raw answers of the real WebDAV servers as test fixtures in
# tests/fixtures/<server>/. Each server is started through zyn-davserver on a
# copy of one sample tree; curl sends the client's own request head (the fixed
# header lines, Host without port) with the 97-byte allprop PROPFIND body.
#
# Usage: scripts/save-fixtures.sh [BUILD_DIR] [OUT_DIR]
#   BUILD_DIR defaults to build (it must hold bin/zyn-davserver),
#   OUT_DIR to tests/fixtures.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
out=${2:-$here/tests/fixtures}
davserver=$build/bin/zyn-davserver
[ -x "$davserver" ] || { echo "no $davserver: build the target zyn-davserver first" >&2; exit 1; }

work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The sample tree: a sub-collection of 30 files (its listing is > 8 KB, which
# Apache sends chunked) and files whose names need escaping, an empty one and
# a 3 GiB sparse one (its length does not fit in 32 bits).
seed=$work/seed
mkdir -p "$seed/sub"
printf 'a file whose name holds a space\n' >"$seed/a b.txt"
printf 'a file whose name holds a plus sign\n' >"$seed/a+b.txt"
printf 'a file whose name holds an ampersand\n' >"$seed/x&y.txt"
printf 'un fichier au nom accentué\n' >"$seed/café.txt"
: >"$seed/empty.txt"
truncate -s 3G "$seed/big.bin"
for i in $(seq -w 1 30); do
  seq 1 "$((10#$i * 10))" >"$seed/sub/file-$i.txt"
done
# The listing's dates are the files' times; fixed ones keep the fixtures stable.
find "$seed" -exec touch -h -d '2026-12-21 07:20:10 UTC' {} +

# The 97-byte allprop body and the 189-byte lock body of the client.
printf '<?xml version="1.0" encoding="utf-8" ?>\r\n<D:propfind xmlns:D="DAV:">\r\n<D:allprop/>\r\n</D:propfind>' >"$work/allprop.xml"
printf '<?xml version="1.0" encoding="utf-8" ?>\r\n<D:lockinfo xmlns:D="DAV:">\r\n<D:lockscope><D:exclusive/></D:lockscope>\r\n<D:locktype><D:write/></D:locktype>\r\n<D:owner>My Lock</D:owner></D:lockinfo>' >"$work/lock.xml"

head=(-H 'Cache-Control: no-cache' -H 'Pragma: no-cache' -H 'Accept: */*'
      -H 'Accept-Encoding: deflate' -A 'ZynWebDAV/1.0 (compatible; MSIE 6.0; Mozilla 1.0 )'
      -H 'Host: 127.0.0.1')

start() { # kind
  coproc SERVER { exec "$davserver" --kind "$1" --seed "$seed" 2>"$work/server.log"; }
  server_pid=$SERVER_PID
  if ! read -r -u "${SERVER[0]}" host port; then
    cat "$work/server.log" >&2
    exit 1
  fi
  base=http://$host:$port
}

stop() { # the end of its input stops zyn-davserver
  eval "exec ${SERVER[1]}>&-"
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}

# propfind PATH [curl options...]: the body of a depth-1 allprop listing.
propfind() {
  local path=$1
  shift
  curl -sS "$@" -X PROPFIND "${head[@]}" -H 'Depth: 1' \
    -H 'Content-Type: text/xml; charset="utf-8"' --data-binary @"$work/allprop.xml" "$base$path"
}

lock() { # PATH TIMEOUT
  curl -sS -o /dev/null -w '%{http_code}' -X LOCK "${head[@]}" -H "Timeout: $2" \
    -H 'Content-Type: text/xml; charset="utf-8"' --data-binary @"$work/lock.xml" "$base$1"
}

for kind in apache lighttpd nginx rclone nodedav; do
  dir=$out/$kind
  mkdir -p "$dir"
  start "$kind"
  propfind /dav/ -o "$dir/listing.xml"
  if [ "$kind" = apache ]; then
    # Whole answers: status line, headers and body exactly as sent (--raw
    # keeps the chunk framing).
    propfind /dav/sub/ -i --raw -o "$dir/chunked-listing.http"
    propfind /dav/ -i --raw -o "$dir/content-length-listing.http"
    curl -sS -i --raw "${head[@]}" -o "$dir/get.http" "$base/dav/sub/file-05.txt"
    grep -qi '^Transfer-Encoding: chunked' "$dir/chunked-listing.http" ||
      { echo "apache: the sub-collection's listing was not chunked" >&2; exit 1; }
    grep -qi '^Content-Length:' "$dir/content-length-listing.http" ||
      { echo "apache: the root listing carried no Content-Length" >&2; exit 1; }
  fi
  # lighttpd 1.4.69 never answers the client's own Timeout line (a list
  # starting with Infinite), so its lock is taken with a plain Second-3600.
  timeout=$([ "$kind" = lighttpd ] && echo 'Second-3600' || echo 'Infinite, Second-4100000000')
  status=$(lock /dav/a%20b.txt "$timeout")
  [ "$status" = 200 ] || { echo "$kind: LOCK answered $status" >&2; exit 1; }
  propfind /dav/ -o "$dir/locked.xml"
  stop
  echo "saved $dir"
done
