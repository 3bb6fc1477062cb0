// Forced into every file of a musl build (cmake/musl.cmake), before
// anything else.
//
// Debian's cross libstdc++ was configured for glibc, and its headers test
// glibc's version with __GLIBC_PREREQ, which musl does not define. The
// header-only part of the library that the program uses needs nothing else
// of glibc. The rest (<string>, <memory>, <atomic>, ...) needs glibc's
// locale types and does not compile here: such a header has no place in
// the program, and the build says so.
#pragma once

#include <features.h>

// glibc's <features.h> found first means glibc's headers are on the include
// path: the build would compile glibc's layouts and link musl's code.
#ifdef __GLIBC__
#error "glibc's headers are on the include path of a musl build (see cmake/musl.cmake)"
#endif

#ifndef __GLIBC_PREREQ
#define __GLIBC_PREREQ(major, minor) 0
#endif
