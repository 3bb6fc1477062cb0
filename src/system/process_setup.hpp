// How the process meets signals and failures nothing else catches.
#pragma once

#include <string_view>

namespace linewatch {

// The status of a process that ends by an internal failure.
constexpr int statusInternalFailure = 2;

// SIGTERM always ends the process, even when the parent left it ignored or
// blocked; inherited ignores of SIGINT and SIGHUP are kept. An abort of
// the process's own (a library's check that found its state broken) is
// reported on standard error and ends the process with status 2 instead of
// 134.
void prepareProcess();

// Reports an internal failure on standard error, "linewatch: internal
// failure: " with what failed and the system error's text; the caller ends
// the process with statusInternalFailure.
void reportInternalFailure(std::string_view what, int error);

}  // namespace linewatch
