#!/bin/sh
# Builds what the benchmarks need and prints all eight figures as one table.
#
#   bench/run.sh              the full run (a few minutes)
#   bench/run.sh --smoke      tiny counts: proves everything runs, figures meaningless
#   bench/run.sh --diagnose   adds the throughput figures measured with the
#                             library's log print made free (diagnosis only)
#
# NQS_BENCH_BUILD names the build folder (default: build-bench in the repo).
# Per-run figures and any failure text go to <build>/bench-details.txt.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${NQS_BENCH_BUILD:-$repo/build-bench}
export JAVA_HOME=${JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}
java="$JAVA_HOME/bin/java"

smoke=""
diagnose=""
for arg in "$@"; do
    case $arg in
        --smoke) smoke=--smoke ;;
        --diagnose) diagnose=1 ;;
        *) echo "usage: $0 [--smoke] [--diagnose]" >&2; exit 2 ;;
    esac
done

echo "building in $build ..." >&2
mkdir -p "$build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/bench-configure.log" 2>&1 ||
    { cat "$build/bench-configure.log" >&2; exit 1; }
cmake --build "$build" -j8 --target nativeqscanner nqs_read_bench nqs_cfg_bench nqs_java_bench nqs_session_bench nqs_diag_nolog \
    >"$build/bench-build.log" 2>&1 || { tail -40 "$build/bench-build.log" >&2; exit 1; }

details="$build/bench-details.txt"
rows="$build/bench-rows.txt"
: >"$details"
: >"$rows"
status=0

# Runs one benchmark program: its rows to the table, everything to the details.
# The library logs every read to standard error; that goes to /dev/null.
run() {
    echo "running $1 ..." >&2
    shift
    if ! "$@" 2>/dev/null >"$build/bench-out.txt"; then
        status=1
    fi
    cat "$build/bench-out.txt" >>"$details"
    grep '^ROW' "$build/bench-out.txt" >>"$rows" || true
}

cd "$build"
run "figures 1, 3, 4 (C++ read path)" ./bench/nqs_read_bench $smoke
run "figures 2, 3 (Java read path)" "$java" -Djava.library.path="$build" \
    -cp "$build/java/scannative.jar:$build/bench/classes" ScanNativeBench "$build/bench/nqs_pty_feeder" $smoke
run "figure 5 (command write)" ./bench/nqs_cfg_bench $smoke
run "figures 7, 8 (ScanSession)" env LD_PRELOAD="$build/sim/libdevsim.so" "$java" -Djava.library.path="$build" \
    -cp "$build/java/scannative.jar:$build/sim/scansim.jar:$build/bench/session-classes" SessionBench $smoke

# Figure 6: the stripped library of every ABI built, and what it needs.
footprint() {
    lib=$1
    [ -f "$lib" ] || return 0
    machine=$(readelf -h "$lib" | sed -n 's/^ *Machine: *//p')
    case $machine in
        *X86-64*) abi=x86_64; strip=strip ;;
        *ARM*) abi=armhf; strip=arm-linux-gnueabihf-strip ;;
        *AArch64*) abi=arm64; strip=aarch64-linux-gnu-strip ;;
        *) abi=$machine; strip=strip ;;
    esac
    command -v "$strip" >/dev/null 2>&1 || strip=llvm-strip
    tmp=$(mktemp)
    if "$strip" --strip-all -o "$tmp" "$lib" 2>/dev/null; then
        size="$(stat -c %s "$tmp") bytes stripped ($(stat -c %s "$lib") as built)"
    else
        size="FAILED (no strip for $abi)"
        status=1
    fi
    rm -f "$tmp"
    needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ' | sed 's/ $//')
    printf 'ROW\t6 footprint\tlibnativeqscanner.so, %s (%s)\t%s; NEEDED: %s\t- (report)\t-\n' \
        "$abi" "${lib#"$repo"/}" "$size" "$needed" >>"$rows"
}
footprint "$build/libnativeqscanner.so"
footprint "$repo/build-armhf/libnativeqscanner.so"

if [ -n "$diagnose" ]; then
    nolog="$build/bench/libnqs_diag_nolog.so"
    run "diagnosis: figure 1 without log cost" env LD_PRELOAD="$nolog" ./bench/nqs_read_bench $smoke --throughput-only
    run "diagnosis: figure 2 without log cost" env LD_PRELOAD="$nolog" "$java" -Djava.library.path="$build" \
        -cp "$build/java/scannative.jar:$build/bench/classes" ScanNativeBench "$build/bench/nqs_pty_feeder" \
        $smoke --throughput-only
    # the second row of a throughput measure is the diagnosis: label it
    awk -F'\t' 'BEGIN { OFS = "\t" }
        { key = $2 "\t" $3; if (seen[key]++) { $2 = "diag: " $2 " (log print a no-op)"; $5 = "-"; $6 = "-" } print }' \
        "$rows" >"$rows.tmp" && mv "$rows.tmp" "$rows"
fi

# The table.
awk -F'\t' '
    { n++; for (i = 2; i <= 6; i++) { cell[n, i] = $i; if (length($i) > w[i]) w[i] = length($i) } }
    END {
        split("Figure|Measure|Value|Goal|Verdict", head, "|")
        for (i = 2; i <= 6; i++) if (length(head[i - 1]) > w[i]) w[i] = length(head[i - 1])
        line = ""
        for (i = 2; i <= 6; i++) line = line sprintf("%-" w[i] "s  ", head[i - 1])
        print line
        line = ""
        for (i = 2; i <= 6; i++) { d = sprintf("%" w[i] "s", ""); gsub(/ /, "-", d); line = line d "  " }
        print line
        for (r = 1; r <= n; r++) {
            line = ""
            for (i = 2; i <= 6; i++) line = line sprintf("%-" w[i] "s  ", cell[r, i])
            print line
        }
    }' "$rows"
echo "details: $details" >&2
exit $status
