#!/usr/bin/env bash
# The main job in one command: installs what is missing, builds what the demo
# needs into ./build (preset native, target demo_parts), and runs a complete
# scan session in a JVM through android.decode.ScanSession (then by hand
# through ScanNative) against the simulated scan engine. See --help.
set -euo pipefail
help() {
  cat <<'USAGE'
usage: tools/demo.sh [--help] [--baud N] [--expect BARCODE] [--timeout-ms N]

Runs the demo scan session in a JVM against the simulated engine: first
through ScanSession (open, the family's settings, trigger, the barcode at the
listener, close), then, for SSI engines, by hand through ScanNative.

Before that it installs what is missing (tools/deps.sh native: the Debian
packages for compilers, CMake, the JDK, GoogleTest, with apt-get, through sudo
when not root) and builds what the demo needs into ./build: CMake preset
native (warnings are not errors), target demo_parts (the library, the simulated
devices and engine, the jars). `cmake --build build` builds the rest
(scanctl, the tests); `cmake --install build --prefix P` installs what was
built (docs/install.md).

Options go to the demo program:
  --baud N          data port speed (default 9600)
  --expect BARCODE  the barcode the demo must read (default: DEMO_BARCODE or 4006381333931)
  --timeout-ms N    how long each step waits (default 5000)

Environment:
  SCANSIM_ENGINE    engine family: ssi (default), menu, dm30, esc, zdw, minjie
  DEMO_BARCODE      the code the simulated engine reads
  SCANSIM_*         other settings of the simulated engine (docs/simulator.md)
  NQS_JOBS          parallel build jobs (default: every core)
USAGE
}
# The demo program's options are checked here, before anything is installed
# or built; they go on to it unchanged.
usage="usage: $0 [--help] [--baud N] [--expect BARCODE] [--timeout-ms N]"
args=("$@")
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) help; exit 0 ;;
    --baud|--timeout-ms)
      if [ $# -lt 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
        echo "demo.sh: $1 needs a number" >&2; echo "$usage" >&2; exit 2
      fi
      shift 2 ;;
    --expect)
      if [ $# -lt 2 ] || [ -z "$2" ]; then
        echo "demo.sh: --expect needs a barcode" >&2; echo "$usage" >&2; exit 2
      fi
      shift 2 ;;
    *) echo "demo.sh: unknown option '$1' (--help lists them)" >&2; echo "$usage" >&2; exit 2 ;;
  esac
done
set -- ${args[@]+"${args[@]}"}
cd "$(dirname "$0")/.."
root=$PWD
NQS_ROOT=$root
tools/deps.sh native || exit $? # deps.sh says why
. tools/lib.sh

echo "== building into $root/build"
nqs_configure native || exit 1
nqs_build "$root/build" demo_parts || exit 1
exec tools/demo/run-demo.sh "$root/build" "$@"
