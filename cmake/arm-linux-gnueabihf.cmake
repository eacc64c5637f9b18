# Cross build for 32-bit ARM Linux with Debian's arm-linux-gnueabihf toolchain
# (g++-arm-linux-gnueabihf). Pointers are 4 bytes there, as on the device, so
# the record layouts and the callback block are checked at their real sizes.
# The test programs run under user-mode emulation: CTest starts each one
# through qemu-arm with the cross C library as its root.
#
#   cmake -S . -B build/armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(OMBRIX_CROSS_TRIPLET arm-linux-gnueabihf)
set(OMBRIX_CROSS_SYSROOT /usr/${OMBRIX_CROSS_TRIPLET})

set(CMAKE_C_COMPILER ${OMBRIX_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${OMBRIX_CROSS_TRIPLET}-g++)
# GCC notes that the passing of some arguments changed in GCC 7.1; every
# object here is built by this one compiler, so the note says nothing.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

# Libraries and headers come from the cross tree only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH ${OMBRIX_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(OMBRIX_QEMU_ARM qemu-arm)
if(OMBRIX_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OMBRIX_QEMU_ARM} -L ${OMBRIX_CROSS_SYSROOT})
endif()

# No GoogleTest package exists for the target: build it from Debian's source.
set(OMBRIX_GTEST_FROM_SOURCE ON CACHE BOOL "Build GoogleTest from /usr/src/googletest")
# Debian's armhf liblog comes with an armhf C library of its own that does not
# match the cross toolchain's, so the test build links a stand-in instead.
set(OMBRIX_ANDROID_LOG_STANDIN ON CACHE BOOL "Link the stand-in Android log library")
