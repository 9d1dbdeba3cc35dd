#!/usr/bin/env bash
# Fuzzes ParseISODate and the HTTP-date reading for SECONDS (default 30),
# seeded with the dates of the saved listings and the three HTTP forms.
#   fuzz/dates/run.sh [SECONDS]      (ZYN_FUZZ_BUILD: the clang build folder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../exchange/lib.sh"
fuzz_run zyn-fuzz-dates "$here/corpus" "${1:-30}" -max_len=256
