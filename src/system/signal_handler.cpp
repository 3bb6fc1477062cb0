#include "signal_handler.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace linewatch {

int setSignalHandler(int signal, SignalHandler handler) {
#if defined(__x86_64__)
    // An x86-64 kernel runs a handler only with a way back of the
    // program's own (SA_RESTORER), which the C library's sigaction gives.
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    return ::sigaction(signal, &action, nullptr) == 0 ? 0 : errno;
#else
    // ARM kernels return from a handler through a page of their own. The C
    // library's sigaction adds nothing this program uses: musl's blocks
    // every signal around the change, in 1 KB of code. The kernel's struct
    // sigaction, with its 64-bit mask in two words as on 32-bit ARM.
    struct KernelSignalAction {
        SignalHandler handler;
        unsigned long flags;
        void (*restorer)();
        std::uint32_t mask[2];
    };
    const KernelSignalAction action{handler, 0, nullptr, {0, 0}};
    return ::syscall(SYS_rt_sigaction, signal, &action, nullptr, sizeof action.mask) == 0 ? 0 : errno;
#endif
}

}  // namespace linewatch
