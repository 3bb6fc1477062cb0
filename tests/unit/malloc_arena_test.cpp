#include "malloc_arena.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#ifdef __GLIBC__
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include "test_thread.hpp"

namespace linewatch {
namespace {

// The heaps glibc's malloc_info lists, one per arena in use.
int heapCount() {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* stream = ::open_memstream(&text, &size);
    if (stream == nullptr) return -1;
    const int status = ::malloc_info(0, stream);
    std::fclose(stream);
    const std::string info(text, size);
    std::free(text);
    if (status != 0) return -1;
    int heaps = 0;
    for (std::size_t at = info.find("<heap nr="); at != std::string::npos; at = info.find("<heap nr=", at + 1)) {
        ++heaps;
    }
    return heaps;
}

// A thread started afterwards allocates from the main thread's heap: glibc
// lists no second one. Runs in a process of its own, where no other thread
// has allocated yet. (Under the sanitizers, whose allocators replace
// glibc's, there is only ever the one.)
int laterThreadUsesTheMainHeap() {
    useOneMallocArena();
    testing::Thread thread([] {
        void* volatile block = std::malloc(100);
        std::free(block);
    });
    thread.join();
    const int heaps = heapCount();
    return heaps == 1 ? 0 : 10 + heaps;
}

TEST(MallocArenaInOwnProcess, ALaterThreadAllocatesFromTheMainHeap) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(::_exit(laterThreadUsesTheMainHeap()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace linewatch

#else

// Arenas are glibc's; other C libraries have one heap, and nothing to
// count it with.
TEST(MallocArenaInOwnProcess, ALaterThreadAllocatesFromTheMainHeap) {
    GTEST_SKIP() << "glibc's arenas only";
}

#endif
