#!/usr/bin/env bash
# The demo with one command: installs what is missing, builds the window,
# starts a local WebDAV server (Apache mod_dav) with a small sample tree
# under /dav/ on 127.0.0.1 (port 80 when it may bind it, else 8080) and a
# second one over HTTPS (mod_ssl, a certificate made for the run) on a free
# port, tells the host and ports to type, opens the window and stops the
# servers when the window closes.
#
#   scripts/run.sh            the window, for a person (needs a display:
#                             a desktop session, or xvfb-run -a scripts/run.sh)
#   scripts/run.sh --check    no person, no display: the same build and servers
#                             (the plain one on a free port), the window offscreen,
#                             "Get list" once, the table checked against the demo
#                             tree, the window closed; then checks that both servers
#                             have stopped and their temporary folders are gone. Ends
#                             non-zero when any of that fails. scripts/test.sh runs it.
#
# ZYN_DEMO_BUILD chooses the build folder (default build/demo in the source
# tree; a relative one is taken from the folder the script is started in).
set -euo pipefail
mode=window
case "${1:-}" in
"") ;;
--check) mode=check ;;
*)
  echo "usage: $0 [--check]" >&2
  exit 2
  ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZYN_DEMO_BUILD:-$root/build/demo}
case "$build" in /*) ;; *) build=$PWD/$build ;; esac
cd "$root"

if [ $mode = window ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
  [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MSG'
run.sh: no display. The demo opens a window, and neither DISPLAY nor
WAYLAND_DISPLAY is set in this session. Start it from a desktop session, or
under a virtual display with:  xvfb-run -a scripts/run.sh
(scripts/run.sh --check runs the demo once without a display or a person.)
MSG
  exit 1
fi

# Prints the end of a log and where the whole of it is, then stops.
fail_with_log() {
  local what=$1 log=$2
  if [ -s "$log" ]; then
    echo "run.sh: $what failed; the last 40 lines of $log:" >&2
    tail -n 40 "$log" >&2
  else
    echo "run.sh: $what failed and wrote nothing to $log" >&2
  fi
  echo "run.sh: $what failed (log: $log)" >&2
  exit 1
}

bash scripts/setup.sh run

echo "run.sh: building the demo in $build"
mkdir -p "$build"
targets=(zynwebdav-demo zyn-davserver)
[ $mode = check ] && targets+=(zynwebdav-demo-check)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZYN_BUILD_APP=ON -DZYN_BUILD_TESTS=ON \
  -DZYN_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 || fail_with_log configuring "$build/configure.log"
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)" >"$build/build.log" 2>&1 ||
  fail_with_log building "$build/build.log"
demo="$build/app/zynwebdav-demo"
check="$build/tests/app/zynwebdav-demo-check"
davserver="$build/bin/zyn-davserver"

work=$(mktemp -d /tmp/zyn-demo.XXXXXX)
server_pid="" server_status=0 window_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    # The end of its input: it stops and cleans up. (No redirection of its
    # own here: on exec it would stay in place for the rest of the script.)
    if [ -n "${server_in:-}" ]; then
      exec {server_in}>&-
      server_in=""
    fi
    for _ in $(seq 1 50); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    # Past five seconds: asked by signal, then forced (a check must not hang).
    kill "$server_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || server_status=$?
    server_pid=""
  fi
  rm -rf "$work"
}
cleanup() {
  # A window still open when the script is stopped goes with it.
  if [ -n "$window_pid" ] && kill -0 "$window_pid" 2>/dev/null; then
    kill "$window_pid" 2>/dev/null || true
    wait "$window_pid" 2>/dev/null || true
  fi
  stop_server
}
trap cleanup EXIT
trap 'exit 130' INT TERM

bash scripts/demo-tree.sh "$work/tree" >/dev/null
# The server runs until its standard input ends: this script holds the
# writing end and closes it when the window has closed (or on any exit).
mkfifo "$work/in"
server_port=web https=--https
[ $mode = check ] && server_port=0 # a CI check must not depend on who holds 8080
"$davserver" --seed "$work/tree" --port $server_port $https <"$work/in" >"$work/out" 2>"$work/server.log" &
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
  echo "run.sh: the demo WebDAV server did not start; its log ($work/server.log):" >&2
  cat "$work/server.log" >&2
  echo "run.sh: the demo WebDAV server did not start" >&2
  exit 1
fi

tls_port=$(sed -n '2s/^[^ ]* //p' "$work/out") # written with the first line

if [ $mode = window ]; then
  cat <<MSG

  Demo WebDAV server (Apache mod_dav) is listening on $host port $port.
  In the window type:   URL  $host    Port  $port    Path  /dav/
  then press "Get list". Closing the window stops the server.

MSG
  if [ -n "$tls_port" ]; then
    cat <<MSG
  Over HTTPS (Apache mod_ssl, a certificate made for this run):
  type  URL  https://$host:$tls_port/dav/   (port and path fill in themselves)
  and press "Get list"; the window asks once whether to trust the certificate.

MSG
  fi
  status=0
  # The toolkit wants a private runtime folder (XDG_RUNTIME_DIR, ours, mode
  # 700) and warns on the terminal without one, as under a bare xvfb-run or
  # su: the run then brings its own.
  runtime=${XDG_RUNTIME_DIR:-}
  if [ -z "$runtime" ] || [ ! -d "$runtime" ] || [ ! -O "$runtime" ] ||
    [ "$(stat -c %a "$runtime")" != 700 ]; then
    runtime="$work/xdg"
    mkdir -m 700 "$runtime"
  fi
  # The window does not hold the server's input open: only this script does.
  XDG_RUNTIME_DIR="$runtime" "$demo" {server_in}>&- &
  window_pid=$!
  wait "$window_pid" || status=$?
  window_pid=""
  echo "run.sh: window closed; stopping the demo server"
  exit $status
fi

# --check: each server's own folder (a copy of the tree, its configuration
# and logs) is named in the log; it must be gone once the servers have stopped.
mapfile -t server_roots < <(sed -n 's|.* serves \(/.*\)/data at http.*|\1|p' "$work/server.log")
server_log=$(cat "$work/server.log")
echo "run.sh: checking the window against the demo server on $host port $port" \
  "(HTTPS server: ${tls_port:-none})"
mkdir -m 700 "$work/xdg"
status=0
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/xdg" \
  "$check" "$host" "$port" /dav/ "$work/tree" {server_in}>&- || status=$?
[ $status = 0 ] || echo "run.sh: the window check failed (status $status)" >&2

work_left=$work
stop_server
problems=()
[ -n "$tls_port" ] || problems+=("the HTTPS demo server did not start: $server_log")
[ "$server_status" = 0 ] || problems+=("the server ended with status $server_status")
for p in $port $tls_port; do
  if (exec 3<>"/dev/tcp/$host/$p") 2>/dev/null; then
    problems+=("something still answers on $host port $p")
  fi
done
[ ! -e "$work_left" ] || problems+=("the temporary folder $work_left is still there")
[ ${#server_roots[@]} -gt 0 ] || problems+=("the server's log did not name its folders")
for r in "${server_roots[@]}"; do
  [ ! -e "$r" ] || problems+=("the server's folder $r is still there")
  if pgrep -f -- "$r" >/dev/null; then
    problems+=("processes of the server are still running: $(pgrep -f -d ' ' -- "$r")")
  fi
done
for p in "${problems[@]}"; do
  echo "run.sh: after the window closed: $p" >&2
done
if [ $status = 0 ] && [ ${#problems[@]} = 0 ]; then
  echo "run.sh: check passed: the window listed the demo tree, the servers stopped, their folders are gone"
  exit 0
fi
echo "run.sh: check failed" >&2
exit 1
