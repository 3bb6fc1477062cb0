// How the process meets signals and failures nothing else catches.
#pragma once

#include <signal.h>

#include <string_view>

namespace linewatch {

// The status of a process that ends by an internal failure.
constexpr int statusInternalFailure = 2;

// The signal that wakes a thread blocked in a read, for a stop. A standard
// signal, which the kernel delivers even when no signal can be queued (a
// pending-signal limit of 0, or the user's quota used up by other
// processes): a real-time one, as glibc's thread cancellation sends, is
// then refused, and the thread would never learn of the stop. SIGURG does
// nothing by default, so one sent from outside changes nothing either: it
// interrupts a call, which is made again.
constexpr int wakeSignal = SIGURG;

// SIGTERM always ends the process, even when the parent left it ignored or
// blocked; inherited ignores of SIGINT and SIGHUP are kept. The wake signal
// is unblocked, and so it is on every thread started later. An abort of
// the process's own (a library's check that found its state broken) is
// reported on standard error and ends the process with status 2 instead of
// 134.
void prepareProcess();

// Reports an internal failure on standard error, "linewatch: internal
// failure: " with what failed and the system error's text; the caller ends
// the process with statusInternalFailure.
void reportInternalFailure(std::string_view what, int error);

}  // namespace linewatch
