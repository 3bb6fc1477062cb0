// Why a line request was refused: the facility's own finding, a failed
// operation on the chip's node, or a bare error number from the kernel.
#pragma once

#include <string_view>
#include <variant>

#include "fixed_text.hpp"
#include "path_text.hpp"

namespace linewatch {

// The operation, the path, ": " and the error's text.
using RequestErrorText = FixedText<NodePathText::maxLength + 96>;

class RequestError {
public:
    enum class Finding { notCharacterDevice, invalidOffset };

    // The facility found the node or the offset unfit itself.
    struct Facility {
        Finding finding;
    };
    // An operation on the chip's node failed; operation is a fixed word
    // such as "lstat" or "open". The node's path is not kept: it may be as
    // long as the kernel takes, and a refusal is carried on the stack of
    // every request, a granted one too. Its text is given the path.
    struct Node {
        const char* operation;
        int number;
    };
    // The kernel refused with an error number alone.
    struct System {
        int number;
    };
    using Form = std::variant<Facility, Node, System>;

    static RequestError facility(Finding finding) { return RequestError(Facility{finding}); }
    static RequestError node(const char* operation, int number) { return RequestError(Node{operation, number}); }
    static RequestError system(int number) { return RequestError(System{number}); }

    // Only a bare error number counts: a node's error that wraps the same
    // number is a different statement about a different step.
    bool isSystemError(int number) const {
        const System* bare = std::get_if<System>(&form_);
        return bare != nullptr && bare->number == number;
    }

    // The refusal in words; a node's error names nodePath, the path of the
    // node the request looked at (chipNodePath of the chip's name).
    RequestErrorText text(std::string_view nodePath) const;

private:
    explicit RequestError(Form form) : form_(form) {}

    Form form_;
};

}  // namespace linewatch
