#include "tzif.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace linewatch {

Zone::Zone(std::span<const LocalTimeType> types, HeapArray<Transition> transitions,
           std::optional<PosixTzRule> footer)
    : typeCount_(types.size()), transitions_(std::move(transitions)), footer_(footer) {
    std::copy(types.begin(), types.end(), types_.begin());
    // tzfile(5) has type 0 in force before the first transition. Older files
    // do not always keep the zone's earliest type there: when a transition
    // also uses type 0, it is taken for a later type and the type before
    // the first transition is guessed from the summer-time flags instead.
    const bool typeZeroUsed = std::any_of(transitions_.begin(), transitions_.end(),
                                          [](const Transition& t) { return t.type == 0; });
    if (!typeZeroUsed) return;
    if (types_[transitions_[0].type].isDst) {
        for (std::size_t type = transitions_[0].type; type-- > 0;) {
            if (!types_[type].isDst) {
                firstType_ = type;
                return;
            }
        }
    }
    for (std::size_t type = 0; type < typeCount_; ++type) {
        if (!types_[type].isDst) {
            firstType_ = type;
            return;
        }
    }
}

Zone Zone::utc() {
    const LocalTimeType utcType{};
    return Zone(std::span(&utcType, 1), HeapArray<Transition>(), std::nullopt);
}

std::optional<Zone> Zone::create(std::span<const LocalTimeType> types,
                                 std::span<const Transition> transitions,
                                 std::optional<PosixTzRule> footer) {
    HeapArray<Transition> copy;
    if (!copy.assign(transitions)) return std::nullopt;
    return adopt(types, std::move(copy), footer);
}

std::optional<Zone> Zone::adopt(std::span<const LocalTimeType> types, HeapArray<Transition> transitions,
                                std::optional<PosixTzRule> footer) {
    if (types.empty() || types.size() > maxTypes) return std::nullopt;
    for (std::size_t i = 0; i < transitions.size(); ++i) {
        if (transitions[i].type >= types.size()) return std::nullopt;
        if (i > 0 && transitions[i].time <= transitions[i - 1].time) return std::nullopt;
    }
    return Zone(types, std::move(transitions), footer);
}

std::int32_t Zone::offsetAt(std::int64_t seconds) const {
    const Transition* const after = std::upper_bound(
        transitions_.begin(), transitions_.end(), seconds,
        [](std::int64_t moment, const Transition& transition) { return moment < transition.time; });
    // The table decides every moment it covers, its last transition
    // included; the footer only what comes after.
    if (after == transitions_.end() && footer_ &&
        (transitions_.empty() || transitions_[transitions_.size() - 1].time < seconds)) {
        return footer_->offsetAt(seconds);
    }
    if (after == transitions_.begin()) return types_[firstType_].offset;
    return types_[(after - 1)->type].offset;
}

