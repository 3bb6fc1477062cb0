#include "line_request.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "chip_node.hpp"
#include "device_control.hpp"

namespace linewatch {
namespace {

// Version 2 of the kernel's line interface, if it answers a line-info
// question; version 1 otherwise. Only the answer's existence matters.
LineInterface probeLineInterface(int chip, std::uint32_t lineCount) {
    if (lineCount == 0) return LineInterface::v1;
    gpio_v2_line_info info{};
    info.offset = 0;
    return deviceControl(chip, GPIO_V2_GET_LINEINFO_IOCTL, &info) == 0 ? LineInterface::v2 : LineInterface::v1;
}

// The kernel's descriptor for the granted line, or errno.
Result<UniqueFd, int> askForLine(int chip, LineInterface interface, const LineConfig& config,
                                 std::uint32_t offset, std::string_view label) {
    if (interface == LineInterface::v2) {
        gpio_v2_line_request request = v2LineRequest(config, offset, label);
        if (deviceControl(chip, GPIO_V2_GET_LINE_IOCTL, &request) != 0) return errno;
        return UniqueFd(request.fd);
    }
    gpioevent_request request = v1EventRequest(config, offset, label);
    if (deviceControl(chip, GPIO_GET_LINEEVENT_IOCTL, &request) != 0) return errno;
    return UniqueFd(request.fd);
}

}  // namespace

Result<LineRequest, RequestError> requestLine(std::string_view chipName, std::int32_t offset,
                                              std::initializer_list<LineSetting> settings) {
    const LineConfig config = lineConfigFrom(settings);
    const NodePathText nodePath = chipNodePath(chipName);
    if (auto refusal = checkCharacterDevice(nodePath)) return *std::move(refusal);

    // Deliberately no retry on EINTR here or below: a refused step is
    // reported as it came, never made again.
    // openat, not open, as openRegularFile says.
    const UniqueFd chip(::openat(AT_FDCWD, nodePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!chip.valid()) return RequestError::node("open", errno);
    // The process id is the id of its first thread, on which a request is
    // made; musl keeps a thread's id and answers without a system call.
    const ConsumerLabel label = consumerLabel(::gettid());

    gpiochip_info chipInfo{};
    if (deviceControl(chip.get(), GPIO_GET_CHIPINFO_IOCTL, &chipInfo) != 0) return RequestError::system(errno);
    const LineInterface interface = probeLineInterface(chip.get(), chipInfo.lines);

    if (offset < 0 || static_cast<std::uint32_t>(offset) >= chipInfo.lines) {
        return RequestError::facility(RequestError::Finding::invalidOffset);
    }
    auto line = askForLine(chip.get(), interface, config, static_cast<std::uint32_t>(offset), label.view());
    if (!line.ok()) return RequestError::system(line.error());

    if (config.handler == nullptr) return LineRequest(std::move(line.value()), std::nullopt);
    auto events = EventThread::start(line.value().get(), interface, offset, config.handler);
    if (!events.ok()) return RequestError::system(events.error());  // the line closes with it
    return LineRequest(std::move(line.value()), std::move(events.value()));
}

RequestErrorText refusalText(const RequestError& error, std::string_view chipName) {
    return error.text(chipNodePath(chipName).view());
}

void LineRequest::release() {
    events_.reset();  // joins the event thread before its descriptor goes
    line_.reset();
}

}  // namespace linewatch
