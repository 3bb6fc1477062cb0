#include "decimal_digits.hpp"

#include <cstring>

#include "constant_division.hpp"
#include "text_cursor.hpp"

namespace linewatch {

void writeDecimalDigits(char* out, std::uint32_t value, std::size_t count) {
    // From the last pair back; an odd count leaves one digit for the front.
    char* end = out + count;
    for (; count >= 2; count -= 2) {
        const std::uint32_t rest = divideBy<100>(value);
        end -= 2;
        std::memcpy(end, &digitPairs[2 * (value - rest * 100u)], 2);
        value = rest;
    }
    if (count != 0) *out = static_cast<char>('0' + value);
}

void writeDecimal(char* out, std::uint64_t value, std::size_t count) {
    // Nine digits at a time come off a value above 32 bits, so that the
    // digits themselves are worked out in 32-bit arithmetic.
    while (value > UINT32_MAX) {
        const std::uint64_t quotient = divideByBillion(value);
        count -= 9;
        writeDecimalDigits(out + count, static_cast<std::uint32_t>(value - quotient * 1000000000u), 9);
        value = quotient;
    }
    writeDecimalDigits(out, static_cast<std::uint32_t>(value), count);
}

std::size_t writeUnsigned(char* out, std::size_t room, std::uint64_t value, std::size_t minDigits) {
    const std::size_t count = decimalDigitCount(value);
    const std::size_t zeros = minDigits > count ? minDigits - count : 0;
    if (zeros + count <= room) {
        for (std::size_t i = 0; i < zeros; ++i) out[i] = '0';
        writeDecimal(out + zeros, value, count);
        return zeros + count;
    }
    // Cut: the zeros that fit, then the digits that do.
    const std::size_t zerosWritten = zeros < room ? zeros : room;
    for (std::size_t i = 0; i < zerosWritten; ++i) out[i] = '0';
    char digits[20];
    writeDecimal(digits, value, count);
    const std::size_t digitsWritten = count < room - zerosWritten ? count : room - zerosWritten;
    std::memcpy(out + zerosWritten, digits, digitsWritten);
    return zerosWritten + digitsWritten;
}

char* putFraction(char* at, std::uint32_t value, std::size_t places) {
    if (value == 0) return at;
    while (remainderBy<10>(value) == 0) {
        value = divideBy<10>(value);
        --places;
    }
    *at = '.';
    return putDigits(at + 1, value, places);
}

}  // namespace linewatch
