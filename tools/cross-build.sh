#!/usr/bin/env bash
# Configures and builds the library, the host liblog, the simulated devices
# and the C++ test suite for an ARM ABI with Debian's cross compiler; ctest in
# that folder runs the tests under user-mode qemu, the ABI guard included.
# Usage: tools/cross-build.sh armhf|arm64 [build-folder] [cmake args...]
# (default folder: build-<abi>). Logs: <folder>.configure.log, <folder>.build.log.
set -uo pipefail
cd "$(dirname "$0")/.."
NQS_ROOT=$PWD
abi=${1:-}
case $abi in
  armhf|arm64) ;;
  *) echo "usage: $0 armhf|arm64 [build-folder] [cmake args...]" >&2; exit 2 ;;
esac
dir=${2:-$NQS_ROOT/build-$abi}
shift $(($# < 2 ? $# : 2))
tools/deps.sh "$abi" || exit 1
. tools/lib.sh

nqs_configure "$dir" -DCMAKE_TOOLCHAIN_FILE="$NQS_ROOT/cmake/$abi-toolchain.cmake" "$@" &&
  nqs_build "$dir"
