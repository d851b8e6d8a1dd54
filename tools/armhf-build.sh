#!/usr/bin/env bash
# Configures and builds the library, the host liblog, the simulated devices
# and the C++ test suite for 32-bit ARM (armhf); ctest in that folder runs
# the tests under qemu-arm. Usage: tools/armhf-build.sh [build-folder]
# (default build-armhf). Logs: <folder>.configure.log, <folder>.build.log.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=${1:-$root/build-armhf}
tools/armhf-deps.sh || exit 1
. tools/env.sh

# find_package(JNI) does not work under the toolchain file: the JDK's own
# headers serve for armhf as well.
if ! cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
       -DCMAKE_TOOLCHAIN_FILE="$root/cmake/armhf-toolchain.cmake" \
       -DNQS_JNI_INCLUDE_DIRS="$JAVA_HOME/include;$JAVA_HOME/include/linux" \
       >"$dir.configure.log" 2>&1; then
  tail -n 40 "$dir.configure.log"
  exit 1
fi
if ! cmake --build "$dir" -j"$(nproc)" >"$dir.build.log" 2>&1; then
  grep -E 'error|Error' "$dir.build.log" | head -n 40
  tail -n 20 "$dir.build.log"
  exit 1
fi
