#!/usr/bin/env bash
# Fuzzes ResolveNames, the URL decoding and ParentPath for SECONDS (default
# 30), seeded with the hrefs of the saved listings of five servers.
#   fuzz/names/run.sh [SECONDS]      (ZYN_FUZZ_BUILD: the clang build folder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../exchange/lib.sh"
fuzz_run zyn-fuzz-names "$here/corpus" "${1:-30}" -max_len=4096
