#include "malloc_arena.hpp"

#include <malloc.h>

namespace linewatch {

void useOneMallocArena() {
    // The two threads seldom allocate, and never at once: the report path
    // renders into fixed buffers, and only the zone's set-up allocates.
    // A C library without arenas (musl) has no such setting.
#ifdef M_ARENA_MAX
    ::mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace linewatch
