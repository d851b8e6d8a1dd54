#!/usr/bin/env bash
# The reliability suites: AddressSanitizer (+ UndefinedBehaviorSanitizer),
# ThreadSanitizer and libFuzzer builds, each in a folder of its own, and what
# runs in them. The shipped build is not touched: the sanitizer flags go to
# these folders only.
#
# Each build is the CMake preset of its name (CMakePresets.json; its target
# reliability_<name> holds the programs run here). --help says the rest.
#
# A finding is saved as build-fuzz/artifacts/<target>-crash-*; replay it with the
# ordinary build's program: build/tests/reliability/fuzz_<target> <file>.
# New corpus entries worth keeping go to the seed corpus with libFuzzer's merge:
#   build-fuzz/tests/reliability/fuzz_<t> -merge=1 tests/reliability/corpus/<t> build-fuzz/corpus/<t>
#   (with LD_PRELOAD set to clang's shared AddressSanitizer runtime, as below)
set -uo pipefail
cd "$(dirname "$0")/.."
NQS_ROOT=$PWD
root=$PWD
only=""
fuzz_seconds=""  # per target, see seconds_for
jobs=${NQS_JOBS:-$(nproc)}
usage="usage: $0 [--help] [--only asan|tsan|fuzz] [--fuzz-seconds N] [--jobs N]"
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help)
      cat <<USAGE
$usage

Builds the reliability suites, each in a build folder of its own (CMake
presets asan, tsan, fuzz; warnings as errors with NQS_WERROR=ON), side by side, then runs them:
  asan  every GoogleTest program, the simulated engine's tests, the fault
        matrix, the channel stress and the fuzz targets replaying their seed
        corpus, under AddressSanitizer (+ UndefinedBehaviorSanitizer on the
        library and devsim), in build-asan
  tsan  the threaded tests under ThreadSanitizer, in build-tsan
  fuzz  the libFuzzer targets (clang), each for a bounded time from its seed
        corpus in tests/reliability/corpus/<target>/, in build-fuzz
Any sanitizer report, failed test or fuzzer finding fails the run. Ends with
"reliability: N passed, N failed" and exits non-zero on any failure.

  --only S          one suite only
  --fuzz-seconds N  time per fuzz target (default 10, the channel target 20;
                    the targets run side by side)
  --jobs N          parallel build jobs and programs (default: NQS_JOBS, else every core)

A longer fuzzing run by hand, which keeps growing build-fuzz/corpus/<target>:
  tools/reliability.sh --only fuzz --fuzz-seconds 3600

