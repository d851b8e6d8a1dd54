#!/usr/bin/env bash
# The full test run over the CMake presets, every build with warnings as
# errors. Ends with one line "N passed, N failed" over every suite. See --help.
set -uo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'USAGE'
usage: tools/test.sh

Runs every test suite, each build with warnings as errors (the CMake presets
of the same names, CMakePresets.json; the first four as
`cmake --workflow --preset NAME`, log in <build folder>.workflow.log):
  native         the native suite with g++ in ./build: GoogleTest, JVM tests,
                 scanctl, the demo, the install test, the documented commands
  clang-release  the same suite built as Release with clang (the NDK's compiler),
                 but for the install test and the documented commands, which
                 do not depend on the compiler and run in native only
  armhf, arm64   the C++ suite cross-built for 32- and 64-bit ARM and run under
                 user-mode qemu (each GoogleTest program once, as one test),
                 the ABI guard on each
  build types    the other build types with either compiler, configured and
                 built only (no second test run): gcc-release builds
                 everything; gcc-debug, gcc-minsizerel, clang-debug,
                 clang-relwithdebinfo, clang-minsizerel build the library and
                 the desk's programs
  reliability    sanitizers, fault matrix, bounded fuzzing, stress
                 (tools/reliability.sh)
Then it prints the wall and CPU (user+sys) time of each suite and the total
CPU, and ends with "N passed, N failed": every ctest test of the four suites
(a GoogleTest case on the desk builds, a GoogleTest program on the cross
builds), each build type built, each check of tools/reliability.sh; a build
that fails counts as one failure. It exits non-zero when anything failed.

Before that it installs what is missing (tools/deps.sh all), with apt-get
through sudo when not root: compilers, CMake, the JDK, GoogleTest, Google
Benchmark, clang with its sanitizer and fuzzer runtime, and for the cross
builds `dpkg --add-architecture armhf` and `arm64` with the cross compilers,
qemu-user and those architectures' runtime and GoogleTest. When that install
fails it stops there, with apt-get's message, and builds and tests nothing.

Environment:
  NQS_JOBS   parallel build and test jobs (default: every core)
(NQS_WERROR=ON is set for every build it makes.)
USAGE
    exit 0 ;;
  "") ;;
  *) echo "usage: $0 [--help]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
NQS_ROOT=$PWD
root=$PWD
# every preset takes warnings as errors from here (a user's build never does)
export NQS_WERROR=ON
tools/deps.sh all || { rc=$?; echo "test.sh: stopped before building: tools/deps.sh failed (exit $rc), the cause is above" >&2; exit "$rc"; }
. tools/lib.sh

total_pass=0
total_fail=0
suites_failed=()
times=()

# CPU time (user+sys) of the finished child processes so far, in seconds, as
# bash's `times` counts it, into $cpu. Called in this shell, not in a $(...)
# subshell, whose `times` would count its own children only.
cpu_file=$(mktemp)
trap 'rm -f "$cpu_file"' EXIT
cpu_mark() {
  times >"$cpu_file"
  cpu=$(awk 'NR == 2 { n = 0; for (i = 1; i <= 2; i++) { split($i, a, "m"); sub("s", "", a[2]); n += a[1] * 60 + a[2] }
                       printf "%.0f", n }' "$cpu_file")
}
# took NAME START-SECONDS START-CPU: notes the wall and CPU time since then
took() {
  cpu_mark
  times+=("$(printf '%-14s %5d s, CPU %5d s' "$1" $((SECONDS - $2)) $((cpu - $3)))")
}

build_failed() {
  echo "!! $1 build failed"
  suites_failed+=("$1-build")
  total_fail=$((total_fail + 1))
}

# suite PRESET: configures, builds and tests with the workflow preset of that
# name, as `cmake --workflow --preset PRESET` (log: <build folder>.workflow.log);
# prints the test results but the passed ones, adds the counts to the totals
# and notes the time taken.
suite() {
  local name=$1 start=$SECONDS start_cpu log line failed all
  cpu_mark
  start_cpu=$cpu
  log=$(nqs_dir "$name").workflow.log
  echo "== $name: cmake --workflow --preset $name"
  CMAKE_BUILD_PARALLEL_LEVEL=$NQS_JOBS CTEST_PARALLEL_LEVEL=$NQS_JOBS cmake --workflow --preset "$name" >"$log" 2>&1
  took "$name" "$start" "$start_cpu"
  if ! grep -q '^Test project ' "$log"; then
    grep -E 'error|Error' "$log" | head -n 30
    build_failed "$name"
    echo "   (log: $log)"
    return
  fi
  sed -n '/^Test project /,$p' "$log" | grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed|^ +Start +[0-9]+: '
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n1)
  if [ -z "$line" ]; then
    echo "!! $name: no test summary (log: $log)"
    suites_failed+=("$name")
    total_fail=$((total_fail + 1))
    return
  fi
  failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  all=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  total_pass=$((total_pass + all - failed))
  total_fail=$((total_fail + failed))
  [ "$failed" -eq 0 ] || suites_failed+=("$name")
}

for p in native clang-release armhf arm64; do
  suite "$p"
done

# Every other build type with both compilers builds with warnings as errors:
# configured and built only, by the workflow presets of those names. g++
# Release builds everything (its flow warnings reach the test programs too);
# the others build the library and the desk's programs (target lib_and_tools).
echo "== build types: configure and build"
start=$SECONDS
cpu_mark
start_cpu=$cpu
for p in gcc-release gcc-debug gcc-minsizerel clang-debug clang-relwithdebinfo clang-minsizerel; do
  log=$(nqs_dir "$p").workflow.log
  if CMAKE_BUILD_PARALLEL_LEVEL=$NQS_JOBS cmake --workflow --preset "$p" >"$log" 2>&1; then
    echo "   ok  $p"
    total_pass=$((total_pass + 1))
  else
    grep -E 'error|Error' "$log" | head -n 30
    build_failed "$p"
    echo "   (log: $log)"
  fi
done
took "build types" "$start" "$start_cpu"

echo "== reliability: sanitizers, fault matrix, fuzzing, stress"
start=$SECONDS
cpu_mark
start_cpu=$cpu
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
took reliability "$start" "$start_cpu"

echo
echo "== time per suite (build and run, $NQS_JOBS jobs; CPU is user+sys)"
printf '   %s\n' "${times[@]}"
cpu_mark
echo "   total CPU: $(((cpu + 30) / 60)) min ($cpu s, tools/deps.sh included; the budget is 80 min)"
if [ ${#suites_failed[@]} -gt 0 ]; then
  echo "failing suites: ${suites_failed[*]}"
fi
echo "$total_pass passed, $total_fail failed"
[ "$total_fail" -eq 0 ]
