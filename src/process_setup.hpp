// How the process meets signals and failures nothing else catches.
#pragma once

namespace linewatch {

// SIGTERM always ends the process, even when the parent left it ignored or
// blocked; inherited ignores of SIGINT and SIGHUP are kept. A failure that
// reaches std::terminate is reported on standard error and ends the process
// with status 2 instead of an abort.
void prepareProcess();

}  // namespace linewatch
