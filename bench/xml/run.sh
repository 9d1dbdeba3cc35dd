#!/usr/bin/env bash
# Reader benchmark: LoadFromStream against libexpat, libxml2 SAX2 and pugixml
# DOM on generated Apache-shaped 207 bodies, with the tree's peak memory.
#
#   bench/xml/run.sh             100000 entries (an 82 MB body)
#   bench/xml/run.sh 10000 ...   the given entry counts, one after the other
#   bench/xml/run.sh quick       10000 entries, 3 rounds (CI: keeps it from rotting)
#
# Environment: ZYN_BENCH_BUILD (build folder, default build/bench, configured
# Release when absent), ZYN_BENCH_ROUNDS (alternating rounds, default 5).
# Prints MB/s for each parser, "ratio reader/<peer>: <value>" lines and
# "ratio tree-peak-memory/body: <value>".
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZYN_BENCH_BUILD:-$root/build/bench}
rounds=${ZYN_BENCH_ROUNDS:-5}
sizes=(100000)
case "${1:-}" in
  "") ;;
  quick) sizes=(10000) rounds=${ZYN_BENCH_ROUNDS:-3} ;;
  *) sizes=("$@") ;;
esac
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZYN_BUILD_BENCH=ON >/dev/null
fi
if ! log=$(cmake --build "$build" --target zyn-bench-xml -j "$(nproc)" 2>&1); then
  printf '%s\n' "$log" | tail -n 40 >&2
  echo "building zyn-bench-xml in $build failed (when it is an unknown target, a peer" \
    "was missing at configure time: scripts/setup.sh installs it)" >&2
  exit 1
fi
for n in "${sizes[@]}"; do
  "$build/bench/xml/zyn-bench-xml" "$n" "$rounds"
done
