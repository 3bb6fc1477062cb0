/*
 * Checks the table of error texts at chosen numbers, at its gaps and past its ends, then sweeps 1
 * to 133 for entries that break the common style.
 */
#include "system_error_text.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>

namespace linewatch {
namespace {

TEST(SystemErrorText, KnownNumbersHaveTheirTexts) {
    const struct {
        int number;
        std::string_view text;
    } cases[] = {
        {1, "operation not permitted"},
        {2, "no such file or directory"},
        {13, "permission denied"},
        {16, "device or resource busy"},
        {22, "invalid argument"},
        {25, "inappropriate ioctl for device"},
        {32, "broken pipe"},
        {73, "RFS specific error"},
        {81, ".lib section in a.out corrupted"},
        {82, "attempting to link in too many shared libraries"},
        {109, "too many references: cannot splice"},
        {133, "unknown error 133"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(systemErrorText(c.number).view(), c.text) << c.number;
    }
}

// 41 and 58 are gaps inside the table, 0 and 134 lie just outside it, and the two int limits show
// that sign and all ten digits fit.
TEST(SystemErrorText, NumbersWithoutATextAreNamedByNumber) {
    const struct {
        int number;
        std::string_view text;
    } cases[] = {
        {0, "errno 0"},     {41, "errno 41"},   {58, "errno 58"},
        {134, "errno 134"}, {-1, "errno -1"},   {INT_MIN, "errno -2147483648"},
        {INT_MAX, "errno 2147483647"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(systemErrorText(c.number).view(), c.text) << c.number;
    }
}

// Catches a slipped entry anywhere in the table: every text is plain
// lower-case prose without a closing full stop, except the two that start
// with a name.
TEST(SystemErrorText, EveryEntryIsLowerCaseProseWithoutAFullStop) {
    for (int number = 1; number <= 133; ++number) {
        if (number == 41 || number == 58) continue;
        // A string_view owns no characters, so the object it comes from is kept in a variable for
        // as long as text is used.
        const SystemErrorText entry = systemErrorText(number);
        const std::string_view text = entry.view();
        ASSERT_FALSE(text.starts_with("errno")) << number;
        EXPECT_NE(text.back(), '.') << number;
        if (number != 73 && number != 81) {
            // islower() is undefined for a negative char, hence the cast. 73 and 81 are left out
            // because they start with "RFS" and ".lib".
            EXPECT_TRUE(std::islower(static_cast<unsigned char>(text.front()))) << number << " " << text;
        }
    }
}

}  // namespace
}  // namespace linewatch
