#include "request_error.hpp"

#include "system_error_text.hpp"

namespace linewatch {
namespace {

struct ErrorText {
    std::string operator()(const RequestError::Facility& facility) const {
        return facility.finding == RequestError::Finding::invalidOffset ? "invalid offset"
                                                                        : "not a character device";
    }
    std::string operator()(const RequestError::Path& path) const {
        return std::string(path.operation) + " " + path.path + ": " +
               std::string(systemErrorText(path.number).view());
    }
    std::string operator()(const RequestError::System& system) const {
        return std::string(systemErrorText(system.number).view());
    }
};

}  // namespace

std::string RequestError::text() const {
    return std::visit(ErrorText{}, form_);
}

}  // namespace linewatch
