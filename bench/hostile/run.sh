#!/usr/bin/env bash
# Robustness benchmark: listings of hostile bodies (colliding names, one long
# text, many tiny responses, a deflate bomb, deep nesting, siblings, tiny
# records), each against an ordinary body of the same size, through the
# whole client and a loopback server.
#
#   bench/hostile/run.sh             160000 names, 128 MB text, 64 MB tiny, a bomb
#                                    decoding to 1024 MB (the client's body limit stops it),
#                                    128 MB each of nesting, siblings and tiny records
#   bench/hostile/run.sh quick       20000 names, 16 MB text, 8 MB tiny, a 64 MB bomb
#                                    against a 24 MB body limit, 8 MB of each new shape (CI)
#   bench/hostile/run.sh --text 512 --only long-text   any of zyn-bench-hostile's options
#
# Environment: ZYN_BENCH_BUILD (build folder, default build/bench, configured
# Release when absent), ZYN_BENCH_ROUNDS (alternating rounds, default 5, 3
# for quick). Prints "ratio hostile-<shape>/ordinary: <value>" (time) and
# "ratio hostile-<shape>-peak/ordinary: <value>" (peak memory) lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZYN_BENCH_BUILD:-$root/build/bench}
rounds=${ZYN_BENCH_ROUNDS:-5}
args=()
case "${1:-}" in
  quick)
    rounds=${ZYN_BENCH_ROUNDS:-3}
    args=(--names 20000 --text 16 --tiny 8 --bomb 64 --limit 24 --deep 8 --siblings 8 --records 8)
    ;;
  *) args=("$@") ;;
esac
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZYN_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target zyn-bench-hostile -j "$(nproc)" >/dev/null
"$build/bench/hostile/zyn-bench-hostile" "${args[@]}" --rounds "$rounds"
