// Writes small starting inputs for the fuzz targets into two directories:
// hand-shaped TZif files (valid ones at the awkward edges and broken ones
// that stop at each kind of check), footer rule texts alone, and
// time-text inputs at the extremes.
// Real zone files are added beside them by scripts/fuzz.sh.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "tzif_builder.hpp"

namespace {

using linewatch::testing::TzifFile;
using linewatch::testing::tzifBytes;

constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<std::pair<std::string, TzifFile>> zoneSeeds() {
    std::vector<std::pair<std::string, TzifFile>> seeds;
    seeds.emplace_back("v1-utc", TzifFile::of('\0', {{0, 0, 0}}, {}));
    seeds.emplace_back("v3-utc", TzifFile::of('3', {{0, 0, 0}}, {}));
    // Summer and standard time taking turns, type 0 in use.
    TzifFile turns = TzifFile::of('2', {{3600, 0, 0}, {7200, 1, 0}, {-1, 0, 0}},
                                  {{-100, 1}, {0, 0}, {100, 2}, {101, 1}});
    seeds.emplace_back("v2-turns", turns);
    // Transitions at both ends of the 64-bit range.
    TzifFile extremes = TzifFile::of('3', {{0, 0, 0}, {2147483647, 1, 0}, {-2147483647, 0, 0}},
                                     {{int64Min, 1}, {int64Max, 2}});
    extremes.block32.transitions.clear();
    seeds.emplace_back("v3-extremes", extremes);
    TzifFile leaps = turns;
    leaps.block64.leapCount = 2;
    seeds.emplace_back("v2-leap-seconds", leaps);
    // Footer rules of each form, after the turns and without transitions.
    const std::pair<const char*, const char*> footers[] = {
        {"central", "CET-1CEST,M3.5.0,M10.5.0/3"},
        {"south", "AEST-10AEDT,M10.1.0,M4.1.0/3"},
        {"all-year", "EST5EDT,0/0,J365/25"},
        {"julian", "<-0330>3:30<-0230>2:30,J60/-0:30:15,299/167"},
        {"fixed", "<+0545>-5:45"},
        {"broken", "CET-1CEST"},
    };
    for (const auto& [name, rule] : footers) {
        TzifFile withFooter = turns;
        withFooter.version = '3';
        withFooter.footer = std::string("\n") + rule + "\n";
        seeds.emplace_back(std::string("v3-footer-") + name, withFooter);
    }
    TzifFile footerOnly = TzifFile::of('2', {{3600, 0, 0}, {7200, 1, 0}}, {});
    footerOnly.footer = "\nCET-1CEST,M3.5.0,M10.5.0/3\n";
    seeds.emplace_back("v2-footer-without-transitions", footerOnly);
    // Broken ones.
    TzifFile version4 = turns;
    version4.version = '4';
    seeds.emplace_back("bad-version", version4);
    TzifFile unordered = turns;
    unordered.block64.transitions[1].time = -100;
    seeds.emplace_back("bad-order", unordered);
    TzifFile hugeCount = turns;
    hugeCount.block64.timecnt = 0xFFFFFFFF;
    seeds.emplace_back("bad-count", hugeCount);
    return seeds;
}

// The layout LLVMFuzzerTestOneInput of time_text_fuzzer.cpp reads.
std::vector<std::uint8_t> timeTextSeed(std::int64_t seconds, std::int32_t nanoseconds,
                                       std::int32_t offset, std::int64_t span, std::uint8_t flags) {
    std::vector<std::uint8_t> bytes(27);
    std::memcpy(bytes.data(), &seconds, 8);
    std::memcpy(bytes.data() + 8, &nanoseconds, 4);
    std::memcpy(bytes.data() + 12, &offset, 4);
    std::memcpy(bytes.data() + 16, &span, 8);
    bytes[26] = flags;
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ZONE_SEED_DIR TIME_TEXT_SEED_DIR\n", argv[0]);
        return 2;
    }
    bool ok = true;
    for (const auto& [name, file] : zoneSeeds()) {
        ok = write(std::string(argv[1]) + "/" + name, tzifBytes(file)) && ok;
    }
    constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
    const std::vector<std::uint8_t> timeSeeds[] = {
        timeTextSeed(1583062496, 123456789, 3600, 3723456789012, 0),
        timeTextSeed(-62167219201, 0, -30, -1500, 0),
        timeTextSeed(int64Max, 999999999, int32Max, int64Max, 0),
        timeTextSeed(int64Min, -1, int32Min, int64Min, 1),
        timeTextSeed(int64Max, 1000000000, 0, 60000000000, 1),
    };
    // Rule texts alone, which the zone fuzzer reads as a footer.
    const std::string rules[] = {"CET-1CEST,M3.5.0,M10.5.0/3", "IST-1GMT0,M10.5.0,M3.5.0/1",
                                 "XST0XDT,M3.1.0/167,M10.1.0/-167", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"};
    int index = 0;
    for (const std::string& rule : rules) {
        ok = write(std::string(argv[1]) + "/rule-" + std::to_string(index++),
                   std::vector<std::uint8_t>(rule.begin(), rule.end())) && ok;
    }
    index = 0;
    for (const std::vector<std::uint8_t>& seed : timeSeeds) {
        ok = write(std::string(argv[2]) + "/edge-" + std::to_string(index++), seed) && ok;
    }
    return ok ? 0 : 1;
}
