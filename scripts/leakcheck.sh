#!/usr/bin/env bash
# Runs the unit, robustness and window tests under valgrind memcheck: every
# invalid read or write, use of uninitialised memory, bad free and every
# definitely or indirectly lost block counts as an error. Exits non-zero
# when any test program has a memory error or a failing test.
#
#   scripts/leakcheck.sh            every unit, robustness and window test program
#   scripts/leakcheck.sh NAME...    only these programs (e.g. exchange_tests)
#
# Environment: ZYN_LEAK_BUILD (build folder, default build/leakcheck),
# ZYN_LEAK_JOBS (programs checked at once, default the number of cores).
# Logs: <build folder>/memcheck/<program>.log and .out. The sweeps of the
# robustness tests take every 101st cut point here (ZYN_SWEEP_EVERY), since
# memcheck runs a program some 20 to 50 times slower; the whole sweeps run
# under LeakSanitizer in the sanitizer step of scripts/test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${ZYN_LEAK_BUILD:-$root/build/leakcheck}
jobs=${ZYN_LEAK_JOBS:-$(nproc)}

if ! command -v valgrind >/dev/null; then
  echo "leakcheck: valgrind is missing (scripts/setup.sh installs it)" >&2
  exit 2
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZYN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

# The test programs of a label, from ctest's list of commands.
programs_of() {
  ctest --test-dir "$build" -N -V -L "$1" 2>/dev/null |
    sed -n 's/^[0-9]*: Test command: \([^ ]*\).*/\1/p' | sort -u
}
mapfile -t programs < <( (programs_of unit; programs_of robust; programs_of gui) | sort -u)
if [ $# -gt 0 ]; then
  wanted=" $* "
  selected=()
  for p in "${programs[@]}"; do
    [[ "$wanted" == *" $(basename "$p") "* ]] && selected+=("$p")
  done
  programs=("${selected[@]}")
fi
if [ ${#programs[@]} -eq 0 ]; then
  echo "leakcheck: no test programs found in $build" >&2
  exit 2
fi

logs="$build/memcheck"
mkdir -p "$logs"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
# PCRE2 compiles regular expressions of Qt into machine code that memcheck
# cannot see into, so every check there would be a false alarm.
export QT_ENABLE_REGEXP_JIT=0
export ZYN_SWEEP_EVERY=${ZYN_SWEEP_EVERY:-101}

# check PROGRAM: runs it under memcheck; prints one line of result.
check() {
  local program=$1 name rc=0
  name=$(basename "$program")
  valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
    --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
    --fair-sched=yes --num-callers=40 --suppressions="$root/scripts/leakcheck.supp" \
    --log-file="$logs/$name.log" "$program" --gtest_color=no >"$logs/$name.out" 2>&1 || rc=$?
  local errors lost tests
  errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$logs/$name.log" | tail -n 1)
  lost=$(sed -n 's/.*definitely lost: \([0-9,]*\) bytes.*/\1/p' "$logs/$name.log" | tail -n 1)
  tests=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}.*/\1/p' "$logs/$name.out" | tail -n 1)
  if [ "$rc" -eq 0 ]; then
    echo "memcheck $name: clean, ${tests:-0} tests passed, ${errors:-0} errors, ${lost:-0} bytes definitely lost"
  elif [ "$rc" -eq 99 ]; then
    echo "memcheck $name: MEMORY ERRORS: ${errors:-?} errors, ${lost:-0} bytes definitely lost (log: $logs/$name.log)"
  else
    echo "memcheck $name: TESTS FAILED (exit $rc), ${errors:-0} memory errors (output: $logs/$name.out)"
  fi
}
export -f check
export logs root

results=$(printf '%s\n' "${programs[@]}" | xargs -P "$jobs" -I{} bash -c 'check "$@"' _ {})
printf '%s\n' "$results" | sort
clean=$(grep -c ': clean' <<<"$results" || true)
bad=$(grep -c -v ': clean' <<<"$results" || true)
echo "leakcheck: $clean passed, $bad failed"
[ "$bad" -eq 0 ]
