// Standard output, one whole message at a time.
//
// Each message is rendered completely before it is handed over, then
// written with a loop that holds one process-wide lock until every byte is
// out, so lines of the two threads never mix and their order is the order
// in which they took the lock. Nothing is buffered between messages.
#pragma once

#include <string_view>

namespace linewatch {

enum class WriteOutcome { written, failed, brokenPipe };

// Writes all of bytes to fd: continues after short writes, repeats
// interrupted ones, and on a non-blocking descriptor waits until it is
// writable again instead of dropping the rest. A write that takes nothing
// fails the message.
[[nodiscard]] WriteOutcome writeAll(int fd, std::string_view bytes);

// One message to standard output. A failed write is lost without a word;
// a broken pipe ends the process by SIGPIPE, even when SIGPIPE is ignored.
// After a message that failed part of the way through a line, the next one
// starts with a line feed, so that it still stands on a line of its own.
void printMessage(std::string_view message);

// One message to standard error, for internal failures only. A closed
// standard error loses it but never ends the process by SIGPIPE.
void printFailure(std::string_view message);

}  // namespace linewatch
