#!/usr/bin/env bash
# Builds and tests the library twice: natively (x86_64, with the JVM tests)
# and for 32-bit ARM (armhf, the C++ suite run under qemu-arm).
#
#   tools/test-all.sh            # both suites
#   tools/test-all.sh native     # one of them
#   tools/test-all.sh armhf
#
# Build folders: build/ (native) and build-armhf/ at the top of the checkout,
# or $NQS_BUILD_DIR and $NQS_ARMHF_BUILD_DIR. The armhf cross compiler, the
# emulator and the armhf GoogleTest are installed with apt-get when missing.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
native_dir=${NQS_BUILD_DIR:-$root/build}
armhf_dir=${NQS_ARMHF_BUILD_DIR:-$root/build-armhf}
jobs=$(nproc 2>/dev/null || echo 2)
suites=("$@")
[ ${#suites[@]} -eq 0 ] && suites=(native armhf)

if [ -z "${JAVA_HOME:-}" ]; then
    javac=$(command -v javac || true)
    [ -n "$javac" ] && JAVA_HOME=$(dirname "$(dirname "$(readlink -f "$javac")")")
    JAVA_HOME=${JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}
fi
export JAVA_HOME

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The armhf toolchain: Debian's cross compiler, user-mode qemu, and the
# multiarch armhf runtime that the test programs run on (plain qemu-arm finds
# /lib/ld-linux-armhf.so.3 and /usr/lib/arm-linux-gnueabihf by itself).
armhf_packages=(g++-arm-linux-gnueabihf qemu-user libc6:armhf libstdc++6:armhf
                libgtest-dev:armhf libgmock-dev:armhf)
ensure_armhf_tools() {
    local missing=()
    for p in "${armhf_packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "-- installing ${missing[*]}"
    if ! dpkg --print-foreign-architectures | grep -qx armhf; then
        as_root dpkg --add-architecture armhf || return 1
    fi
    as_root apt-get update -qq >/dev/null || return 1
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends \
        "${armhf_packages[@]}" >/dev/null || return 1
}

# The ctest lines "N% tests passed, F tests failed out of T" give the totals.
total_passed=0
total_failed=0
status=0
declare -a report

run_suite() {
    local name=$1 dir=$2
    shift 2
    local t0 t1 t2 log
    log=$(mktemp)
    echo "== $name: configure and build in $dir"
    t0=$(date +%s.%N)
    if ! cmake -S "$root" -B "$dir" "$@" >"$log" 2>&1 ||
       ! cmake --build "$dir" -j"$jobs" >>"$log" 2>&1; then
        cat "$log"
        rm -f "$log"
        echo "== $name: build FAILED"
        report+=("$name: build FAILED")
        status=1
        return
    fi
    rm -f "$log"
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

for suite in "${suites[@]}"; do
    case "$suite" in
        native)
            run_suite native "$native_dir"
            ;;
        armhf)
            if ! ensure_armhf_tools; then
                echo "== armhf: could not install ${armhf_packages[*]}"
                report+=("armhf: toolchain install FAILED")
                status=1
                continue
            fi
            run_suite armhf "$armhf_dir" \
                -DCMAKE_TOOLCHAIN_FILE="$root/cmake/armhf-toolchain.cmake" \
                -DNQS_JNI_INCLUDE_DIRS="$JAVA_HOME/include;$JAVA_HOME/include/linux"
            ;;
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
