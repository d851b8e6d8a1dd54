#!/usr/bin/env bash
# Builds and tests the library twice: natively (x86_64, with the JVM tests)
# and for 32-bit ARM (armhf, the C++ suite run under qemu-arm).
#
#   tools/test-all.sh            # both suites
#   tools/test-all.sh native     # one of them
#   tools/test-all.sh armhf
#
# Prints each suite's ctest summary, its build and test times and the ABI
# guard's figures. Build folders: build/ (native) and build-armhf/ at the top
# of the checkout, or $NQS_BUILD_DIR and $NQS_ARMHF_BUILD_DIR. What is missing
# is installed with apt-get (tools/deps.sh, tools/armhf-deps.sh).
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
native_dir=${NQS_BUILD_DIR:-$root/build}
armhf_dir=${NQS_ARMHF_BUILD_DIR:-$root/build-armhf}
jobs=$(nproc 2>/dev/null || echo 2)
suites=("$@")
[ ${#suites[@]} -eq 0 ] && suites=(native armhf)

cd "$root"
tools/deps.sh native || exit 1
. tools/env.sh

# The ctest lines "N% tests passed, F tests failed out of T" give the totals.
total_passed=0
total_failed=0
status=0
declare -a report

# run_suite NAME DIR BUILD-COMMAND...
run_suite() {
    local name=$1 dir=$2
    shift 2
    local t0 t1 t2
    echo "== $name: configure and build in $dir"
    t0=$(date +%s.%N)
    if ! "$@"; then
        echo "== $name: build FAILED"
        report+=("$name: build FAILED")
        status=1
        return
    fi
    t1=$(date +%s.%N)
    echo "== $name: ctest"
    local out rc
    out=$(cd "$dir" && ctest --output-on-failure --no-tests=error -j"$jobs" 2>&1)
    rc=$?
    t2=$(date +%s.%N)
    echo "$out"
    # the guard's figures, which ctest keeps to its log when the test passes
    grep -E '^(== libnativeqscanner|size:)' "$dir/Testing/Temporary/LastTest.log" 2>/dev/null
    local line passed failed total
    line=$(echo "$out" | grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' | tail -1)
    if [ -n "$line" ]; then
        failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/')
        total=$(echo "$line" | sed -E 's/.*failed out of ([0-9]+).*/\1/')
        passed=$((total - failed))
        total_passed=$((total_passed + passed))
        total_failed=$((total_failed + failed))
    fi
    [ $rc -ne 0 ] && status=1
    report+=("$(awk -v n="$name" -v l="${line:-no ctest summary}" -v a="$t0" -v b="$t1" -v c="$t2" \
        'BEGIN { printf "%s: %s (build %.1f s, tests %.1f s)", n, l, b - a, c - b }')")
}

build_native() {
    cmake -S "$root" -B "$native_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$native_dir.configure.log" 2>&1 ||
        { tail -n 40 "$native_dir.configure.log"; return 1; }
    cmake --build "$native_dir" -j"$jobs" >"$native_dir.build.log" 2>&1 ||
        { grep -E 'error|Error' "$native_dir.build.log" | head -n 40; tail -n 20 "$native_dir.build.log"; return 1; }
}

for suite in "${suites[@]}"; do
    case "$suite" in
        native) run_suite native "$native_dir" build_native ;;
        armhf)  run_suite armhf "$armhf_dir" tools/armhf-build.sh "$armhf_dir" ;;
        *)
            echo "unknown suite $suite (native, armhf)" >&2
            exit 2
            ;;
    esac
done

echo "== summary"
for line in "${report[@]}"; do echo "$line"; done
echo "total: $total_passed passed, $total_failed failed"
exit $status
