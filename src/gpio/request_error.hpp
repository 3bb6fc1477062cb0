// Why a line request was refused: the facility's own finding, a failed
// operation on the chip's node, or a bare error number from the kernel.
#pragma once

#include <string>
#include <variant>

namespace linewatch {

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
        std::string path;
        int number;
    };
    // The kernel refused with an error number alone.
    struct System {
        int number;
    };
    using Form = std::variant<Facility, Path, System>;

    static RequestError facility(Finding finding) { return RequestError(Facility{finding}); }
    static RequestError path(const char* operation, std::string path, int number) {
        return RequestError(Path{operation, std::move(path), number});
    }
    static RequestError system(int number) { return RequestError(System{number}); }

    // Only a bare error number counts: a path error that wraps the same
    // number is a different statement about a different step.
    bool isSystemError(int number) const {
        const System* bare = std::get_if<System>(&form_);
        return bare != nullptr && bare->number == number;
    }

    [[nodiscard]] std::string text() const;

private:
    explicit RequestError(Form form) : form_(std::move(form)) {}

    Form form_;
};

}  // namespace linewatch
