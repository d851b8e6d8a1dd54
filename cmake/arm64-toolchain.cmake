# 64-bit ARM (arm64; Android's arm64-v8a) with Debian's cross compiler, tests
# under qemu-aarch64. tools/cross-build.sh arm64 uses it:
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/arm64-toolchain.cmake
set(NQS_CROSS_TRIPLE aarch64-linux-gnu)
set(NQS_CROSS_PROCESSOR aarch64)
set(NQS_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
