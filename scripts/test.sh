#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs every test: the unit, protocol,
# window, robustness and interoperability tests (warnings fatal), the README's
# run command once without a person (scripts/run.sh --check), the unit and
# robustness tests again under address and undefined-behaviour sanitizers,
# each fuzz target briefly, the installed-package check, the desktop
# program's install tree and Debian packages, and each benchmark once at its
# smallest size.
#
#   scripts/test.sh            everything (what CI runs)
#   scripts/test.sh --quick    the inner loop: the build, the unit and the window tests
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
quick=0
[ "${1:-}" = "--quick" ] && quick=1

bash scripts/setup.sh test
jobs=$(nproc)
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"

step() { printf '\n==== %s\n' "$*"; }
passed=0
failed=0
# Runs ctest with the given arguments and adds its counts to the totals.
run_ctest() {
  local log rc=0
  log=$(mktemp)
  set +e
  ctest "$@" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  set -e
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
  rm -f "$log"
  return "$rc"
}

step "build (warnings are errors)"
# Every part must be configured here: none is skipped for a missing package.
cmake -S . -B build/ci -G Ninja -DZYN_WERROR=ON -DZYN_REQUIRE_ALL=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/ci -j "$jobs"

# A label that finds no test means a broken build of the tests: it fails.
step "unit and protocol tests"
run_ctest --test-dir build/ci -L unit --no-tests=error --output-on-failure -j "$jobs" --timeout 300
step "window tests (offscreen)"
run_ctest --test-dir build/ci -L gui --no-tests=error --output-on-failure --timeout 300

if [ $quick = 1 ]; then
  echo "tests: $passed passed, $failed failed"
  exit 0
fi

step "robustness tests (cut, slow, silent and hostile scripted servers)"
run_ctest --test-dir build/ci -L robust --no-tests=error --output-on-failure -j "$jobs" --timeout 600
step "interoperability tests (real servers on 127.0.0.1)"
run_ctest --test-dir build/ci -L interop --no-tests=error --output-on-failure -j 4 --timeout 600

step "the run command without a person: scripts/run.sh --check"
bash scripts/run.sh --check

step "unit and robustness tests under address and undefined-behaviour sanitizers"
cmake -S . -B build/asan -G Ninja -DZYN_WERROR=ON -DZYN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
  -DZYN_BUILD_APP=OFF -DZYN_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest --test-dir build/asan -L "^(unit|robust)$" --no-tests=error --output-on-failure -j "$jobs" --timeout 600

if ls fuzz/*/run.sh >/dev/null 2>&1; then
  step "fuzz targets (clang libFuzzer, address and undefined sanitizers)"
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DZYN_BUILD_FUZZ=ON \
    -DZYN_BUILD_TESTS=OFF -DZYN_BUILD_APP=OFF -DZYN_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build/fuzz -j "$jobs"
  for run in fuzz/*/run.sh; do
    # The reader sees every listing: it gets the longer run.
    seconds=${ZYN_FUZZ_SECONDS:-30}
    [ "$run" = fuzz/xml/run.sh ] && seconds=${ZYN_FUZZ_SECONDS:-60}
    ZYN_FUZZ_BUILD="$root/build/fuzz" bash "$run" "$seconds"
  done
fi

if [ -f scripts/check-package.sh ]; then
  step "installed package: configure, build and run the example from outside the tree"
  bash scripts/check-package.sh
fi

if [ -f scripts/check-desktop-package.sh ]; then
  step "desktop program: install tree, desktop file and metadata validated, Debian packages"
  bash scripts/check-desktop-package.sh
fi

if [ -f scripts/bench.sh ]; then
  step "benchmarks, once at their smallest size"
  bash scripts/bench.sh quick
fi

echo
echo "tests: $passed passed, $failed failed"
