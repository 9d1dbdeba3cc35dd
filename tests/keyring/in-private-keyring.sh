#!/usr/bin/env bash
# Runs a command against a real Secret Service of its own: a private D-Bus
# session (dbus-run-session) with gnome-keyring-daemon started in it and its
# login keyring unlocked, every file of it in a temporary folder that goes
# at the end. The user's own session bus, keyring and settings are never seen.
#
#   in-private-keyring.sh COMMAND [ARGS...]
set -euo pipefail
home=$(mktemp -d /tmp/zyn-keyring.XXXXXX)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/data" "$home/config" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config \
  XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/runtime ZYN_KEYRING_SESSION=1
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL
# The keyring's password comes on standard input. The daemon runs in the
# foreground as a child of the session's shell, which waits until it owns its
# bus name, runs the command and then ends it (the bus goes with the session).
dbus-run-session -- bash -c '
  printf "%s" "zyn-test-keyring" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
  keyring=$!
  for _ in $(seq 1 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q "boolean true" && break
    sleep 0.1
  done
  status=0
  "$@" || status=$?
  kill "$keyring" 2>/dev/null || true
  wait "$keyring" 2>/dev/null || true
  exit $status' in-private-keyring "$@"
