# Included by the musl toolchain files: Debian's glibc cross compiler
# (LINEWATCH_CROSS) made to build against musl (LINEWATCH_MUSL_ROOT, the
# tree scripts/fetch-musl.sh prints) and nothing of glibc.
#
# The compiler's own include list ends in glibc's headers (the cross
# tree's, then this machine's /usr/include), so -nostdinc drops it and the
# list is given again: libstdc++'s headers, musl's, the kernel's and GCC's
# own, in that order. libstdc++'s headers were configured for glibc; the
# header-only part of them compiles against musl with musl_shim.hpp forced
# in first, and the rest does not compile at all. Nothing from libstdc++ is
# linked: the link names musl's start files and libc.a, and libgcc.
if(NOT LINEWATCH_MUSL_ROOT)
  message(FATAL_ERROR "LINEWATCH_MUSL_ROOT is not set: give it the directory that "
                      "scripts/fetch-musl.sh prints (scripts/build.sh does)")
endif()
# The toolchain file is read again for each check CMake compiles.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LINEWATCH_MUSL_ROOT)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${LINEWATCH_CROSS}-gcc)
set(CMAKE_CXX_COMPILER ${LINEWATCH_CROSS}-g++)
set(CMAKE_FIND_ROOT_PATH ${LINEWATCH_MUSL_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# No package of this machine (its GoogleTest, say) is for a musl tree.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(musl_include ${LINEWATCH_MUSL_ROOT}/usr/include/${LINEWATCH_MUSL_TRIPLET})
set(musl_lib ${LINEWATCH_MUSL_ROOT}/usr/lib/${LINEWATCH_MUSL_TRIPLET})
foreach(file ${musl_include}/features.h ${musl_lib}/libc.a ${LINEWATCH_MUSL_ROOT}/kernel/linux/gpio.h)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: LINEWATCH_MUSL_ROOT is not a tree of scripts/fetch-musl.sh")
  endif()
endforeach()

function(linewatch_compiler_path option result)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${option}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${result} ${path} PARENT_SCOPE)
endfunction()
linewatch_compiler_path(-print-file-name=include gcc_include)
linewatch_compiler_path(-print-file-name=crtbeginT.o crtbegin)
linewatch_compiler_path(-print-file-name=crtend.o crtend)
# libstdc++'s directories, as the compiler lists them for C++.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -xc++ -E -v /dev/null
                OUTPUT_QUIET ERROR_VARIABLE search COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" search "${search}")
set(include_options -nostdinc)
foreach(line ${search})
  if(line MATCHES "^ (/.*/c\\+\\+/[0-9][^ ]*)$")
    list(APPEND include_options -isystem ${CMAKE_MATCH_1})
  endif()
endforeach()
set(c_include_options -isystem ${musl_include} -isystem ${LINEWATCH_MUSL_ROOT}/kernel
    -isystem ${gcc_include} -include ${CMAKE_CURRENT_LIST_DIR}/musl_shim.hpp)
list(APPEND include_options ${c_include_options})
# Position-dependent code, as the start file crt1.o links it: Debian's
# compiler makes PIE by default. (C, for the bench's peer built the same
# way, has no libstdc++ directories.)
# LINEWATCH_TARGET_OPTIONS: what the toolchain file asks of the CPU.
string(JOIN " " CMAKE_CXX_FLAGS_INIT ${include_options} ${LINEWATCH_TARGET_OPTIONS} -fno-pie)
string(JOIN " " CMAKE_C_FLAGS_INIT -nostdinc ${c_include_options} ${LINEWATCH_TARGET_OPTIONS} -fno-pie)

# No RELRO: musl's static start never makes that region read-only, and
# binutils would pad the file to the segment alignment (64 KiB, see the
# top-level CMakeLists.txt) to place it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-z,norelro")
foreach(language C CXX)
  set(CMAKE_${language}_LINK_EXECUTABLE
      "<CMAKE_${language}_COMPILER> <FLAGS> <CMAKE_${language}_LINK_FLAGS> <LINK_FLAGS> -static -no-pie -nostdlib \
${musl_lib}/crt1.o ${musl_lib}/crti.o ${crtbegin} <OBJECTS> -o <TARGET> <LINK_LIBRARIES> \
-Wl,--start-group ${musl_lib}/libc.a -lgcc -lgcc_eh -Wl,--end-group ${crtend} ${musl_lib}/crtn.o")
endforeach()
set(LINEWATCH_MUSL ON)
