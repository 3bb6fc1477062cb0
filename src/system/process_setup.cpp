#include "process_setup.hpp"

#include <signal.h>
#include <unistd.h>

#include "console.hpp"
#include "fixed_text.hpp"
#include "system_error_text.hpp"

namespace linewatch {
namespace {

// The process's own abort: a check of the libraries that found their state
// broken. A SIGABRT sent from outside is somebody's request for the
// default, a core dump, and gets it.
void onAbort(int signal, siginfo_t* info, void*) {
    if (info == nullptr || info->si_pid != ::getpid()) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    printFailure("linewatch: internal failure\n");
    ::_exit(statusInternalFailure);
}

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
    ::signal(SIGTERM, SIG_DFL);
    // SIGABRT too: musl's abort raises it without unblocking it first, so
    // an inherited block would skip the handler below and dump core.
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, SIGTERM);
    sigaddset(&unblocked, SIGABRT);
    // Threads started later inherit this mask.
    ::pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);

    struct sigaction abort {};
    abort.sa_sigaction = onAbort;
    sigemptyset(&abort.sa_mask);
    abort.sa_flags = SA_SIGINFO;
    ::sigaction(SIGABRT, &abort, nullptr);
}

}  // namespace linewatch