OffsetSpan Zone::offsetSpanAt(std::int64_t seconds) const {
    const Transition* const after = std::upper_bound(
        transitions_.begin(), transitions_.end(), seconds,
        [](std::int64_t moment, const Transition& transition) { return moment < transition.time; });
    const bool hasLast = !transitions_.empty();
    const std::int64_t last = hasLast ? transitions_[transitions_.size() - 1].time : 0;
    if (after == transitions_.end() && footer_ && (!hasLast || last < seconds)) {
        OffsetSpan span = footer_->offsetSpanAt(seconds);
        if (hasLast && span.first <= last) span.first = last + 1;
        return span;
    }
    OffsetSpan span{INT64_MIN, INT64_MAX, types_[firstType_].offset};
    if (after != transitions_.begin()) {
        span.first = (after - 1)->time;
        span.offset = types_[(after - 1)->type].offset;
    }
    if (after != transitions_.end()) {
        span.last = after->time - 1;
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
        value = 0;
        for (std::size_t i = 0; i < size; ++i) value = value << 8 | bytes_[i];
        bytes_ = bytes_.subspan(size);
        return true;
    }
    // A two's-complement big-endian number of 4 or 8 bytes (C++20 makes the
    // unsigned-to-signed conversions exact).
    bool readSigned(std::size_t size, std::int64_t& value) {
        std::uint64_t raw = 0;
        if (!readUnsigned(size, raw)) return false;
        value = size == 4 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(raw))
                          : static_cast<std::int64_t>(raw);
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

// The types and transitions of a data block, before they become a zone.
struct DataBlock {
    std::array<LocalTimeType, Zone::maxTypes> types;
    std::size_t typeCount = 0;
    HeapArray<Transition> transitions;
};

// Fills block; false for a malformed block, or when the heap has no room
// for its transitions.
bool readDataBlock(ByteReader& reader, const Header& header, std::size_t timeSize, DataBlock& block) {
    // RFC 8536 section 3.1: typecnt must not be zero, and the one-byte type
    // indices reach at most 256 types; the indicator arrays are either
    // absent or have one entry per type.
    if (header.typecnt == 0 || header.typecnt > 256) return false;
    if (header.isstdcnt != 0 && header.isstdcnt != header.typecnt) return false;
    if (header.isutcnt != 0 && header.isutcnt != header.typecnt) return false;
    // Only now, with every byte known to be present, may the counts size
    // an allocation: a tiny hostile file cannot ask for gigabytes.
    if (dataBlockSize(header, timeSize) > reader.remaining()) return false;

    if (!block.transitions.allocate(static_cast<std::size_t>(header.timecnt))) return false;
    for (Transition& transition : block.transitions) {
        if (!reader.readSigned(timeSize, transition.time)) return false;
    }
    for (Transition& transition : block.transitions) {
        std::uint64_t type = 0;
        if (!reader.readUnsigned(1, type)) return false;
        transition.type = static_cast<std::uint8_t>(type);
    }

    block.typeCount = static_cast<std::size_t>(header.typecnt);
    for (LocalTimeType& type : std::span(block.types.data(), block.typeCount)) {
        std::int64_t offset = 0;
        std::uint64_t isDst = 0;
        std::uint64_t abbreviationIndex = 0;
        if (!reader.readSigned(4, offset) || !reader.readUnsigned(1, isDst) ||
            !reader.readUnsigned(1, abbreviationIndex)) {
            return false;
        }
        // RFC 8536 section 3.2: utoff must not be -2^31, isdst is 0 or 1,
        // and desigidx points into the abbreviation characters.
        if (offset == std::numeric_limits<std::int32_t>::min()) return false;
        if (isDst > 1) return false;
        if (abbreviationIndex >= header.charcnt) return false;
        type.offset = static_cast<std::int32_t>(offset);
        type.isDst = isDst == 1;
    }

    // Abbreviations, leap-second records and the indicators are not used.
    if (!reader.skip(header.charcnt + header.leapcnt * (timeSize + 4) + header.isstdcnt +
                     header.isutcnt)) {
        return false;
    }
    return true;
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

}  // namespace

std::optional<Zone> parseTzif(std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes);
    const std::optional<Header> first = readHeader(reader);
    if (!first) return std::nullopt;
    // Zone::create checks the type indices and the ascending times.
    // The block is large (its types are kept in place), so there is one,
    // filled by whichever version is read.
    DataBlock block;
    if (first->version == 0) {
        if (!readDataBlock(reader, *first, 4, block)) return std::nullopt;
        return Zone::adopt(std::span(block.types.data(), block.typeCount), std::move(block.transitions));
    }
    if (first->version != '2' && first->version != '3') return std::nullopt;

    // Version 2 and 3: the 32-bit block is there for old readers; skip it
    // by its counts and read the 64-bit block behind the second header.
    if (!reader.skip(dataBlockSize(*first, 4))) return std::nullopt;
    const std::optional<Header> second = readHeader(reader);
    if (!second || second->version != first->version) return std::nullopt;
    if (!readDataBlock(reader, *second, 8, block)) return std::nullopt;
    return Zone::adopt(std::span(block.types.data(), block.typeCount), std::move(block.transitions),
                       readFooter(reader.rest()));
}

}  // namespace linewatch
