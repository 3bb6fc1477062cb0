// Feeds arbitrary bytes to the TZif reader. Whatever it accepts is checked
// against a second, deliberately plain reader written here from the file
// layout, and its offsets are checked at the moments where mistakes hide:
// both ends of the 64-bit range, each transition and its neighbours.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "tzif.hpp"
#include "wall_clock_text.hpp"
#include "require.hpp"

namespace {

using linewatch::LocalTimeType;
using linewatch::Transition;
using linewatch::Zone;

constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// What a well-formed file holds, read by the plain reader.
struct PlainZone {
    std::vector<LocalTimeType> types;
    std::vector<Transition> transitions;
};

std::uint64_t bigEndian(const std::uint8_t* at, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = value << 8 | at[i];
    return value;
}

// Header counts in file order: isutcnt, isstdcnt, leapcnt, timecnt,
// typecnt, charcnt. The header is 44 bytes; offsets are from its start.
struct PlainHeader {
    std::uint64_t isut, isstd, leap, time, type, chars;
};

std::optional<PlainHeader> plainHeader(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (bytes.size() < 44 || at > bytes.size() - 44) return std::nullopt;
    if (std::memcmp(bytes.data() + at, "TZif", 4) != 0) return std::nullopt;
    const std::uint8_t* counts = bytes.data() + at + 20;
    return PlainHeader{bigEndian(counts, 4),      bigEndian(counts + 4, 4),
                       bigEndian(counts + 8, 4),  bigEndian(counts + 12, 4),
                       bigEndian(counts + 16, 4), bigEndian(counts + 20, 4)};
}

// Whole-block size in unsigned 128 bits, so no count can wrap it.
unsigned __int128 plainBlockSize(const PlainHeader& h, unsigned timeSize) {
    return static_cast<unsigned __int128>(h.time) * (timeSize + 1) +
           static_cast<unsigned __int128>(h.type) * 6 + h.chars +
           static_cast<unsigned __int128>(h.leap) * (timeSize + 4) + h.isstd + h.isut;
}

std::optional<PlainZone> plainBlock(std::span<const std::uint8_t> bytes, std::size_t headerAt,
                                    unsigned timeSize) {
    const std::optional<PlainHeader> h = plainHeader(bytes, headerAt);
    if (!h) return std::nullopt;
    if (h->type < 1 || h->type > 256) return std::nullopt;
    if ((h->isstd != 0 && h->isstd != h->type) || (h->isut != 0 && h->isut != h->type)) {
        return std::nullopt;
    }
    const std::size_t data = headerAt + 44;
    if (plainBlockSize(*h, timeSize) > bytes.size() - data) return std::nullopt;

    PlainZone zone;
    const std::size_t typeIndices = data + h->time * timeSize;
    for (std::size_t i = 0; i < h->time; ++i) {
        const std::uint64_t raw = bigEndian(bytes.data() + data + i * timeSize, timeSize);
        const std::int64_t time = timeSize == 4
                                      ? std::int64_t{static_cast<std::int32_t>(raw)}
                                      : static_cast<std::int64_t>(raw);
        const std::uint8_t type = bytes[typeIndices + i];
        if (type >= h->type) return std::nullopt;
        if (i > 0 && time <= zone.transitions.back().time) return std::nullopt;
        zone.transitions.push_back({time, type});
    }
    const std::size_t typeRecords = typeIndices + h->time;
    for (std::size_t i = 0; i < h->type; ++i) {
        const std::uint8_t* record = bytes.data() + typeRecords + 6 * i;
        const auto offset = static_cast<std::int32_t>(bigEndian(record, 4));
        if (offset == std::numeric_limits<std::int32_t>::min()) return std::nullopt;
        if (record[4] > 1) return std::nullopt;
        if (record[5] >= h->chars) return std::nullopt;
        zone.types.push_back({offset, record[4] == 1});
    }
    return zone;
}

std::optional<PlainZone> plainRead(std::span<const std::uint8_t> bytes) {
    const std::optional<PlainHeader> first = plainHeader(bytes, 0);
    if (!first) return std::nullopt;
    const std::uint8_t version = bytes[4];
    if (version == 0) return plainBlock(bytes, 0, 4);
    if (version != '2' && version != '3') return std::nullopt;
    const unsigned __int128 secondAt = 44 + plainBlockSize(*first, 4);
    if (secondAt > bytes.size()) return std::nullopt;
    const auto at = static_cast<std::size_t>(secondAt);
    if (bytes.size() - at < 5 || bytes[at + 4] != version) return std::nullopt;
    return plainBlock(bytes, at, 8);
}

// The type in force before the first transition, from the rule as written:
// type 0 unless a transition uses it; then the nearest lower standard type
// below a first transition into summer time, else the first standard type,
// else type 0.
std::size_t plainFirstType(const PlainZone& zone) {
    bool typeZeroUsed = false;
    for (const Transition& t : zone.transitions) typeZeroUsed = typeZeroUsed || t.type == 0;
    if (!typeZeroUsed) return 0;
    const std::size_t first = zone.transitions.front().type;
    if (zone.types[first].isDst) {
        for (std::size_t type = first; type > 0; --type) {
            if (!zone.types[type - 1].isDst) return type - 1;
        }
    }
    for (std::size_t type = 0; type < zone.types.size(); ++type) {
        if (!zone.types[type].isDst) return type;
    }
    return 0;
}

// The offset by a straight scan for the latest transition at or before
// the moment.
std::int32_t plainOffsetAt(const PlainZone& zone, std::int64_t moment) {
    std::size_t type = plainFirstType(zone);
    for (const Transition& t : zone.transitions) {
        if (t.time > moment) break;
        type = t.type;
    }
    return zone.types[type].offset;
}

// The offset is one of the zone's, and the wall-clock text of the moment
// in it stays within its bounds (the two meet in every edge report).
void checkMoment(const Zone& zone, const PlainZone& plain, std::int64_t moment) {
    const std::int32_t offset = zone.offsetAt(moment);
    REQUIRE(offset == plainOffsetAt(plain, moment));
    bool known = false;
    for (const LocalTimeType& type : zone.types()) known = known || type.offset == offset;
    REQUIRE(known);
    if (!zone.transitions().empty() && moment >= zone.transitions().back().time) {
        REQUIRE(offset == zone.types()[zone.transitions().back().type].offset);
    }
    const linewatch::WallClockText text =
        linewatch::wallClockText({moment, 999999999}, offset);
    REQUIRE(text.size() >= 20 && text.size() <= 48);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<Zone> zone = linewatch::parseTzif(bytes);
    const std::optional<PlainZone> plain = plainRead(bytes);
    REQUIRE(zone.has_value() == plain.has_value());
    if (!zone) return 0;

    REQUIRE(zone->types() == plain->types);
    REQUIRE(zone->transitions() == plain->transitions);
    REQUIRE(zone->typeBeforeFirstTransition() == plainFirstType(*plain));

    const std::vector<Transition>& transitions = zone->transitions();
    const std::vector<LocalTimeType>& types = zone->types();
    const std::int32_t before = types[zone->typeBeforeFirstTransition()].offset;
    for (std::int64_t moment : {int64Min, int64Min + 1, std::int64_t{-1}, std::int64_t{0},
                                int64Max - 1, int64Max}) {
        checkMoment(*zone, *plain, moment);
    }
    // Around each transition the answers follow from the list alone, so
    // they are checked directly instead of by scanning.
    for (std::size_t i = 0; i < transitions.size(); ++i) {
        const std::int64_t time = transitions[i].time;
        REQUIRE(zone->offsetAt(time) == types[transitions[i].type].offset);
        if (time != int64Min) {
            const std::int32_t previous = i == 0 ? before : types[transitions[i - 1].type].offset;
            REQUIRE(zone->offsetAt(time - 1) == previous);
        }
        if (time != int64Max) {
            const bool nextAtOnce = i + 1 < transitions.size() && transitions[i + 1].time == time + 1;
            const std::size_t type = nextAtOnce ? transitions[i + 1].type : transitions[i].type;
            REQUIRE(zone->offsetAt(time + 1) == types[type].offset);
        }
    }
    // A few moments taken from the input itself, so that the fuzzer can
    // steer them between and beyond the transitions.
    for (std::size_t at = 0; at + 8 <= size && at < 64; at += 8) {
        std::int64_t moment = 0;
        std::memcpy(&moment, data + size - 8 - at, sizeof moment);
        checkMoment(*zone, *plain, moment);
    }
    if (transitions.size() >= 2) {
        const std::int64_t a = transitions.front().time;
        const std::int64_t b = transitions.back().time;
        checkMoment(*zone, *plain, static_cast<std::int64_t>((static_cast<__int128>(a) + b) / 2));
    }
    return 0;
}
