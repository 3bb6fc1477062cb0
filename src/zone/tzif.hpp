// Time zones as TZif files describe them (RFC 8536, tzfile(5)), reduced to
// what the wall-clock text needs: the UTC offset in force at a moment.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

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

class Zone {
public:
    // Offset 0 at every moment, and no transitions.
    static Zone utc();

    // A zone of at least one and at most 256 types, whose transitions name
    // existing types and come in strictly ascending time order; nullopt
    // otherwise. The footer rule, if any, gives local time after the last
    // transition.
    static std::optional<Zone> create(std::vector<LocalTimeType> types,
                                      std::vector<Transition> transitions,
                                      std::optional<PosixTzRule> footer = std::nullopt);

    // The offset of the latest transition at or before the moment. After
    // the last transition (and at every moment of a zone without
    // transitions) the footer rule's offset, when the zone has one;
    // without it the last transition's type stays in force. Before the
    // first transition of a zone with transitions, and always in a zone
    // with neither, the type chosen by typeBeforeFirstTransition() applies.
    std::int32_t offsetAt(std::int64_t seconds) const;
    // The same, keeping the footer rule's year in `footerYear` for the
    // next call (PosixTzRule::offsetAt); one per zone.
    std::int32_t offsetAt(std::int64_t seconds, RuleYear& footerYear) const;

    // Type 0 unless a transition uses type 0 (then type 0 may well be a
    // later one, not the zone's earliest). In that case: when the first
    // transition goes to summer time, the nearest lower-numbered standard
    // type; else the first standard type of all; else type 0. The program
    // only needs its offset, through offsetAt(); the choice itself is here
    // for the tests and the fuzzer, which compare it with their own.
    std::size_t typeBeforeFirstTransition() const { return firstType_; }

    const std::vector<LocalTimeType>& types() const { return types_; }
    const std::vector<Transition>& transitions() const { return transitions_; }
    const std::optional<PosixTzRule>& footer() const { return footer_; }

private:
    Zone(std::vector<LocalTimeType> types, std::vector<Transition> transitions,
         std::optional<PosixTzRule> footer);

    std::vector<LocalTimeType> types_;
    std::vector<Transition> transitions_;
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
