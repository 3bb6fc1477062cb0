# This machine's own processor with musl (scripts/fetch-musl.sh amd64): no
# executable ships from it. Its unit tests run on this machine's kernel,
# so the tests that install a seccomp filter, which qemu-user refuses, run
# on musl too.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LINEWATCH_CROSS x86_64-linux-gnu)
set(LINEWATCH_MUSL_TRIPLET x86_64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
