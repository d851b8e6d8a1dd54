# 32-bit ARM (armhf, ARMv7 hard-float) with Debian's cross compiler.
#
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/armhf-toolchain.cmake \
#         -DNQS_JNI_INCLUDE_DIRS="$JAVA_HOME/include;$JAVA_HOME/include/linux"
#
# Test programs run through user-mode qemu. They are linked against the
# multiarch runtime (libc6:armhf, libstdc++6:armhf, installed under
# /usr/lib/arm-linux-gnueabihf and /lib/ld-linux-armhf.so.3), which plain
# `qemu-arm` finds on its own. Debian's cross libc under
# /usr/arm-linux-gnueabihf (`qemu-arm -L ...`) is not used: every program
# that starts a thread or forks crashes with it under this qemu.
#
# What qemu-user (7.2) does not carry through, so tests cannot observe it
# under emulation:
#   - termios: CMSPAR and the speeds above B460800 are lost in the TCSETS and
#     TCGETS translation;
#   - ioctl numbers it does not know (the GPIO device's 0x80A, 0x807) fail
#     with ENOSYS: the simulated devices answer them inside the process;
#   - readdir in a program built without -D_FILE_OFFSET_BITS=64 fails with
#     EOVERFLOW on ext4 folders (the host returns 64-bit directory offsets).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(NQS_ARM_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${NQS_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${NQS_ARM_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${NQS_ARM_TRIPLE})

find_program(NQS_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NQS_QEMU_ARM})

# "/" lets find_package() see the multiarch armhf packages
# (/usr/lib/arm-linux-gnueabihf/cmake/GTest from libgtest-dev:armhf).
set(CMAKE_FIND_ROOT_PATH /usr/${NQS_ARM_TRIPLE} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
