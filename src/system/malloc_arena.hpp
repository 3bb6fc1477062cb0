// The heap that the event thread allocates from.
#pragma once

namespace linewatch {

// Lets every thread allocate from the heap the main thread already has.
// Otherwise glibc makes a thread's first allocation set up an arena of its
// own (four system calls: a reserved mapping trimmed to size and made
// writable), and the event thread's first allocation comes at the first
// report, while the first edge waits. Call it before any other thread starts.
void useOneMallocArena();

}  // namespace linewatch
