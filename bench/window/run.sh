#!/usr/bin/env bash
# Window benchmark: "Get list" in the window, from the click until the table
# and the tree are filled and painted, against Refresh alone, both on a replay
# of one saved Apache answer (the client's own cost, not the server's).
#
#   bench/window/run.sh          10,000 and 100,000 entries
#   bench/window/run.sh quick    10,000 entries, 3 rounds (CI)
#   bench/window/run.sh N [N...] those entry counts
#
# Prints the medians per size and "ratio window/refresh: <value>" (goal at
# 10,000 and 100,000 entries: 1.3 or less), then, per size in a process of
# its own, the window's peak memory over the body with the table shown and
# with the tree shown too ("ratio window-peak-rss/body@N", goal 4 or less,
# and "ratio window-tree-peak-rss/body@N"). Runs on Qt's offscreen platform.
set -euo pipefail
source "$(dirname "$0")/../support/lib.sh"

sizes=(10000 100000)
case "${1:-}" in
  "") ;;
  quick) sizes=(10000) bench_rounds=${ZYN_BENCH_ROUNDS:-3} ;;
  *) sizes=("$@") ;;
esac

bench_build_targets bench_window bench_listing
export QT_QPA_PLATFORM=offscreen
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d /tmp/zyn-bench-window-xdg.XXXXXX)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
chmod 700 "$XDG_RUNTIME_DIR"
"$bench_build/bench/window/zyn-bench-window" "$bench_rounds" "${sizes[@]}"
# The window's own memory, each size in a process of its own (goal: 4 times
# the body with the table shown).
answer=$(mktemp /tmp/zyn-bench-window-answer.XXXXXX)
for n in "${sizes[@]}"; do
  "$(bench_bin zyn-bench-listing-gen)" "$n" "$answer" >/dev/null
  "$bench_build/bench/window/zyn-bench-window" --peak "$n" "$answer"
done
rm -f "$answer" "$answer.body"
