#!/usr/bin/env bash
# The full test run, every build with warnings as errors:
#   native         the native suite (GoogleTest, JVM tests, tools, install) with g++
#   clang-release  the same suite built as Release with clang (the NDK's compiler)
#   armhf, arm64   the C++ suite cross-built for 32- and 64-bit ARM and run under
#                  user-mode emulation, the ABI guard on each
#   reliability    sanitizers, fault matrix, bounded fuzzing, stress
# Ends with one line "N passed, N failed" over every suite.
set -uo pipefail
cd "$(dirname "$0")/.."
NQS_ROOT=$PWD
root=$PWD
tools/deps.sh all
. tools/lib.sh

total_pass=0
total_fail=0
suites_failed=()
times=()

# Runs ctest in a build folder and adds its counts to the totals.
run_ctest() {
  local name=$1 dir=$2
  shift 2
  echo "== $name: ctest in $dir"
  local log="$dir/ctest-summary.log"
  (cd "$dir" && ctest --output-on-failure -j"$NQS_JOBS" "$@") 2>&1 | tee "$log" | grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed|^ +Start +[0-9]+: ' || true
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

build_failed() {
  echo "!! $1 build failed"
  suites_failed+=("$1-build")
  total_fail=$((total_fail + 1))
}

# suite NAME DIR BUILD-COMMAND...: builds, runs ctest, notes the time taken.
suite() {
  local name=$1 dir=$2 start=$SECONDS
  shift 2
  if "$@"; then
    run_ctest "$name" "$dir"
  else
    build_failed "$name"
  fi
  times+=("$name $((SECONDS - start)) s")
}

native_build() { nqs_configure "$1" -DNQS_WERROR=ON "${@:2}" && nqs_build "$1"; }

suite native "$root/build" native_build "$root/build"
suite clang-release "$root/build-clang-release" native_build "$root/build-clang-release" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DNQS_DOCS_CHECK=OFF
for abi in armhf arm64; do
  suite "$abi" "$root/build-$abi" tools/cross-build.sh "$abi" "$root/build-$abi" -DNQS_WERROR=ON
done

echo "== reliability: sanitizers, fault matrix, fuzzing, stress"
start=$SECONDS
mkdir -p build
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
times+=("reliability $((SECONDS - start)) s")

echo
echo "== time per suite (build and run, $NQS_JOBS jobs)"
printf '   %s\n' "${times[@]}"
if [ ${#suites_failed[@]} -gt 0 ]; then
  echo "failing suites: ${suites_failed[*]}"
fi
echo "$total_pass passed, $total_fail failed"
[ "$total_fail" -eq 0 ]
