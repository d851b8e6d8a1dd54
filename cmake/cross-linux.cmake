# Debian's cross compilers for ARM Linux, with the tests run under user-mode
# qemu. Included by the toolchain file of each ABI, which sets first:
#   NQS_CROSS_TRIPLE     the GNU triple of the compiler (arm-linux-gnueabihf)
#   NQS_CROSS_PROCESSOR  CMAKE_SYSTEM_PROCESSOR (arm, aarch64)
#   NQS_CROSS_QEMU       the emulator program (qemu-arm, qemu-aarch64)
#
# Test programs are linked against the multiarch runtime (libc6:<arch>,
# libstdc++6:<arch>, installed under /usr/lib/<triple> with the dynamic
# loader under /lib), which plain `qemu-<cpu> prog` finds on its own.
# Debian's cross libc under /usr/<triple> must not be the prefix
# (`qemu-<cpu> -L /usr/<triple>`, or QEMU_LD_PREFIX): qemu then takes the
# loader from the cross package but, falling back to the host's folders for
# what the prefix lacks, libc.so.6 from the multiarch one; when the two
# packages' glibc builds differ (libc6-<arch>-cross lags behind libc6:<arch>)
# the mixed pair crashes at the first thread start (armhf: SIGSEGV at address
# 0x8) or spins there (arm64). The emulator is therefore run with `-L /`,
# which overrides a QEMU_LD_PREFIX in the environment.
#
# What qemu-user (7.2) does not carry through, so tests cannot observe it
# under emulation:
#   - termios: CMSPAR and the speeds above B460800 are lost in the TCSETS and
#     TCGETS translation;
#   - ioctl numbers it does not know (the GPIO device's 0x80A, 0x807) fail
#     with ENOSYS: the simulated devices answer them inside the process;
#   - readdir in a 32-bit program built without -D_FILE_OFFSET_BITS=64 fails
#     with EOVERFLOW on ext4 folders (the host returns 64-bit directory
#     offsets).
#
# jni.h comes from the desk's JDK (the top CMakeLists.txt finds it): the JNI
# headers are the same for every Linux ABI.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${NQS_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${NQS_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${NQS_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${NQS_CROSS_TRIPLE})

find_program(NQS_CROSS_EMULATOR ${NQS_CROSS_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NQS_CROSS_EMULATOR} -L /)

# "/" lets find_package() see the multiarch packages
# (/usr/lib/<triple>/cmake/GTest from libgtest-dev:<arch>).
set(CMAKE_FIND_ROOT_PATH /usr/${NQS_CROSS_TRIPLE} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
