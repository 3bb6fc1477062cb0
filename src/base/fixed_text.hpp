// A text built in place, in a buffer of fixed size, so that rendering a
// report line never touches the heap. A function that returns one renders
// a text for its caller, so dropping the result is a warning.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decimal_digits.hpp"

namespace linewatch {

template <std::size_t Capacity>
class [[nodiscard]] FixedText {
public:
    static constexpr std::size_t capacity = Capacity;

    // Appends what fits; every caller sizes its buffer for its longest text,
    // so cutting only guards memory, it is never expected to happen.
    constexpr void append(std::string_view text) {
        const std::size_t room = Capacity - size_;
        // A plain memcpy at run time; a byte loop would reload size_ at
        // every byte, since a char store may alias it. Copying the text's
        // own length, a literal's is known where it is appended, and the
        // copy is a few stores instead of a call.
        if (text.size() <= room) {
            std::char_traits<char>::copy(bytes_.data() + size_, text.data(), text.size());
            size_ += text.size();
            return;
        }
        std::char_traits<char>::copy(bytes_.data() + size_, text.data(), room);
        size_ = Capacity;
    }
    constexpr void append(char c) {
        if (size_ < Capacity) bytes_[size_++] = c;
    }
    // Appends the text that put writes at the cursor it is given (see
    // text_cursor.hpp), at most maxLength bytes of it: in place when there
    // is room for that many, otherwise through a buffer of its own, as much
    // as fits.
    template <std::size_t maxLength, class Put>
    void appendPut(Put put) {
        if (maxLength <= Capacity - size_) {
            size_ = static_cast<std::size_t>(put(bytes_.data() + size_) - bytes_.data());
            return;
        }
        char scratch[maxLength];
        append(std::string_view(scratch, static_cast<std::size_t>(put(scratch) - scratch)));
    }
    // Decimal digits of value, at least minDigits of them (zero-padded).
    void appendUnsigned(std::uint64_t value, std::size_t minDigits = 1) {
        size_ += writeUnsigned(bytes_.data() + size_, Capacity - size_, value, minDigits);
    }
    // "-" before a negative value; the most negative value is safe.
    void appendSigned(std::int64_t value, std::size_t minDigits = 1) {
        std::uint64_t magnitude = static_cast<std::uint64_t>(value);
        if (value < 0) {
            append('-');
            magnitude = 0 - magnitude;
        }
        appendUnsigned(magnitude, minDigits);
    }

    constexpr std::string_view view() const { return {bytes_.data(), size_}; }
    constexpr std::size_t size() const { return size_; }

private:
    // Only the first size_ bytes are ever read: the rest is left as it is,
    // since clearing it would cost more than the text itself.
    std::array<char, Capacity> bytes_;
    std::size_t size_ = 0;
};

}  // namespace linewatch
