// Forced into the musl trees' test programs, after cmake/musl_shim.hpp.
// libstdc++'s headers were configured for glibc. <string> names glibc's
// locale type, __locale_t, which musl calls locale_t; <chrono> reaches the
// locale's character classes, named by glibc's bits; <atomic> and <mutex>
// call glibc's waits on a chosen clock, which musl lacks. Only compiled
// parts of the C++ library, not linked here, use the types and the bits;
// the waits are declared and not defined, so a test that waits that way
// fails to link instead of waiting on the wrong clock.
#pragma once

#include <locale.h>
#include <pthread.h>
#include <time.h>

typedef locale_t __locale_t;

extern "C" int pthread_cond_clockwait(pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*);

// glibc's <ctype.h> values, as its little-endian builds define them.
enum {
    _ISupper = 1 << 8,
    _ISlower = 1 << 9,
    _ISalpha = 1 << 10,
    _ISdigit = 1 << 11,
    _ISxdigit = 1 << 12,
    _ISspace = 1 << 13,
    _ISprint = 1 << 14,
    _ISgraph = 1 << 15,
    _ISblank = 1 << 0,
    _IScntrl = 1 << 1,
    _ISpunct = 1 << 2,
    _ISalnum = 1 << 3,
};

extern "C" int pthread_mutex_clocklock(pthread_mutex_t*, clockid_t, const struct timespec*);
