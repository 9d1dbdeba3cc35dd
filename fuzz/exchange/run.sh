#!/usr/bin/env bash
# Fuzzes the reading of answers for SECONDS (default 30), seeded with real
# answers of Apache, lighttpd (deflate) and rclone (chunks cut mid-tag).
#   fuzz/exchange/run.sh [SECONDS]      (ZYN_FUZZ_BUILD: the clang build folder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
fuzz_run zyn-fuzz-exchange "$here/corpus" "${1:-30}" -max_len=65536 -dict="$here/http.dict"
