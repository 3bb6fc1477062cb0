/*
 * Renders a refusal as text by testing which alternative the variant holds, so exactly one branch
 * adds to it.
 */
#include "request_error.hpp"

#include "system_error_text.hpp"

namespace linewatch {

RequestErrorText RequestError::text() const {
    RequestErrorText text;
    if (const auto* facility = std::get_if<Facility>(&form_)) {
        text.append(facility->finding == Finding::invalidOffset ? "invalid offset" : "not a character device");
    } else if (const auto* path = std::get_if<Path>(&form_)) {
        // Operation "open" on /dev/gpiochip0 gives "open /dev/gpiochip0: " and then the error's
        // text.
        text.append(path->operation);
        text.append(' ');
        text.append(path->path.view());
        text.append(": ");
        text.append(systemErrorText(path->number).view());
    } else if (const auto* system = std::get_if<System>(&form_)) {
        text.append(systemErrorText(system->number).view());
    }
    return text;
}

}  // namespace linewatch
