#!/usr/bin/env bash
# Fuzzes the reader for a number of seconds (default 60) with libFuzzer,
# starting from the servers' saved answers and a few hand-written bodies.
#
#   fuzz/xml/run.sh [SECONDS]
#
# ZYN_FUZZ_BUILD names the build folder (default build/fuzz), configured here
# with clang and -DZYN_BUILD_FUZZ=ON when it does not exist yet. New inputs
# that the fuzzer finds go to fuzz/corpus-work/xml (not kept in git); a
# failing input is written as crash-* in the current folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-60}
build=${ZYN_FUZZ_BUILD:-$root/build/fuzz}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DZYN_BUILD_FUZZ=ON \
    -DZYN_BUILD_TESTS=OFF -DZYN_BUILD_APP=OFF -DZYN_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target zyn-fuzz-xml -j "$(nproc)" >/dev/null
work="$root/fuzz/corpus-work/xml"
seeds=$(mktemp -d /tmp/zyn-fuzz-xml-seeds.XXXXXX)
trap 'rm -rf "$seeds"' EXIT
mkdir -p "$work"
for f in "$root"/tests/fixtures/*/*.xml "$here"/seeds/*; do
  [ -f "$f" ] && cp "$f" "$seeds/$(basename "$(dirname "$f")")-$(basename "$f")"
done
echo "fuzzing the reader for ${seconds}s (seeds: $(ls "$seeds" | wc -l) files)"
"$build/fuzz/xml/zyn-fuzz-xml" -max_total_time="$seconds" -max_len=65536 -timeout=20 \
  -rss_limit_mb=4096 -dict="$here/xml.dict" -print_final_stats=1 "$work" "$seeds"
