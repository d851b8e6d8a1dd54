#!/usr/bin/env bash
# The main job in one command: installs what is missing, configures and
# builds into ./build, and runs a complete scan session in a JVM through
# android.decode.ScanNative against the simulated scan engine.
# Usage: tools/demo.sh [ScanDemo options...]   (e.g. --baud 9600)
set -euo pipefail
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
