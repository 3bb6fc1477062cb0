#include "process_setup.hpp"

#include <signal.h>
#include <unistd.h>

#include <exception>
#include <typeinfo>

#include "console.hpp"
#include "fixed_text.hpp"
#include "system_error_text.hpp"

namespace linewatch {
namespace {

[[noreturn]] void reportUncaughtFailure() {
    FixedText<256> message;
    message.append("linewatch: internal failure");
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& failure) {
            message.append(": ");
            message.append(failure.what());
        } catch (...) {
        }
    }
    message.append('\n');
    printFailure(message.view());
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
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    // Threads started later inherit this mask.
    ::pthread_sigmask(SIG_UNBLOCK, &termination, nullptr);
    std::set_terminate(reportUncaughtFailure);
}

}  // namespace linewatch

// libstdc++'s default terminate handler, which it installs before main,
// replaced by the program's own report. The library's verbose handler
// would bring its symbol demangler and stdio into the static executable
// (about 40 KiB) for a text no user needs. prepareProcess installs the
// same report through std::set_terminate as well.
void __gnu_cxx::__verbose_terminate_handler() {
    linewatch::reportUncaughtFailure();
}
