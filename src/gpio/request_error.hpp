// Why a line request was refused: the facility's own finding, a failed
// operation on the chip's node, or a bare error number from the kernel.
#pragma once

#include <variant>

#include "fixed_text.hpp"
#include "path_text.hpp"

namespace linewatch {

// The operation, the path, ": " and the error's text.
using RequestErrorText = FixedText<PathText::maxLength + 96>;

class RequestError {
public:
    enum class Finding { notCharacterDevice, invalidOffset };

    // The facility found the node or the offset unfit itself.
    struct Facility {
        Finding finding;
    };
    // An operation on the node failed; operation is a fixed word such as
    // "lstat" or "open".
    struct Path {
        const char* operation;
        PathText path;
        int number;
    };
    // The kernel refused with an error number alone.
    struct System {
        int number;
    };
    using Form = std::variant<Facility, Path, System>;

    static RequestError facility(Finding finding) { return RequestError(Facility{finding}); }
    static RequestError path(const char* operation, const PathText& path, int number) {
        return RequestError(Path{operation, path, number});
    }
    static RequestError system(int number) { return RequestError(System{number}); }

    // Only a bare error number counts: a path error that wraps the same
    // number is a different statement about a different step.
    bool isSystemError(int number) const {
        const System* bare = std::get_if<System>(&form_);
        return bare != nullptr && bare->number == number;
    }

    RequestErrorText text() const;

private:
    explicit RequestError(Form form) : form_(form) {}

    Form form_;
};

}  // namespace linewatch
