# Cross build for every 32-bit ARM board from ARMv6 on, the Raspberry Pi 1
# and Zero included (Debian: g++-arm-linux-gnueabi). Its compiler and static
# C library target ARMv5TE with the soft-float ABI, which every later CPU
# runs; the program does no floating-point work, and a static executable's
# float ABI is no concern of the kernel's. The program's code is built for
# ARMv6, as the shipped executable's is (arm-linux-musleabi.cmake).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_FLAGS_INIT -march=armv6)
set(CMAKE_CXX_FLAGS_INIT -march=armv6)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Lets CTest run the ARM executables on an x86 host, on the oldest CPU this
# build is for (the ARM1176 of the Raspberry Pi 1 and Zero), so that an
# instruction a newer CPU added fails the tests.
set(LINEWATCH_QEMU_CPU arm1176 CACHE STRING "The CPU qemu-user emulates for the tests")
find_program(QEMU_ARM qemu-arm-static)
if(QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_ARM} -cpu ${LINEWATCH_QEMU_CPU})
endif()
