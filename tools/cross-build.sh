#!/usr/bin/env bash
# The cross build of one ARM ABI over its CMake preset. See --help.
set -uo pipefail
cd "$(dirname "$0")/.."
NQS_ROOT=$PWD
abi=${1:-}
case $abi in
  -h|--help)
    cat <<'USAGE'
usage: tools/cross-build.sh armhf|arm64 [cmake args...]

Configures (CMake preset armhf or arm64; warnings as errors with NQS_WERROR=ON) and builds, in
build-<abi>, the library, the host liblog, the simulated devices and the C++
test suite for that ARM ABI with Debian's cross compiler. Then
`ctest --preset <abi>` runs the tests under user-mode qemu, the ABI guard
included (tools/test.sh does). Extra arguments go to CMake's configure step.
Logs: build-<abi>.configure.log, build-<abi>.build.log.

Before that it installs what is missing (tools/deps.sh <abi>), with apt-get
through sudo when not root: it enables the architecture with
`dpkg --add-architecture <abi>`, then installs Debian's cross compiler,
qemu-user, and the C and C++ runtime and GoogleTest of that architecture.

With those packages in place, `cmake --workflow --preset <abi>` does the same
and runs the tests.

Environment:
  NQS_JOBS   parallel build jobs (default: every core)
  NQS_WERROR ON: warnings are errors (tools/test.sh sets it)
USAGE
    exit 0 ;;
  armhf|arm64) shift ;;
  *) echo "usage: $0 [--help] armhf|arm64 [cmake args...]" >&2; exit 2 ;;
esac
tools/deps.sh "$abi" || exit 1
. tools/lib.sh

dir=$(nqs_dir "$abi")
nqs_configure "$abi" "$dir" "$@" && nqs_build "$dir" || exit 1
echo "cross-build: $abi built in $dir (logs: $dir.configure.log, $dir.build.log):"
for f in libnativeqscanner.so liblog.so sim/libdevsim.so sim/engine/libscanengine.so tools/scanctl/scanctl \
         tools/scanctl/scanctl-frame; do
  [ -e "$dir/$f" ] && echo "  $dir/$f"
done
echo "  and the test programs; run them under the emulator with: ctest --preset $abi"
