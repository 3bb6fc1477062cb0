#include "text_cursor.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "fixed_text.hpp"

namespace linewatch {
namespace {

// A text written at a cursor lands whole where it has room, and is cut to
// what fits where it has not: never past the end.
TEST(TextCursor, AppendPutCutsOnlyWhereThereIsNoRoom) {
    const auto putDigitsAndStop = [](char* at) { return putText(putUnsigned(at, 1234567890u), "."); };
    const struct {
        std::string_view before;
        std::string_view text;
    } cases[] = {
        {"", "1234567890."},
        {"abcde", "abcde1234567890."},
        {"abcdef", "abcdef1234567890"},
        {"abcdefghijklmnop", "abcdefghijklmnop"},
    };
    for (const auto& c : cases) {
        FixedText<16> text;
        text.append(c.before);
        text.appendPut<11>(putDigitsAndStop);
        EXPECT_EQ(text.view(), c.text) << c.before;
    }
}

// Fractions of every width, their trailing zeros dropped.
TEST(TextCursor, FractionsWithoutTrailingZeros) {
    const struct {
        std::uint32_t value;
        std::size_t places;
        std::string_view text;
    } cases[] = {
        {0, 9, ""}, {5, 1, ".5"}, {500000000, 9, ".5"}, {1, 9, ".000000001"},
        {999999999, 9, ".999999999"}, {120, 3, ".12"}, {100, 6, ".0001"},
    };
    for (const auto& c : cases) {
        char field[16];
        const char* end = putFraction(field, c.value, c.places);
        EXPECT_EQ(std::string_view(field, static_cast<std::size_t>(end - field)), c.text) << c.value;
    }
}

}  // namespace
}  // namespace linewatch
