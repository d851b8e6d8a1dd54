#!/bin/sh
# Builds what the benchmarks need and prints all ten figures as one table.
# See --help; bench/README.md says how each figure is measured.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${NQS_BENCH_BUILD:-$repo/build-bench}
NQS_ROOT=$repo
. "$repo/tools/lib.sh"

smoke=""
diagnose=""
for arg in "$@"; do
    case $arg in
        -h|--help)
            cat <<'USAGE'
usage: bench/run.sh [--help] [--smoke] [--diagnose]

Builds what the benchmarks need (CMake preset bench, in build-bench) and
prints the figures as one table with their goals: read throughput, wake-up
latency, the idle cost of a blocked reader, the cost of a command, the
ScanSession figures and the library's footprint per ABI built.

  (none)      the full run (a few minutes)
  --smoke     tiny counts: proves everything runs, figures meaningless
  --diagnose  adds the throughput figures measured with the library's log
              filtered out (diagnosis only)

It installs nothing: the packages are those of `tools/deps.sh native`
(compilers, CMake, the JDK, Google Benchmark; tools/demo.sh and tools/test.sh
install them with apt-get). The armhf and arm64 footprint rows need the cross
builds (tools/cross-build.sh armhf|arm64), else they say "not built".
Per-run figures and any failure text go to <build>/bench-details.txt.

Environment:
  NQS_BENCH_BUILD  the build folder (default: build-bench in the repo)
  NQS_JOBS         parallel build jobs (default: every core)
USAGE
            exit 0 ;;
        --smoke) smoke=--smoke ;;
        --diagnose) diagnose=1 ;;
        *) echo "usage: $0 [--help] [--smoke] [--diagnose]" >&2; exit 2 ;;
    esac
done

echo "building in $build ..." >&2
nqs_configure bench "$build"
nqs_build "$build" nativeqscanner nqs_read_bench nqs_cfg_bench nqs_java_bench nqs_session_bench nqs_text_bench
java=$(nqs_java "$build")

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
# zxing's GS1 parser beside ours where Debian's libzxing-core-java is installed
# (tools/deps.sh installs it); without it the bench says so and skips it
zxing=/usr/share/java/core.jar
[ -f "$zxing" ] || zxing=""
run "figures 9, 10 (GS1 parse)" "$java" -cp "$build/java/scannative.jar:$build/bench/gs1-classes${zxing:+:$zxing}" Gs1Bench $smoke
run "figures 11, 12 (code text)" "$java" -cp "$build/java/scannative.jar:$build/bench/text-classes" android.decode.TextBench $smoke

