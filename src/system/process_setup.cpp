#include "process_setup.hpp"

#include <signal.h>
#include <unistd.h>

#include "console.hpp"
#include "fixed_text.hpp"
#include "signal_handler.hpp"
#include "system_error_text.hpp"

namespace linewatch {
namespace {

// The process's own abort: a library's check that found its state broken.
[[noreturn]] void endByOwnAbort() {
    printFailure("linewatch: internal failure\n");
    ::_exit(statusInternalFailure);
}

#if defined(__GLIBC__)
// glibc's own checks (its allocator's, its fortified functions') end in its
// abort, which raises SIGABRT, so a handler tells the process's own abort.
// A SIGABRT sent from outside is somebody's request for the default, a core
// dump, and gets it.
void onAbort(int signal, siginfo_t* info, void*) {
    if (info == nullptr || info->si_pid != ::getpid()) {
        setSignalHandler(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    endByOwnAbort();
}

void reportOwnAborts() {
    struct sigaction abort {};
    abort.sa_sigaction = onAbort;
    sigemptyset(&abort.sa_mask);
    abort.sa_flags = SA_SIGINFO;
    ::sigaction(SIGABRT, &abort, nullptr);
}
#else
// musl: the program defines abort itself (at the end of this file), so it
// needs no handler (musl's handling of a SIGABRT handler costs four system
// calls at the start).
void reportOwnAborts() {}
#endif

}  // namespace

void reportInternalFailure(std::string_view what, int error) {
    FixedText<256> message;
    message.append("linewatch: internal failure: ");
    message.append(what);
    message.append(": ");
    message.append(systemErrorText(error).view());
    message.append('\n');
    printFailure(message.view());
}

void prepareProcess() {
    setSignalHandler(SIGTERM, SIG_DFL);
    // SIGABRT too, for glibc's abort, which raises it: an inherited block
    // would skip the handler and dump core.
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, SIGTERM);
    sigaddset(&unblocked, SIGABRT);
    sigaddset(&unblocked, wakeSignal);
    // Threads started later inherit this mask.
    ::pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
    reportOwnAborts();
}

}  // namespace linewatch

#if !defined(__GLIBC__)
// The static link takes this abort instead of musl's: it ends the process
// as the glibc handler does, and SIGABRT keeps its default for whoever
// sends it.
extern "C" [[noreturn]] void abort() noexcept { linewatch::endByOwnAbort(); }
#endif
