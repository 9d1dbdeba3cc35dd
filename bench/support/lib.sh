# Shared pieces of the benchmark scripts (sourced by bench/*/run.sh).
#
# ZYN_BENCH_BUILD names the build folder (default build/bench under the
# repository, configured here with -DCMAKE_BUILD_TYPE=Release when absent).
# ZYN_BENCH_ROUNDS sets how many alternating rounds each comparison runs.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bench_build=${ZYN_BENCH_BUILD:-$bench_root/build/bench}
bench_rounds=${ZYN_BENCH_ROUNDS:-5}

# Configures the build folder when needed and builds the given targets, so a
# run never measures stale programs.
bench_build_targets() {
  if [ ! -f "$bench_build/CMakeCache.txt" ]; then
    cmake -S "$bench_root" -B "$bench_build" -DCMAKE_BUILD_TYPE=Release -DZYN_BUILD_BENCH=ON >/dev/null
  fi
  local log
  if ! log=$(cmake --build "$bench_build" --target "$@" -j "$(nproc)" 2>&1); then
    printf '%s\n' "$log" | tail -n 40 >&2
    if grep -q "unknown target" <<<"$log"; then
      echo "$* not configured in $bench_build: a peer was missing when it was configured" \
        "(its configure output names it; scripts/setup.sh installs it)" >&2
    fi
    echo "building $* failed" >&2
    return 1
  fi
}

# The programs of bench/support (each benchmark names its own by its folder).
bench_bin() { echo "$bench_build/bench/support/$1"; }

# Prints the median of the numbers on standard input.
bench_median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# bench_div A B: A / B with three decimals.
bench_div() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "nan"; else printf "%.3f\n", a / b }'; }

# bench_time_into FILE [-i IN] COMMAND...: runs the command once under the
# timer and appends "MS PEAK_KIB" to FILE; fails when the command fails.
bench_time_into() {
  local file=$1 out
  shift
  if ! out=$("$(bench_bin zyn-bench-time)" "$@"); then
    echo "benchmark command failed ($out): $*" >&2
    return 1
  fi
  echo "${out% *}" >>"$file"
}

# bench_alternate ROUNDS NAME... : runs, ROUNDS times, the function
# run_<NAME> of each NAME, starting each round with the next name so that no
# client always runs first. run_<NAME> appends its figures itself.
bench_alternate() {
  local rounds=$1 r i n
  shift
  local names=("$@")
  n=${#names[@]}
  for ((r = 0; r < rounds; r++)); do
    for ((i = 0; i < n; i++)); do
      "run_${names[$(((r + i) % n))]}"
    done
  done
}

# Median of column COL (1 = ms, 2 = peak KiB) of FILE.
bench_col_median() { awk -v c="$2" '{ print $c }' "$1" | bench_median; }

# One transfer figure: "LABEL  median ms  MB/s  peak KiB (largest)" from the
# timing file WORK/NAME.t of a transfer of BYTES bytes.
#   bench_transfer_report WORK NAME LABEL BYTES
bench_transfer_report() {
  local file="$1/$2.t" t
  t=$(bench_col_median "$file" 1)
  printf '%-14s %10.1f ms %9.1f MB/s   peak %7.0f KiB (largest %d)\n' "$3" "$t" \
    "$(awk -v b="$4" -v t="$t" 'BEGIN { print b / t / 1000 }')" \
    "$(bench_col_median "$file" 2)" "$(awk '$2 > m { m = $2 } END { print m }' "$file")"
}

# bench_start_server VAR COMMAND...: starts a server that prints "host port
# ..." and ends when its standard input closes; sets VAR_PORT, VAR_DIR (the
# third word, if any) and VAR_FD (close it, or call bench_stop_server, to
# stop the server).
bench_start_server() {
  local var=$1 line fifo_in fifo_out
  shift
  fifo_in=$(mktemp -u) fifo_out=$(mktemp -u)
  mkfifo "$fifo_in" "$fifo_out"
  "$@" <"$fifo_in" >"$fifo_out" &
  local pid=$!
  local fd_in fd_out
  exec {fd_in}>"$fifo_in" {fd_out}<"$fifo_out"
  rm -f "$fifo_in" "$fifo_out"
  if ! read -r -u "$fd_out" line; then
    echo "server did not start: $*" >&2
    return 1
  fi
  set -- $line
  printf -v "${var}_PORT" '%s' "$2"
  printf -v "${var}_DIR" '%s' "${3:-}"
  printf -v "${var}_FD" '%s' "$fd_in"
  printf -v "${var}_PID" '%s' "$pid"
  exec {fd_out}<&-
}

# bench_stop_server VAR: closes the server's input and waits for it to end.
bench_stop_server() {
  local fd_var="${1}_FD" pid_var="${1}_PID"
  [ -n "${!fd_var:-}" ] || return 0
  eval "exec ${!fd_var}>&-"
  wait "${!pid_var}" 2>/dev/null || true
  printf -v "$fd_var" '%s' ""
}

# The 97-byte allprop body that every listing client sends.
bench_allprop_body() {
  printf '<?xml version="1.0" encoding="utf-8" ?>\r\n<D:propfind xmlns:D="DAV:">\r\n<D:allprop/>\r\n</D:propfind>' >"$1"
}