When clang or its fuzzer runtime is missing it installs what is missing
(tools/deps.sh all), with apt-get through sudo when not root: compilers,
CMake, the JDK, GoogleTest, clang and libclang-rt, and for the cross builds
\`dpkg --add-architecture armhf\` and \`arm64\` with their packages.
When that install fails it stops there, with apt-get's message.

Environment:
  NQS_JOBS  parallel jobs (default: every core); --jobs overrides it
  NQS_WERROR ON: warnings are errors (tools/test.sh sets it)
USAGE
      exit 0 ;;
    --only) only=$2; shift 2 ;;
    --fuzz-seconds) fuzz_seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
want() { [ -z "$only" ] || [ "$only" = "$1" ]; }

# seconds_for TARGET: how long a target fuzzes. The block and command targets
# run thousands of inputs a second; from their seed corpus they found their
# last new coverage early in a 20 s run (under 1 s to about 8 s in): 10 s. The
# channel target opens a pseudo-terminal and a reader thread per input, runs
# about 90 inputs a second and still finds new coverage at 20 s: 20 s.
# --fuzz-seconds N gives every target N.
seconds_for() {
  if [ -n "$fuzz_seconds" ]; then echo "$fuzz_seconds"
  elif [ "$1" = channel ]; then echo 20
  else echo 10
  fi
}

if ! command -v clang++ >/dev/null || ! [ -e "$(clang -print-runtime-dir 2>/dev/null)/libclang_rt.fuzzer-x86_64.a" ]; then
  tools/deps.sh all || { rc=$?; echo "reliability.sh: stopped before building: tools/deps.sh failed (exit $rc), the cause is above" >&2; exit "$rc"; }
fi
NQS_JOBS=$jobs
. tools/lib.sh

start=$(date +%s)
passed=0
failed=0
failures=()
figures=()

pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); failures+=("$1"); echo "!! $1"; }

# A sanitizer report counts as a failure even if the program's exit code hid it.
clean_log() { ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|WARNING: ThreadSanitizer|SUMMARY: (Address|Thread|UndefinedBehavior)Sanitizer' "$1"; }

# fuzz_targets_of DIR [PREFIX]: the fuzz targets of a configured build folder,
# as tests/reliability/CMakeLists.txt lists them, one a line.
fuzz_targets_of() {
  local t
  for t in $(nqs_cache "$1" NQS_FUZZ_TARGETS | tr ';' ' '); do
    echo "${2:-}$t"
  done
}

# Runs test programs side by side, one log each; a program passes when it
# exits 0 and its log holds no sanitizer report.
run_programs() {
  local label=$1 dir=$2
  shift 2
  mkdir -p "$dir/logs"
  printf '%s\n' "$@" | xargs -P "$jobs" -I{} sh -c '"$1" >"$2/logs/$(basename "$1").log" 2>&1; echo $? >"$2/logs/$(basename "$1").rc"' _ {} "$dir"
  local p name log
  for p in "$@"; do
    name=$(basename "$p")
    log="$dir/logs/$name.log"
    if [ "$(cat "$dir/logs/$name.rc")" = 0 ] && clean_log "$log"; then
      pass
      echo "   ok  $label $name"
    else
      fail "$label $name (log: $log)"
      grep -vE '^(Flags are|Setting) ' "$log" | grep -E -A25 'ERROR: |runtime error:|WARNING: ThreadSanitizer|Failure|FAILED' | head -n 60
    fi
  done
}

test_programs=()
for src in tests/test_*.cpp; do
  test_programs+=("$(basename "$src" .cpp)")
done

runtime_dir=$(clang -print-runtime-dir)

# The three builds go side by side: each is held up by a few large test files.
# Their flags are in the presets (gcc's flow warnings misfire on instrumented
# code: they stay warnings there; the ordinary build keeps them as errors).
build_preset() { nqs_configure "$1" && nqs_build "$(nqs_dir "$1")" "reliability_$1"; }

echo "== building build-asan build-tsan build-fuzz"
for b in asan tsan fuzz; do
  if want $b; then
    ( if build_preset $b >"$root/build-$b.log" 2>&1; then echo ok; else echo failed; fi >"$root/build-$b.status" ) &
  fi
done
wait
built() {
  if [ "$(cat "$root/build-$1.status" 2>/dev/null)" = ok ]; then
    return 0
  fi
  fail "$1 build"
  cat "$root/build-$1.log"
  return 1
}
echo "   builds took $(($(date +%s) - start)) s"

# ---- AddressSanitizer + UndefinedBehaviorSanitizer ------------------------------------
if want asan && built asan; then
  echo "== asan+ubsan: build-asan"
  export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  programs=()
  for t in "${test_programs[@]}"; do programs+=("$root/build-asan/tests/$t"); done
  programs+=("$root/build-asan/sim/engine/test_engine_sim" "$root/build-asan/tests/reliability/reliability_fault_matrix"
    "$root/build-asan/tests/reliability/reliability_stress")
  run_programs asan "$root/build-asan" "${programs[@]}"
  for t in $(fuzz_targets_of "$root/build-asan"); do
    log="$root/build-asan/logs/fuzz_$t.log"
    if "$root/build-asan/tests/reliability/fuzz_$t" "tests/reliability/corpus/$t" >"$log" 2>&1 && clean_log "$log"; then
      pass; echo "   ok  asan fuzz_$t corpus"
    else
      fail "asan fuzz_$t corpus (log: $log)"; tail -n 30 "$log"
    fi
  done
  figures+=("$(grep -h '^fault matrix:' "$root/build-asan/logs/reliability_fault_matrix.log")")
  figures+=("asan $(grep -h '^stress:' "$root/build-asan/logs/reliability_stress.log")")
  unset ASAN_OPTIONS UBSAN_OPTIONS
fi

# ---- ThreadSanitizer --------------------------------------------------------------------
if want tsan && built tsan; then
  echo "== tsan: build-tsan"
  # devsim goes ahead of the ThreadSanitizer runtime: otherwise the library's
  # usleep reaches devsim from inside TSan's sleep interceptor, where TSan
  # ignores devsim's locks and reports races that are not there.
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  export LD_PRELOAD="$root/build-tsan/sim/libdevsim.so"
  run_programs tsan "$root/build-tsan" "$root/build-tsan/tests/test_channel" \
    "$root/build-tsan/sim/engine/test_engine_sim" "$root/build-tsan/tests/reliability/reliability_stress"
  unset LD_PRELOAD TSAN_OPTIONS
  figures+=("tsan $(grep -h '^stress:' "$root/build-tsan/logs/reliability_stress.log")")
fi

# ---- libFuzzer --------------------------------------------------------------------------
if want fuzz && built fuzz; then
  echo "== fuzz: build-fuzz, ${fuzz_seconds:-10 (channel: 20)}s per target"
  mkdir -p build-fuzz/corpus build-fuzz/artifacts build-fuzz/logs
  fuzz_targets=$(fuzz_targets_of build-fuzz)
  for t in $fuzz_targets; do
    mkdir -p "build-fuzz/corpus/$t"
    (
      cd build-fuzz
      # the programs link the shared runtime, which must be loaded first
      LD_PRELOAD="$runtime_dir/libclang_rt.asan-x86_64.so" \
        ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        timeout $(($(seconds_for "$t") + 120)) "tests/reliability/fuzz_$t" \
        -max_total_time="$(seconds_for "$t")" -timeout=20 -rss_limit_mb=4096 -close_fd_mask=3 -print_final_stats=1 \
        -artifact_prefix="artifacts/$t-" "corpus/$t" "$root/tests/reliability/corpus/$t" >"logs/fuzz_$t.log" 2>&1
      echo $? >"logs/fuzz_$t.rc"
    ) &
  done
  wait
  for t in $fuzz_targets; do
    log="build-fuzz/logs/fuzz_$t.log"
    runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log" | tail -n1)
    figures+=("fuzz_$t: ${runs:-?} executions in $(seconds_for "$t")s")
    if [ "$(cat "build-fuzz/logs/fuzz_$t.rc")" = 0 ] && [ -n "$runs" ] && clean_log "$log"; then
      pass; echo "   ok  fuzz_$t (${runs} executions)"
    else
      fail "fuzz_$t (log: $log; artifacts: build-fuzz/artifacts/$t-*)"
      grep -vE '^#[0-9]+' "$log" | tail -n 40
    fi
  done
fi

echo
echo "== figures"
for f in "${figures[@]}"; do echo "   $f"; done
echo "   time: $(($(date +%s) - start)) s"
if [ ${#failures[@]} -gt 0 ]; then
  echo "failing:"
  for f in "${failures[@]}"; do echo "   $f"; done
fi
echo "reliability: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
