// hold-line OFFSET LABEL: requests the line as an input under LABEL, says
// "held" on standard output and keeps it until killed.
#include <cstdio>
#include <cstring>

#include "gpio_chip.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hold-line OFFSET LABEL\n");
        return 125;
    }
    const int chip = guest::openChip();
    gpio_v2_line_request request{};
    request.num_lines = 1;
    request.offsets[0] = guest::parseUnsigned(argv[1]);
    request.config.flags = GPIO_V2_LINE_FLAG_INPUT;
    std::strncpy(request.consumer, argv[2], sizeof request.consumer - 1);
    if (::ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request) < 0) guest::die("GPIO_V2_GET_LINE_IOCTL");
    ::close(chip);
    std::printf("held\n");
    std::fflush(stdout);
    for (;;) ::pause();
}
