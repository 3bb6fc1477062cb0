#include "field_width.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

namespace linewatch {
namespace {

// A number right-aligned in its field as printf's %3d aligns it: padded to
// the width, never cut, its sign counted.
TEST(FieldWidth, RightAlignedNumbersTakeTheirWholeLength) {
    const struct {
        std::int64_t value;
        std::string_view text;
    } cases[] = {
        {0, "  0"},
        {17, " 17"},
        {999, "999"},
        {1000, "1000"},
        {-5, " -5"},
        {-99, "-99"},
        {-100, "-100"},
        {4294967295, "4294967295"},
        {4294967296, "4294967296"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
    };
    for (const auto& c : cases) {
        char field[24];
        const char* end = putRightAligned(field, c.value, 3);
        EXPECT_EQ(std::string_view(field, static_cast<std::size_t>(end - field)), c.text) << c.value;
    }
}

}  // namespace
}  // namespace linewatch