# Figure 6: the stripped library of every ABI built, and what it needs.
footprint() {
    lib=$1
    if [ ! -f "$lib" ]; then
        printf 'ROW\t6 footprint\tlibnativeqscanner.so, %s (%s)\tnot built: %s\t- (report)\t-\n' \
            "$2" "${lib#"$repo"/}" "$3" >>"$rows"
        return 0
    fi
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
footprint "$build/libnativeqscanner.so" "this build" "the build above failed"
footprint "$repo/build-armhf/libnativeqscanner.so" armhf "tools/cross-build.sh armhf builds it"
footprint "$repo/build-arm64/libnativeqscanner.so" arm64 "tools/cross-build.sh arm64 builds it"

if [ -n "$diagnose" ]; then
    # the desk's log library drops every entry before formatting it
    run "diagnosis: figure 1 without log cost" env ANDROID_LOG_TAGS='*:s' ./bench/nqs_read_bench $smoke --throughput-only
    run "diagnosis: figure 2 without log cost" env ANDROID_LOG_TAGS='*:s' "$java" -Djava.library.path="$build" \
        -cp "$build/java/scannative.jar:$build/bench/classes" ScanNativeBench "$build/bench/nqs_pty_feeder" \
        $smoke --throughput-only
    # the second row of a throughput measure is the diagnosis: label it
    awk -F'\t' 'BEGIN { OFS = "\t" }
        { key = $2 "\t" $3; if (seen[key]++) { $2 = "diag: " $2 " (log filtered out)"; $5 = "-"; $6 = "-" } print }' \
        "$rows" >"$rows.tmp" && mv "$rows.tmp" "$rows"
fi

# The table: rows in figure order, cells wrapped to fit 100 columns, and under
# every missed goal a line that says where the time goes.
awk -F'\t' -v smoke="$smoke" \
    -v why1="each tesma_scan_read makes three log writes besides its wait and its read: five system calls to the loop's two (bench/README.md, What limits the read figures)" \
    -v why2="serialRead logs three lines and waits in select before each read; FileInputStream makes one blocking read (bench/README.md, What limits the read figures)" \
    -v why3="compare the reference row, measured the same way without the library: when it is slow too, the time is the machine's (scheduling, the JVM)" \
    -v why4="the blocked reader was charged CPU time or woke up: it does not sleep in its wait (a fault; bench-details.txt has the run)" '
    # Splits text into lines of at most width characters, at blanks (or after
    # a slash in a path) where it can.
    function wrap(text, width, out,   n, rest, cut) {
        n = 0
        rest = text
        while (length(rest) > width) {
            cut = width
            while (cut > 0 && substr(rest, cut + 1, 1) != " ") cut--
            if (cut == 0) { cut = width; while (cut > 0 && substr(rest, cut, 1) != "/") cut-- }
            if (cut == 0) cut = width
            out[++n] = substr(rest, 1, cut)
            rest = substr(rest, cut + 1)
            sub(/^ +/, "", rest)
        }
        out[++n] = rest
        return n
    }
    {
        n++
        for (i = 2; i <= 6; i++) cell[n, i] = $i
        # rows without a goal: say what they are in one word
        if (cell[n, 5] ~ /^- \(/) { cell[n, 5] = substr(cell[n, 5], 4); sub(/\)$/, "", cell[n, 5]); sub(/ set$/, "", cell[n, 5]) }
        # the figure number leads the label; diagnosis rows follow their figure
        label = $2
        diag = sub(/^diag: /, "", label)
        key[n] = (label + 0) + (diag ? 0.5 : 0)
        order[n] = n
    }
    END {
        # stable insertion sort by figure
        for (i = 2; i <= n; i++) {
            v = order[i]
            for (j = i - 1; j >= 1 && key[order[j]] > key[v]; j--) order[j + 1] = order[j]
            order[j + 1] = v
        }
        split("24 29 22 10 7", width, " ")
        split("Figure|Measure|Value|Goal|Verdict", head, "|")
        fmt = "%-" width[1] "s  %-" width[2] "s  %-" width[3] "s  %-" width[4] "s  %s\n"
        printf fmt, head[1], head[2], head[3], head[4], head[5]
        for (i = 1; i <= 5; i++) { d = sprintf("%" width[i] "s", ""); gsub(/ /, "-", d); rule[i] = d }
        printf fmt, rule[1], rule[2], rule[3], rule[4], rule[5]
        missed = 0; met = 0
        for (r = 1; r <= n; r++) {
            o = order[r]
            if (r > 1 && int(key[o]) != int(key[order[r - 1]])) print ""
            lines = 0
            for (i = 1; i <= 5; i++) {
                k = wrap(cell[o, i + 1], width[i], part)
                for (l = 1; l <= k; l++) text[i, l] = part[l]
                count[i] = k
                if (k > lines) lines = k
            }
            for (l = 1; l <= lines; l++) {
                for (i = 1; i <= 5; i++) col[i] = l <= count[i] ? text[i, l] : ""
                line = sprintf(fmt, col[1], col[2], col[3], col[4], col[5])
                sub(/ +\n$/, "\n", line)
                printf "%s", line
            }
            if (cell[o, 6] == "met") met++
            if (cell[o, 6] == "MISSED") {
                missed++
                f = int(key[o])
                why = f == 1 ? why1 : f == 2 ? why2 : f == 3 ? why3 : f == 4 ? why4 : "bench-details.txt has the run"
                k = wrap("missed: " why, 96, part)
                for (l = 1; l <= k; l++) print "    " part[l]
            }
        }
        print ""
        printf "%d goals met, %d missed.", met, missed
        if (smoke != "") printf " A --smoke run: its counts are too small for the figures to mean anything."
        print ""
    }' "$rows"
echo "details: $details" >&2
exit $status
