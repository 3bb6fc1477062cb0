# The project's warning options, for its own build and the bench's:
# LINEWATCH_WARNINGS, with -Werror where LINEWATCH_WERROR asks (the
# project's scripts do; a plain build, such as one on a board with a newer
# compiler, does not fail on a warning that compiler adds).
option(LINEWATCH_WERROR "Treat compiler warnings as errors" OFF)
set(LINEWATCH_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
# GCC's note on 32-bit ARM that passing a std::span changed in GCC 7.1
# concerns code mixed with objects of older compilers; the program is built
# by one compiler.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  list(APPEND LINEWATCH_WARNINGS -Wno-psabi)
endif()
if(LINEWATCH_WERROR)
  list(APPEND LINEWATCH_WARNINGS -Werror)
endif()
