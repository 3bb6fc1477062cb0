// A value or the error that kept it from being made, never both.
#pragma once

#include <utility>
#include <variant>

namespace linewatch {

// Dropping one unread is always a mistake: the error goes unseen, and a
// value that owns something (a granted line) is given up at once.
template <typename Value, typename Error>
class [[nodiscard]] Result {
public:
    Result(Value value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    Value& value() { return std::get<0>(state_); }
    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<Value, Error> state_;
};

}  // namespace linewatch
