// The one place where a system call cut short by a signal is made again.
#pragma once

#include <cerrno>

namespace linewatch {

// Calls call() until it does not fail with EINTR, for calls that report a
// failure as -1 with errno set; returns the last result, errno intact.
// close() must never come through here: see UniqueFd.
template <typename Call>
auto retryInterrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (!(result == -1 && errno == EINTR)) return result;
    }
}

}  // namespace linewatch
