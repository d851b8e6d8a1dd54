#!/usr/bin/env bash
# The full test run over the CMake presets, every build with warnings as
# errors. Ends with one line "N passed, N failed" over every suite. See --help.
set -uo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'USAGE'
usage: tools/test.sh

Runs every test suite, each build with warnings as errors (the CMake presets
of the same names, CMakePresets.json):
  native         the native suite with g++ in ./build: GoogleTest, JVM tests,
                 scanctl, the demo, the install test, the documented commands
  clang-release  the same suite built as Release with clang (the NDK's compiler)
  armhf, arm64   the C++ suite cross-built for 32- and 64-bit ARM and run under
                 user-mode qemu, the ABI guard on each (tools/cross-build.sh)
  build types    the other build types with either compiler, configured and
                 built only (no second test run): gcc-release builds
                 everything; gcc-debug, gcc-minsizerel, clang-debug,
                 clang-relwithdebinfo, clang-minsizerel build the library and
                 the desk's programs
  reliability    sanitizers, fault matrix, bounded fuzzing, stress
                 (tools/reliability.sh)
Ends with "N passed, N failed" (a build that fails counts as one failure) and
exits non-zero when anything failed.

Before that it installs what is missing (tools/deps.sh all), with apt-get
through sudo when not root: compilers, CMake, the JDK, GoogleTest, Google
Benchmark, clang with its sanitizer and fuzzer runtime, and for the cross
builds `dpkg --add-architecture armhf` and `arm64` with the cross compilers,
qemu-user and those architectures' runtime and GoogleTest.

Environment:
  NQS_JOBS   parallel build and test jobs (default: every core)
USAGE
    exit 0 ;;
  "") ;;
  *) echo "usage: $0 [--help]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
NQS_ROOT=$PWD
root=$PWD
tools/deps.sh all
. tools/lib.sh

total_pass=0
total_fail=0
suites_failed=()
times=()

# Runs the test preset of that name and adds its counts to the totals.
run_ctest() {
  local name=$1 dir
  dir=$(nqs_dir "$name")
  echo "== $name: ctest --preset $name ($dir)"
  local log="$dir/ctest-summary.log"
  ctest --preset "$name" -j"$NQS_JOBS" 2>&1 | tee "$log" | grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed|^ +Start +[0-9]+: ' || true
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

# suite PRESET BUILD-COMMAND...: builds, runs the preset's tests, notes the time taken.
suite() {
  local name=$1 start=$SECONDS
  shift
  if "$@"; then
    run_ctest "$name"
  else
    build_failed "$name"
  fi
  times+=("$name $((SECONDS - start)) s")
}

preset_build() { nqs_configure "$1" && nqs_build "$(nqs_dir "$1")"; }

suite native preset_build native
suite clang-release preset_build clang-release
for abi in armhf arm64; do
  suite "$abi" tools/cross-build.sh "$abi"
done

# Every other build type with both compilers builds with warnings as errors:
# configured and built only. g++ Release builds everything (its flow warnings
# reach the test programs too); the others build the library and the desk's
# programs (target lib_and_tools, the build presets of those names).
echo "== build types: configure and build"
start=$SECONDS
for p in gcc-release gcc-debug gcc-minsizerel clang-debug clang-relwithdebinfo clang-minsizerel; do
  if [ "$p" = gcc-release ]; then targets=(); else targets=(lib_and_tools); fi
  if nqs_configure "$p" && nqs_build "$(nqs_dir "$p")" "${targets[@]}"; then
    echo "   ok  $p"
    total_pass=$((total_pass + 1))
  else
    build_failed "$p"
  fi
done
times+=("build types $((SECONDS - start)) s")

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
