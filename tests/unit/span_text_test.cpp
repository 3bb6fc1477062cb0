#include "span_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

namespace linewatch {
namespace {

struct SpanCase {
    std::int64_t nanoseconds;
    std::string_view text;
};

// "\xC2\xB5" is U+00B5 MICRO SIGN.
constexpr SpanCase spanCases[] = {
    {0, "0s"},
    {1, "1ns"},
    {999, "999ns"},
    {1000, "1\xC2\xB5s"},
    {1001, "1.001\xC2\xB5s"},
    {1500, "1.5\xC2\xB5s"},
    {999999, "999.999\xC2\xB5s"},
    {1000000, "1ms"},
    {1234567, "1.234567ms"},
    {999999999, "999.999999ms"},
    {1000000000, "1s"},
    {1500000000, "1.5s"},
    {59999999999, "59.999999999s"},
    {60000000000, "1m0s"},
    {61000000000, "1m1s"},
    {3600000000000, "1h0m0s"},
    {3661000000001, "1h1m1.000000001s"},
    {3723456789012, "1h2m3.456789012s"},
    {90061000000000, "25h1m1s"},
    {-1, "-1ns"},
    {-1500, "-1.5\xC2\xB5s"},
    {-1000000000, "-1s"},
    {std::numeric_limits<std::int64_t>::max(), "2562047h47m16.854775807s"},
    // The longest text of all, 25 bytes: the buffer must not cut it.
    {std::numeric_limits<std::int64_t>::min(), "-2562047h47m16.854775808s"},
    // Fraction digits are cut only at the right: inner zeros stay.
    {1000010, "1.00001ms"},
    {1020000, "1.02ms"},
    {60000000001, "1m0.000000001s"},
    // A day is still hours; a zero middle field is written.
    {86400000000000, "24h0m0s"},
    {3600500000000, "1h0m0.5s"},
    {-3660000000000, "-1h1m0s"},
    {-999999, "-999.999\xC2\xB5s"},
    // Around 2^32 nanoseconds and 2^32 seconds, and the last whole-second
    // step below the largest count.
    {4294967295, "4.294967295s"},
    {4294967296, "4.294967296s"},
    {-4294967296, "-4.294967296s"},
    {4294967296000000000, "1193046h28m16s"},
    {4294967295999999999, "1193046h28m15.999999999s"},
    {9223372035999999999, "2562047h47m15.999999999s"},
    {3599999999999, "59m59.999999999s"},
};

TEST(SpanText, MatchesTable) {
    for (const SpanCase& c : spanCases) {
        EXPECT_EQ(spanText(c.nanoseconds).view(), c.text) << "count " << c.nanoseconds;
    }
}

}  // namespace
}  // namespace linewatch
