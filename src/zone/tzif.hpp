// Time zones as TZif files describe them (RFC 8536, tzfile(5)), reduced to
// what the wall-clock text needs: the UTC offset in force at a moment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

#include "heap_storage.hpp"
#include "posix_tz_rule.hpp"

namespace linewatch {

// A local-time type of a zone ("ttinfo" in tzfile(5)).
struct LocalTimeType {
    std::int32_t offset = 0;  // seconds east of UTC
    bool isDst = false;       // summer time

    friend bool operator==(const LocalTimeType&, const LocalTimeType&) = default;
};

// From this moment on the local-time type with index `type` is in force.
struct Transition {
    std::int64_t time = 0;  // seconds since 1970-01-01 00:00:00 UTC
    std::uint8_t type = 0;  // index into the zone's local-time types

    friend bool operator==(const Transition&, const Transition&) = default;
};

// A big-endian number of `size` bytes (at most 8). The zone's times, of 4
// and 8 bytes, are put together from their bytes in 32-bit halves, which
// compilers turn into a load and a byte swap where the processor has one,
// and into byte loads without a call where it has none (ARMv5).
inline std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}
inline std::uint64_t bigEndian(const std::uint8_t* bytes, std::size_t size) {
    if (size == 8) return std::uint64_t{bigEndian32(bytes)} << 32 | bigEndian32(bytes + 4);
    if (size == 4) return bigEndian32(bytes);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = value << 8 | bytes[i];
    return value;
}

// Records of a zone's table read where they lie, in a zone file's form: a
// view, element by element, of bytes that the zone owns or that outlast it.
//   transitions: `count` times of 4 or 8 bytes (big-endian, two's
//                complement), then `count` one-byte type indices;
//   types:       `count` records of 6 bytes, a big-endian offset, the
//                summer-time flag and an abbreviation index.
template <typename Record>
class RecordTable {
public:
    RecordTable() = default;
    RecordTable(const std::uint8_t* bytes, std::size_t count, std::size_t width)
        : bytes_(bytes), count_(count), width_(width) {}

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Record operator[](std::size_t index) const {
        const std::uint8_t* const at = bytes_ + index * width_;
        if constexpr (std::is_same_v<Record, Transition>) {
            const std::uint64_t raw = bigEndian(at, width_);
            // C++20 makes the unsigned-to-signed conversions exact.
            const std::int64_t time = width_ == 4 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(raw))
                                                  : static_cast<std::int64_t>(raw);
            return {time, bytes_[count_ * width_ + index]};
        } else {
            return {static_cast<std::int32_t>(static_cast<std::uint32_t>(bigEndian(at, 4))), at[4] != 0};
        }
    }
    Record front() const { return (*this)[0]; }
    Record back() const { return (*this)[count_ - 1]; }

    // Gives each record by value, as the bytes hold no records of the type.
    class Iterator {
    public:
        using value_type = Record;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        Iterator(const RecordTable* table, std::size_t index) : table_(table), index_(index) {}
        Record operator*() const { return (*table_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++index_;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

    private:
        const RecordTable* table_ = nullptr;
        std::size_t index_ = 0;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, count_); }

    // The transitions' type indices, a byte each, where they lie.
    std::span<const std::uint8_t> typeIndices() const
        requires std::is_same_v<Record, Transition>
    {
        return {bytes_ + count_ * width_, count_};
    }

private:
    const std::uint8_t* bytes_ = nullptr;
    std::size_t count_ = 0;
    std::size_t width_ = 0;  // of a transition's time; of a type's record
};

using TransitionTable = RecordTable<Transition>;
using TypeTable = RecordTable<LocalTimeType>;

// A zone owns the bytes its tables are read from, so it can be moved but
// not copied.
class Zone {
public:
    static constexpr std::size_t maxTypes = 256;  // a transition names its type in one byte

    // Offset 0 at every moment, and no transitions. Never allocates.
    static Zone utc();

