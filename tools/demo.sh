#!/usr/bin/env bash
# The main job in one command: installs what is missing, configures and
# builds into ./build, and runs a complete scan session in a JVM through
# android.decode.ScanNative against the simulated scan engine.
# Usage: tools/demo.sh [ScanDemo options...]   (e.g. --baud 9600)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
NQS_ROOT=$root
tools/deps.sh native
. tools/lib.sh

echo "== building into $root/build"
nqs_configure "$root/build" || exit 1
nqs_build "$root/build" nativeqscanner devsim scanengine scannative_jar scandemo_jar || exit 1
exec tools/demo/run-demo.sh "$root/build" "$@"
