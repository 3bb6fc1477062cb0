// line-info OFFSET: what the kernel says about the line, as one line of
// words, for example "used input bias-pull-up edge-rising edge-falling
// consumer=linewatch-42", or "free" for a line nobody holds.
#include <cstdio>

#include "gpio_chip.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: line-info OFFSET\n");
        return 125;
    }
    const int chip = guest::openChip();
    gpio_v2_line_info info{};
    info.offset = guest::parseUnsigned(argv[1]);
    if (::ioctl(chip, GPIO_V2_GET_LINEINFO_IOCTL, &info) < 0) guest::die("GPIO_V2_GET_LINEINFO_IOCTL");

    if (!(info.flags & GPIO_V2_LINE_FLAG_USED)) {
        std::printf("free\n");
        return 0;
    }
    static constexpr struct {
        unsigned long long flag;
        const char* word;
    } words[] = {
        {GPIO_V2_LINE_FLAG_INPUT, "input"},
        {GPIO_V2_LINE_FLAG_OUTPUT, "output"},
        {GPIO_V2_LINE_FLAG_ACTIVE_LOW, "active-low"},
        {GPIO_V2_LINE_FLAG_BIAS_PULL_UP, "bias-pull-up"},
        {GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN, "bias-pull-down"},
        {GPIO_V2_LINE_FLAG_BIAS_DISABLED, "bias-disabled"},
        {GPIO_V2_LINE_FLAG_EDGE_RISING, "edge-rising"},
        {GPIO_V2_LINE_FLAG_EDGE_FALLING, "edge-falling"},
    };
    std::printf("used");
    for (const auto& word : words) {
        if (info.flags & word.flag) std::printf(" %s", word.word);
    }
    std::printf(" consumer=%s\n", info.consumer);
    return 0;
}