    // A zone of at least one and at most 256 types, whose transitions name
    // existing types and come in strictly ascending time order; nullopt
    // otherwise, and when there is no memory for the zone's tables.
    // The footer rule, if any, gives local time after the last transition.
    static std::optional<Zone> create(std::span<const LocalTimeType> types,
                                      std::span<const Transition> transitions,
                                      std::optional<PosixTzRule> footer = std::nullopt);

    // The offset of the latest transition at or before the moment. After
    // the last transition (and at every moment of a zone without
    // transitions) the footer rule's offset, when the zone has one;
    // without it the last transition's type stays in force. Before the
    // first transition of a zone with transitions, and always in a zone
    // with neither, the type chosen by typeBeforeFirstTransition() applies.
    std::int32_t offsetAt(std::int64_t seconds) const { return offsetSpanAt(seconds).offset; }
    // The same offset, and a span of moments around this one that keeps it:
    // from one transition to the next, or the footer rule's span after the
    // last. It need not be the longest such span.
    OffsetSpan offsetSpanAt(std::int64_t seconds) const;
    // The same offset, from `kept` where it holds the moment, and otherwise
    // from offsetSpanAt, whose span is then kept for the next call. A kept
    // span stands for the zone it came from: one per zone.
    std::int32_t offsetAt(std::int64_t seconds, OffsetSpan& kept) const {
        if (!kept.holds(seconds)) kept = offsetSpanAt(seconds);
        return kept.offset;
    }

    // Type 0 unless a transition uses type 0 (then type 0 may well be a
    // later one, not the zone's earliest). In that case: when the first
    // transition goes to summer time, the nearest lower-numbered standard
    // type; else the first standard type of all; else type 0. The program
    // only needs its offset, through offsetAt(); the choice itself is here
    // for the tests and the fuzzer, which compare it with their own.
    std::size_t typeBeforeFirstTransition() const { return firstType_; }

    TypeTable types() const { return types_; }
    TransitionTable transitions() const { return transitions_; }
    const std::optional<PosixTzRule>& footer() const { return footer_; }

private:
    friend std::optional<Zone> parseTzif(HeapArray<std::uint8_t> bytes);
    friend std::optional<Zone> parseLastingTzif(std::span<const std::uint8_t> bytes);

    // Tables already checked, in bytes the zone takes over (or, when bytes
    // is empty, in bytes that outlast it).
    Zone(HeapArray<std::uint8_t> bytes, TypeTable types, TransitionTable transitions,
         std::optional<PosixTzRule> footer);

    HeapArray<std::uint8_t> bytes_;
    TypeTable types_;
    TransitionTable transitions_;
    std::optional<PosixTzRule> footer_;
    std::size_t firstType_ = 0;
};

// The zone a TZif file describes, or nullopt for anything malformed.
// Versions 1 (version byte 0), 2 and 3 are read; version 1 from its 32-bit
// data block, versions 2 and 3 from their 64-bit block and the footer after
// it, a rule text between two newlines (RFC 8536 section 3.3). A footer
// that is missing, empty, unterminated or not a rule parsePosixTzRule()
// takes only leaves the zone without a footer rule; it never makes the file
// unreadable. Leap seconds and the standard/UT indicators are not used. The
// input is untrusted: every count is checked against the bytes present,
// and every index and the order of the times before the zone is made. The
// zone keeps the file's bytes and reads its tables from them.
[[nodiscard]] std::optional<Zone> parseTzif(HeapArray<std::uint8_t> bytes);
// The same for bytes the zone copies; nullopt too when there is no memory
// for the copy.
[[nodiscard]] std::optional<Zone> parseTzif(std::span<const std::uint8_t> bytes);
// The same for bytes that outlast the zone, which keeps no copy of them.
[[nodiscard]] std::optional<Zone> parseLastingTzif(std::span<const std::uint8_t> bytes);

}  // namespace linewatch
