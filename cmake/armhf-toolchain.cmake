# 32-bit ARM (armhf, ARMv7 hard-float; Android's armeabi-v7a) with Debian's
# cross compiler, tests under qemu-arm. tools/cross-build.sh armhf uses it:
#
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/armhf-toolchain.cmake
set(NQS_CROSS_TRIPLE arm-linux-gnueabihf)
set(NQS_CROSS_PROCESSOR arm)
set(NQS_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
