/*
 * Puts a refusal into words according to which alternative form_ holds; nodePath is used only for
 * a failed node operation.
 */
#include "request_error.hpp"

#include "system_error_text.hpp"

namespace linewatch {

RequestErrorText RequestError::text(std::string_view nodePath) const {
    RequestErrorText text;
    if (const auto* facility = std::get_if<Facility>(&form_)) {
        text.append(facility->finding == Finding::invalidOffset ? "invalid offset" : "not a character device");
    } else if (const auto* node = std::get_if<Node>(&form_)) {
        // Operation "open" on /dev/gpiochip0 gives "open /dev/gpiochip0: " and then the error's
        // text.
        text.append(node->operation);
        text.append(' ');
        text.append(nodePath);
        text.append(": ");
        text.append(systemErrorText(node->number).view());
    } else if (const auto* system = std::get_if<System>(&form_)) {
        text.append(systemErrorText(system->number).view());
    }
    return text;
}

}  // namespace linewatch
