// Builds TZif files (RFC 8536) in memory, well-formed or broken on purpose,
// so the zone reader can be tested without the system's zone database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace linewatch::testing {

struct TzifType {
    std::int32_t offset = 0;
    std::uint8_t isDst = 0;  // a byte, so that values other than 0 and 1 can be written
    std::uint8_t abbreviationIndex = 0;
};

struct TzifTransition {
    std::int64_t time = 0;
    std::uint8_t type = 0;
};

// One header and its data block. The counts in the header follow the
// vectors unless overridden, which is how counts that do not add up are made.
struct TzifBlock {
    std::vector<TzifType> types{{0, 0, 0}};
    std::vector<TzifTransition> transitions;
    std::string abbreviations{"UTC", 4};  // with its terminating NUL
    std::uint32_t leapCount = 0;
    bool indicators = true;  // isstd and isut entries, one per type

    std::optional<std::uint32_t> isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
};

struct TzifFile {
    char version = '2';  // '\0' for version 1
    TzifBlock block32;   // the only block of version 1, the legacy one of 2 and later
    TzifBlock block64;   // written for every version but 1
    std::optional<char> secondVersion;  // of the second header; defaults to version
    std::string secondMagic = "TZif";
    // Empty, as RFC 8536 allows: the last type stays in force.
    std::string footer = "\n\n";

    // Both blocks the same, as zic writes them for times within 32 bits.
    static TzifFile of(char version, std::vector<TzifType> types,
                       std::vector<TzifTransition> transitions) {
        TzifFile file;
        file.version = version;
        file.block32.types = types;
        file.block32.transitions = transitions;
        file.block64.types = std::move(types);
        file.block64.transitions = std::move(transitions);
        return file;
    }
};

namespace detail {

inline void putBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int size) {
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

inline void putBlock(std::vector<std::uint8_t>& out, const std::string& magic, char version,
                     const TzifBlock& block, int timeSize) {
    out.insert(out.end(), magic.begin(), magic.end());
    out.push_back(static_cast<std::uint8_t>(version));
    out.insert(out.end(), 15, 0);
    const auto count = [](std::optional<std::uint32_t> override, std::size_t actual) {
        return override.value_or(static_cast<std::uint32_t>(actual));
    };
    const std::size_t indicatorCount = block.indicators ? block.types.size() : 0;
    putBigEndian(out, count(block.isutcnt, indicatorCount), 4);
    putBigEndian(out, count(block.isstdcnt, indicatorCount), 4);
    putBigEndian(out, count(block.leapcnt, block.leapCount), 4);
    putBigEndian(out, count(block.timecnt, block.transitions.size()), 4);
    putBigEndian(out, count(block.typecnt, block.types.size()), 4);
    putBigEndian(out, count(block.charcnt, block.abbreviations.size()), 4);

    for (const TzifTransition& t : block.transitions) {
        putBigEndian(out, static_cast<std::uint64_t>(t.time), timeSize);
    }
    for (const TzifTransition& t : block.transitions) out.push_back(t.type);
    for (const TzifType& type : block.types) {
        putBigEndian(out, static_cast<std::uint32_t>(type.offset), 4);
        out.push_back(type.isDst);
        out.push_back(type.abbreviationIndex);
    }
    out.insert(out.end(), block.abbreviations.begin(), block.abbreviations.end());
    for (std::uint32_t i = 0; i < block.leapCount; ++i) {
        putBigEndian(out, 78796800 + i, timeSize);  // occurrence
        putBigEndian(out, i + 1, 4);                // correction
    }
    out.insert(out.end(), 2 * indicatorCount, 0);
}

}  // namespace detail

inline std::vector<std::uint8_t> tzifBytes(const TzifFile& file) {
    std::vector<std::uint8_t> out;
    detail::putBlock(out, "TZif", file.version, file.block32, 4);
    if (file.version == '\0') return out;
    detail::putBlock(out, file.secondMagic, file.secondVersion.value_or(file.version), file.block64, 8);
    out.insert(out.end(), file.footer.begin(), file.footer.end());
    return out;
}

}  // namespace linewatch::testing
