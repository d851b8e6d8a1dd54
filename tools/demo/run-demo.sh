#!/usr/bin/env bash
# Runs the demo scan session in a JVM against the simulated engine, from an
# existing build folder, then shows what the engine saw.
# Usage: tools/demo/run-demo.sh BUILD-FOLDER [ScanDemo options...]
# It installs and builds nothing (tools/demo.sh does both).
# Environment: JAVA (the java launcher; default the one the build found),
# SCANSIM_* settings of the engine (docs/simulator.md; SCANSIM_ENGINE picks the
# family the demo's session speaks), DEMO_BARCODE.
set -uo pipefail
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
build=${1:?usage: run-demo.sh BUILD-FOLDER [ScanDemo options...]}
shift
build=$(cd "$build" && pwd)

devsim=$build/sim/libdevsim.so
engine=$build/sim/engine/libscanengine.so
for f in "$devsim" "$engine" "$build/libnativeqscanner.so" "$build/java/scannative.jar" "$build/java/scandemo.jar"; do
  [ -e "$f" ] || { echo "run-demo: $f is missing: build first (tools/demo.sh builds everything)" >&2; exit 2; }
done
# the JDK the build found
NQS_ROOT=$(cd "$(dirname "$0")/../.." && pwd)
. "$NQS_ROOT/tools/lib.sh"
java=${JAVA:-$(nqs_java "$build")}

work=$(mktemp -d "${TMPDIR:-/tmp}/scandemo.XXXXXX")
trap 'rm -rf "$work"' EXIT
barcode=${DEMO_BARCODE:-4006381333931}
# the third code read (part 1's GS1 code): a GS1-128 label, <GS> the separator
gs1='gs1_128:0109501101530003172612311012AB<GS>21SN0042'

family=${SCANSIM_ENGINE:-ssi}
echo "== demo scan session: android.decode.ScanSession (and ScanNative by hand) in a JVM, simulated $family engine"
SCANSIM_DATA_PORT=$work/data-port \
SCANSIM_TRANSCRIPT=$work/engine.txt \
SCANSIM_BARCODES=${SCANSIM_BARCODES:-$barcode,$barcode,$gs1,$barcode} \
LD_PRELOAD=$devsim:$engine \
  "$java" -Djava.library.path="$build" \
  -cp "$build/java/scannative.jar:$build/java/scandemo.jar" \
  ScanDemo --port "$work/data-port" --family "$family" --expect "$barcode" "$@" 2>"$work/stderr.txt"
rc=$?

echo
echo "== the process's standard error (the library prints its modem-line dumps there)"
cat "$work/stderr.txt"

echo
echo "== what the simulated engine saw"
cat "$work/engine.txt" 2>/dev/null
echo
if [ $rc -eq 0 ]; then echo "demo: OK"; else echo "demo: FAILED (exit $rc)"; fi
exit $rc
