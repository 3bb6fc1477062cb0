// The floor of a static executable of this toolchain, built with the
// program's own flags: it only writes a line and sleeps. Built with
// LINEWATCH_FLOOR_THREAD it also starts and joins one thread, which every
// run of linewatch does (the event thread) and which costs a static
// executable the C library's thread start-up, tens of KiB of it.
#include <time.h>
#include <unistd.h>
#ifdef LINEWATCH_FLOOR_THREAD
#include <pthread.h>
#endif

namespace {

#ifdef LINEWATCH_FLOOR_THREAD
void* idle(void*) {
    return nullptr;
}
#endif

}  // namespace

int main() {
    constexpr char line[] = "floor\n";
    (void)!::write(STDOUT_FILENO, line, sizeof line - 1);
#ifdef LINEWATCH_FLOOR_THREAD
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, idle, nullptr) == 0) ::pthread_join(thread, nullptr);
#endif
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
    return 0;
}
