// Requesting one GPIO line from the kernel's character device, delivering its
// edges to a handler on a thread of its own, and giving the line back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "event_thread.hpp"
#include "line_settings.hpp"
#include "request_error.hpp"
#include "result.hpp"
#include "unique_fd.hpp"

namespace linewatch {

// A granted line. Its one owner gives it back with release(), or by letting
// it go out of scope.
class LineRequest {
public:
    LineRequest(LineRequest&&) noexcept = default;
    LineRequest& operator=(LineRequest&&) = delete;
    ~LineRequest() { release(); }

    // Stops edge delivery, waits for a running handler call to finish, then
    // closes the line. No handler call begins once it has returned; a
    // second call does nothing.
    void release();

private:
    friend Result<LineRequest, RequestError> requestLine(std::string_view, std::int32_t,
                                                         std::initializer_list<LineSetting>);
    LineRequest(UniqueFd line, std::optional<EventThread> events)
        : line_(std::move(line)), events_(std::move(events)) {}

    UniqueFd line_;
    std::optional<EventThread> events_;
};

// Opens the chip, asks for the line and starts edge delivery before
// returning, so the handler may run before the caller sees the result. The
// chip itself is closed again on every path. Nothing is retried: every
// refusal, an interrupted one too, goes back to the caller as it came.
// Made on the process's first thread: the consumer label carries its id.
[[nodiscard]] Result<LineRequest, RequestError> requestLine(std::string_view chipName, std::int32_t offset,
                                              std::initializer_list<LineSetting> settings);

// The words for a refusal of requestLine(chipName, ...): a failed step on
// the chip's node names the node's path.
[[nodiscard]] RequestErrorText refusalText(const RequestError& error, std::string_view chipName);

}  // namespace linewatch
