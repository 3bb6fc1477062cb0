/*
 * Builds the three kinds of refusal into one flat set of fields and turns them into text, with
 * form_ deciding which fields count.
 */
#include "request_error.hpp"

#include "system_error_text.hpp"

namespace linewatch {

RequestError RequestError::facility(Finding finding) {
    return RequestError(Form::facility, finding, "", {}, 0);
}

RequestError RequestError::path(const char* operation, std::string nodePath, int number) {
    // The finding is only a filler here, since text() reads it for the facility form alone.
    return RequestError(Form::path, Finding::notCharacterDevice, operation, std::move(nodePath), number);
}

RequestError RequestError::system(int number) {
    return RequestError(Form::system, Finding::notCharacterDevice, "", {}, number);
}

std::string RequestError::text() const {
    switch (form_) {
    case Form::facility:
        return finding_ == Finding::invalidOffset ? "invalid offset" : "not a character device";
    case Form::path:
        return std::string(operation_) + " " + path_ + ": " + std::string(systemErrorText(number_).view());
    case Form::system:
        // Leaves the switch for the shared return below, which gives the bare error text without
        // operation or path.
        break;
    }
    return std::string(systemErrorText(number_).view());
}

}  // namespace linewatch
