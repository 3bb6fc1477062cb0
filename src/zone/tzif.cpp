#include "tzif.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace linewatch {

namespace {

constexpr std::size_t typeRecordSize = 6;

void putBigEndian(std::uint8_t* out, std::uint64_t value, std::size_t size) {
    for (std::size_t i = size; i-- > 0;) {
        out[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

// UTC's one type: offset 0, standard time.
constexpr std::uint8_t utcTypeRecord[typeRecordSize] = {};

}  // namespace

Zone::Zone(HeapArray<std::uint8_t> bytes, TypeTable types, TransitionTable transitions,
           std::optional<PosixTzRule> footer)
    : bytes_(std::move(bytes)), types_(types), transitions_(transitions), footer_(footer) {
    // tzfile(5) has type 0 in force before the first transition. Older files
    // do not always keep the zone's earliest type there: when a transition
    // also uses type 0, it is taken for a later type and the type before
    // the first transition is guessed from the summer-time flags instead.
    const std::span<const std::uint8_t> indices = transitions_.typeIndices();
    const bool typeZeroUsed = std::find(indices.begin(), indices.end(), 0) != indices.end();
    if (!typeZeroUsed) return;
    if (types_[transitions_[0].type].isDst) {
        for (std::size_t type = transitions_[0].type; type-- > 0;) {
            if (!types_[type].isDst) {
                firstType_ = type;
                return;
            }
        }
    }
    for (std::size_t type = 0; type < types_.size(); ++type) {
        if (!types_[type].isDst) {
            firstType_ = type;
            return;
        }
    }
}

Zone Zone::utc() {
    return Zone(HeapArray<std::uint8_t>(), TypeTable(utcTypeRecord, 1, typeRecordSize), TransitionTable(),
                std::nullopt);
}

std::optional<Zone> Zone::create(std::span<const LocalTimeType> types, std::span<const Transition> transitions,
                                 std::optional<PosixTzRule> footer) {
    if (types.empty() || types.size() > maxTypes) return std::nullopt;
    for (std::size_t i = 0; i < transitions.size(); ++i) {
        if (transitions[i].type >= types.size()) return std::nullopt;
        if (i > 0 && transitions[i].time <= transitions[i - 1].time) return std::nullopt;
    }
    // The tables as a zone file of version 2 holds them.
    HeapArray<std::uint8_t> bytes;
    if (!bytes.allocate(transitions.size() * 9 + types.size() * typeRecordSize)) return std::nullopt;
    std::uint8_t* out = bytes.data();
    for (const Transition& transition : transitions) {
        putBigEndian(out, static_cast<std::uint64_t>(transition.time), 8);
        out += 8;
    }
    for (const Transition& transition : transitions) *out++ = transition.type;
    const std::uint8_t* const typeRecords = out;
    for (const LocalTimeType& type : types) {
        putBigEndian(out, static_cast<std::uint32_t>(type.offset), 4);
        out[4] = type.isDst ? 1 : 0;
        out[5] = 0;
        out += typeRecordSize;
    }
    const TransitionTable transitionTable(bytes.data(), transitions.size(), 8);
    const TypeTable typeTable(typeRecords, types.size(), typeRecordSize);
    return Zone(std::move(bytes), typeTable, transitionTable, footer);
}

OffsetSpan Zone::offsetSpanAt(std::int64_t seconds) const {
    // The first transition after the moment.
    std::size_t after = 0;
    for (std::size_t count = transitions_.size(); count > 0;) {
        const std::size_t half = count / 2;
        if (transitions_[after + half].time <= seconds) {
            after += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    const std::size_t count = transitions_.size();
    const std::int64_t last = count != 0 ? transitions_.back().time : 0;
    // The table decides every moment it covers, its last transition
    // included; the footer only what comes after.
    if (after == count && footer_ && (count == 0 || last < seconds)) {
        OffsetSpan span = footer_->offsetSpanAt(seconds);
        if (count != 0 && span.first <= last) span.first = last + 1;
        return span;
    }
    OffsetSpan span{INT64_MIN, INT64_MAX, types_[firstType_].offset};
    if (after != 0) {
        const Transition before = transitions_[after - 1];
        span.first = before.time;
        span.offset = types_[before.type].offset;
    }
    if (after != count) {
        span.last = transitions_[after].time - 1;
    } else if (footer_) {
        span.last = last;  // the last transition's own moment: the footer takes over after it
    }
    return span;
}

namespace {

// Reads big-endian fields from the input and never past its end: every
// read reports whether the bytes were there.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t remaining() const { return bytes_.size(); }
    std::span<const std::uint8_t> rest() const { return bytes_; }
    const std::uint8_t* position() const { return bytes_.data(); }

    bool skip(std::uint64_t count) {
        if (count > remaining()) return false;
        bytes_ = bytes_.subspan(static_cast<std::size_t>(count));
        return true;
    }
    bool readBytes(std::span<std::uint8_t> out) {
        if (out.size() > bytes_.size()) return false;
        std::copy_n(bytes_.begin(), out.size(), out.begin());
        bytes_ = bytes_.subspan(out.size());
        return true;
    }
    // An unsigned big-endian number of `size` bytes (at most 8).
    bool readUnsigned(std::size_t size, std::uint64_t& value) {
        if (size > bytes_.size()) return false;
        value = bigEndian(bytes_.data(), size);
        bytes_ = bytes_.subspan(size);
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// The header that starts the file and, in version 2 and later, the 64-bit
// part (RFC 8536 section 3.1).
struct Header {
    std::uint8_t version = 0;
    std::uint64_t isutcnt = 0;
    std::uint64_t isstdcnt = 0;
    std::uint64_t leapcnt = 0;
    std::uint64_t timecnt = 0;
    std::uint64_t typecnt = 0;
    std::uint64_t charcnt = 0;
};

std::optional<Header> readHeader(ByteReader& reader) {
    std::uint8_t magicAndVersion[5] = {};
    if (!reader.readBytes(magicAndVersion)) return std::nullopt;
    if (std::memcmp(magicAndVersion, "TZif", 4) != 0) return std::nullopt;
    Header header;
    header.version = magicAndVersion[4];
    if (!reader.skip(15)) return std::nullopt;  // reserved
    for (std::uint64_t* count : {&header.isutcnt, &header.isstdcnt, &header.leapcnt,
                                 &header.timecnt, &header.typecnt, &header.charcnt}) {
        if (!reader.readUnsigned(4, *count)) return std::nullopt;
    }
    return header;
}

// Bytes of the data block that follows a header, with transition times and
// leap-second occurrences of timeSize bytes. Counts are at most 2^32 - 1,
// so the sum cannot overflow 64 bits.
std::uint64_t dataBlockSize(const Header& header, std::uint64_t timeSize) {
    return header.timecnt * timeSize + header.timecnt + header.typecnt * 6 + header.charcnt +
           header.leapcnt * (timeSize + 4) + header.isstdcnt + header.isutcnt;
}

// The tables of a data block, where they lie in the input.
struct DataBlock {
    TypeTable types;
    TransitionTable transitions;
};

// The tables of the data block at the reader, which it then passes; nullopt
// for a malformed block.
// Whether count big-endian times of `width` bytes ascend strictly. This
// runs while the first edge waits, over every transition of the file (some
// 140 in a zone with summer time), so the width is a constant here rather
// than a question asked of each time.
template <std::size_t width>
bool strictlyAscending(const std::uint8_t* times, std::size_t count) {
    const auto timeAt = [times](std::size_t index) {
        // C++20 makes the unsigned-to-signed conversions exact.
        if constexpr (width == 8) return static_cast<std::int64_t>(bigEndian(times + index * 8, 8));
        else return std::int64_t{static_cast<std::int32_t>(bigEndian32(times + index * 4))};
    };
    if (count == 0) return true;
    std::int64_t previous = timeAt(0);
    for (std::size_t i = 1; i < count; ++i) {
        const std::int64_t time = timeAt(i);
        if (time <= previous) return false;
        previous = time;
    }
    return true;
}

std::optional<DataBlock> readDataBlock(ByteReader& reader, const Header& header, std::size_t timeSize) {
    // RFC 8536 section 3.1: typecnt must not be zero, and the one-byte type
    // indices reach at most 256 types; the indicator arrays are either
    // absent or have one entry per type.
    if (header.typecnt == 0 || header.typecnt > Zone::maxTypes) return std::nullopt;
    if (header.isstdcnt != 0 && header.isstdcnt != header.typecnt) return std::nullopt;
    if (header.isutcnt != 0 && header.isutcnt != header.typecnt) return std::nullopt;
    // Only now, with every byte known to be present, may the counts say
    // where the tables lie.
    if (dataBlockSize(header, timeSize) > reader.remaining()) return std::nullopt;
    const auto count = static_cast<std::size_t>(header.timecnt);
    const auto typeCount = static_cast<std::size_t>(header.typecnt);
    const DataBlock block{TypeTable(reader.position() + count * (timeSize + 1), typeCount, typeRecordSize),
                          TransitionTable(reader.position(), count, timeSize)};

    // Transitions name existing types, in strictly ascending time order.
    const std::uint8_t* const times = reader.position();
    const std::uint8_t* const indices = times + count * timeSize;
    for (std::size_t i = 0; i < count; ++i) {
        if (indices[i] >= typeCount) return std::nullopt;
    }
    if (!(timeSize == 8 ? strictlyAscending<8>(times, count) : strictlyAscending<4>(times, count))) {
        return std::nullopt;
    }
    // RFC 8536 section 3.2: utoff must not be -2^31, isdst is 0 or 1, and
    // desigidx points into the abbreviation characters.
    for (std::size_t i = 0; i < typeCount; ++i) {
        const std::uint8_t* const record = reader.position() + count * (timeSize + 1) + i * typeRecordSize;
        if (bigEndian(record, 4) == 0x80000000u) return std::nullopt;
        if (record[4] > 1) return std::nullopt;
        if (record[5] >= header.charcnt) return std::nullopt;
    }
    // Abbreviations, leap-second records and the indicators are not used.
    if (!reader.skip(dataBlockSize(header, timeSize))) return std::nullopt;
    return block;
}

// The rule between the newline that follows the 64-bit block and the next
// one (RFC 8536 section 3.3); nullopt for anything else. What follows the
// second newline is not looked at.
std::optional<PosixTzRule> readFooter(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes[0] != '\n') return std::nullopt;
    // A rule of the longest length and its newline, at most.
    const std::span<const std::uint8_t> text =
        bytes.subspan(1, std::min(bytes.size() - 1, maxPosixTzRuleLength + 1));
    const auto newline = std::find(text.begin(), text.end(), std::uint8_t{'\n'});
    if (newline == text.end()) return std::nullopt;
    return parsePosixTzRule(std::string_view(reinterpret_cast<const char*>(text.data()),
                                             static_cast<std::size_t>(newline - text.begin())));
}

// The tables of the zone file in bytes, checked, where they lie.
struct ZoneTables {
    TypeTable types;
    TransitionTable transitions;
    std::optional<PosixTzRule> footer;
};

std::optional<ZoneTables> readZoneTables(std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes);
    const std::optional<Header> first = readHeader(reader);
    if (!first) return std::nullopt;
    if (first->version == 0) {
        const std::optional<DataBlock> block = readDataBlock(reader, *first, 4);
        if (!block) return std::nullopt;
        return ZoneTables{block->types, block->transitions, std::nullopt};
    }
    if (first->version != '2' && first->version != '3') return std::nullopt;

    // Version 2 and 3: the 32-bit block is there for old readers; skip it
    // by its counts and read the 64-bit block behind the second header.
    if (!reader.skip(dataBlockSize(*first, 4))) return std::nullopt;
    const std::optional<Header> second = readHeader(reader);
    if (!second || second->version != first->version) return std::nullopt;
    const std::optional<DataBlock> block = readDataBlock(reader, *second, 8);
    if (!block) return std::nullopt;
    return ZoneTables{block->types, block->transitions, readFooter(reader.rest())};
}

}  // namespace

std::optional<Zone> parseTzif(HeapArray<std::uint8_t> bytes) {
    std::optional<ZoneTables> tables = readZoneTables(bytes.span());
    if (!tables) return std::nullopt;
    return Zone(std::move(bytes), tables->types, tables->transitions, std::move(tables->footer));
}

std::optional<Zone> parseLastingTzif(std::span<const std::uint8_t> bytes) {
    std::optional<ZoneTables> tables = readZoneTables(bytes);
    if (!tables) return std::nullopt;
    return Zone(HeapArray<std::uint8_t>(), tables->types, tables->transitions, std::move(tables->footer));
}

std::optional<Zone> parseTzif(std::span<const std::uint8_t> bytes) {
    HeapArray<std::uint8_t> copy;
    if (!copy.assign(bytes)) return std::nullopt;
    return parseTzif(std::move(copy));
}

}  // namespace linewatch
