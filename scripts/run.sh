#!/usr/bin/env bash
# The demo with one command: installs what is missing, builds the window,
# starts a local WebDAV server (Apache mod_dav) with a small sample tree
# under /dav/ on 127.0.0.1 (port 80 when it may bind it, else 8080), tells
# the host and port to type, opens the window and stops the server when the
# window closes.
#
#   scripts/run.sh
#
# Needs a display (a desktop session, or a virtual one: xvfb-run -a scripts/run.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MSG'
run.sh: no display. The demo opens a window, and neither DISPLAY nor
WAYLAND_DISPLAY is set in this session. Start it from a desktop session, or
under a virtual display with:  xvfb-run -a scripts/run.sh
MSG
  exit 1
fi

bash scripts/setup.sh

build=${ZYN_DEMO_BUILD:-$root/build/demo}
echo "run.sh: building the demo in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZYN_BUILD_APP=ON -DZYN_BUILD_TESTS=ON \
  -DZYN_BUILD_BENCH=OFF >"$build.configure.log" 2>&1 || {
  tail -n 40 "$build.configure.log" >&2
  echo "run.sh: configuring failed (log: $build.configure.log)" >&2
  exit 1
}
cmake --build "$build" --target zynwebdav-demo zyn-davserver -j "$(nproc)" >"$build.build.log" 2>&1 || {
  tail -n 40 "$build.build.log" >&2
  echo "run.sh: building failed (log: $build.build.log)" >&2
  exit 1
}
demo="$build/app/zynwebdav-demo"
davserver="$build/bin/zyn-davserver"

work=$(mktemp -d /tmp/zyn-demo.XXXXXX)
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    exec {server_in}>&- 2>/dev/null || true # end of its input: it stops and cleans up
    for _ in $(seq 1 50); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
  rm -rf "$work"
}
trap stop_server EXIT
trap 'exit 130' INT TERM

bash scripts/demo-tree.sh "$work/tree" >/dev/null
# The server runs until its standard input ends: this script holds the
# writing end and closes it when the window has closed (or on any exit).
mkfifo "$work/in"
"$davserver" --seed "$work/tree" --port web <"$work/in" >"$work/out" 2>"$work/server.log" &
server_pid=$!
exec {server_in}>"$work/in"
host="" port=""
for _ in $(seq 1 300); do
  if [ -s "$work/out" ]; then
    read -r host port <"$work/out" || true
    break
  fi
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  cat "$work/server.log" >&2
  echo "run.sh: the demo WebDAV server did not start" >&2
  exit 1
fi

cat <<MSG

  Demo WebDAV server (Apache mod_dav) is listening on $host port $port.
  In the window type:   URL  $host    Port  $port    Path  /dav/
  then press "Get list". Closing the window stops the server.

MSG
status=0
"$demo" || status=$?
echo "run.sh: window closed; stopping the demo server"
exit $status
