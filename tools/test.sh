#!/usr/bin/env bash
# The full test run: the native suite (GoogleTest and JVM tests), the same
# C++ suite built for 32-bit ARM and run under user-mode emulation, and the
# reliability suites (sanitizers, fault matrix, bounded fuzzing, stress).
# Ends with one line "N passed, N failed" over every suite.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tools/deps.sh all
. tools/env.sh
jobs=$(nproc)

total_pass=0
total_fail=0
suites_failed=()

# Runs ctest in a build folder and adds its counts to the totals.
run_ctest() {
  local name=$1 dir=$2
  shift 2
  echo "== $name: ctest in $dir"
  local log="$dir/ctest-summary.log"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" "$@") 2>&1 | tee "$log" | grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed' || true
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n1)
  if [ -z "$line" ]; then
    echo "!! $name: no test summary"
    suites_failed+=("$name")
    total_fail=$((total_fail + 1))
    return
  fi
  local failed all
  failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  all=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  total_pass=$((total_pass + all - failed))
  total_fail=$((total_fail + failed))
  [ "$failed" -eq 0 ] || suites_failed+=("$name")
}

build() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$dir.configure.log" 2>&1 &&
    cmake --build "$dir" -j"$jobs" >"$dir.build.log" 2>&1
}

mkdir -p build
if build "$root/build"; then
  run_ctest native "$root/build"
else
  echo "!! native build failed:"; tail -n 40 "$root/build.build.log" "$root/build.configure.log" 2>/dev/null
  suites_failed+=(native-build); total_fail=$((total_fail + 1))
fi

if [ -x tools/armhf-build.sh ]; then
  if tools/armhf-build.sh "$root/build-armhf"; then
    run_ctest armhf "$root/build-armhf"
  else
    echo "!! armhf build failed"
    suites_failed+=(armhf-build); total_fail=$((total_fail + 1))
  fi
fi

if [ -x tools/reliability.sh ]; then
  echo "== reliability: sanitizers, fault matrix, fuzzing, stress"
  tools/reliability.sh 2>&1 | tee build/reliability.log
  line=$(grep -E '^reliability: [0-9]+ passed, [0-9]+ failed' build/reliability.log | tail -n1)
  if [ -z "$line" ]; then
    echo "!! reliability: no summary"
    suites_failed+=(reliability); total_fail=$((total_fail + 1))
  else
    p=$(sed -E 's/^reliability: ([0-9]+) passed, ([0-9]+) failed.*/\1/' <<<"$line")
    f=$(sed -E 's/^reliability: ([0-9]+) passed, ([0-9]+) failed.*/\2/' <<<"$line")
    total_pass=$((total_pass + p)); total_fail=$((total_fail + f))
    [ "$f" -eq 0 ] || suites_failed+=(reliability)
  fi
fi

echo
if [ ${#suites_failed[@]} -gt 0 ]; then
  echo "failing suites: ${suites_failed[*]}"
fi
echo "$total_pass passed, $total_fail failed"
[ "$total_fail" -eq 0 ]
