#!/usr/bin/env bash
# The main job in one command: installs what is missing, configures and
# builds into ./build, and runs a complete scan session in a JVM through
# android.decode.ScanSession (then by hand through ScanNative) against the
# simulated scan engine.
# Usage: tools/demo.sh [--help] [ScanDemo options...]   (e.g. --baud 9600)
set -euo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'USAGE'
usage: tools/demo.sh [--baud N] [--expect BARCODE] [--timeout-ms N]

Installs what is missing, builds into ./build and runs the demo scan session
in a JVM against the simulated engine: first through ScanSession (open, the
family's settings, trigger, the barcode at the listener, close), then, for
SSI engines, by hand through ScanNative.

Options go to the demo program:
  --baud N          data port speed (default 9600)
  --expect BARCODE  the barcode the demo must read (default: DEMO_BARCODE or 4006381333931)
  --timeout-ms N    how long each step waits (default 5000)

Environment:
  SCANSIM_ENGINE    engine family: ssi (default), menu, dm30, esc, zdw, minjie
  DEMO_BARCODE      the code the simulated engine reads
  SCANSIM_*         other settings of the simulated engine (docs/simulator.md)
USAGE
    exit 0 ;;
esac
cd "$(dirname "$0")/.."
root=$PWD
tools/deps.sh native
. tools/env.sh

echo "== building into $root/build"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$root/build.configure.log" 2>&1 ||
  { tail -n 40 "$root/build.configure.log"; exit 1; }
cmake --build "$root/build" -j"$(nproc)" --target nativeqscanner devsim scanengine scannative_jar scandemo_jar \
  >"$root/build.build.log" 2>&1 ||
  { grep -E 'error|Error' "$root/build.build.log" | head -n 40; exit 1; }
exec tools/demo/run-demo.sh "$root/build" "$@"
