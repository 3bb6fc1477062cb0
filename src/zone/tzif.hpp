// Time zones as TZif files describe them (RFC 8536, tzfile(5)), reduced to
// what the wall-clock text needs: the UTC offset in force at a moment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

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

// A zone owns its transitions, so it can be moved but not copied.
class Zone {
public:
    static constexpr std::size_t maxTypes = 256;  // a transition names its type in one byte

    // Offset 0 at every moment, and no transitions. Never allocates.
    static Zone utc();

    // A zone of at least one and at most 256 types, whose transitions name
    // existing types and come in strictly ascending time order; nullopt
    // otherwise, and when there is no memory for a copy of the transitions.
    // The footer rule, if any, gives local time after the last transition.
    static std::optional<Zone> create(std::span<const LocalTimeType> types,
                                      std::span<const Transition> transitions,
                                      std::optional<PosixTzRule> footer = std::nullopt);
    // The same, taking the transitions over instead of copying them.
    static std::optional<Zone> adopt(std::span<const LocalTimeType> types,
                                     HeapArray<Transition> transitions,
                                     std::optional<PosixTzRule> footer = std::nullopt);

    // The offset of the latest transition at or before the moment. After
    // the last transition (and at every moment of a zone without
    // transitions) the footer rule's offset, when the zone has one;
    // without it the last transition's type stays in force. Before the
    // first transition of a zone with transitions, and always in a zone
    // with neither, the type chosen by typeBeforeFirstTransition() applies.
    std::int32_t offsetAt(std::int64_t seconds) const;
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

    std::span<const LocalTimeType> types() const { return {types_.data(), typeCount_}; }
    std::span<const Transition> transitions() const { return transitions_.span(); }
    const std::optional<PosixTzRule>& footer() const { return footer_; }

private:
    // types and transitions already checked by adopt().
    Zone(std::span<const LocalTimeType> types, HeapArray<Transition> transitions,
         std::optional<PosixTzRule> footer);

    // At most 256 types, a few KiB: kept in place, so that UTC needs no heap.
    std::array<LocalTimeType, maxTypes> types_;
    std::size_t typeCount_ = 0;
    HeapArray<Transition> transitions_;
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
// input is untrusted: every count is checked against the bytes present
// before anything is allocated, and every index is checked.
[[nodiscard]] std::optional<Zone> parseTzif(std::span<const std::uint8_t> bytes);

}  // namespace linewatch
