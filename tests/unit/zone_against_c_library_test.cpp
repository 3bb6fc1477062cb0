// The zone reader against the C library's localtime_r, which reads the same
// TZif files and follows their footer rule after the last transition too:
// every zone file of this machine's tzdata, and slim files that zic makes
// here from tests/slim_zones.zi, at moments from 1900 to 2200.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "civil_date.hpp"
#include "local_zone.hpp"
#include "temporary_directory.hpp"
#include "tzif.hpp"

namespace linewatch {
namespace {


constexpr std::int64_t from1900 = -2208988800;  // 1900-01-01T00:00:00Z
constexpr std::int64_t to2200 = 7258118400;     // 2200-01-01T00:00:00Z
constexpr int spreadMoments = 300;              // per file, besides those at changes

// The C library's zone, chosen through TZ; the TZ the process had comes
// back afterwards.
class CLibraryZone {
public:
    explicit CLibraryZone(const testing::Path& file) {
        const char* old = std::getenv("TZ");
        if (old != nullptr) oldTz_ = old;
        // The colon makes the C library read the value as a file only.
        std::string value = ":";
        value.append(file.string());
        ::setenv("TZ", value.c_str(), 1);
        ::tzset();
    }
    ~CLibraryZone() {
        if (oldTz_) {
            ::setenv("TZ", oldTz_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    CLibraryZone(const CLibraryZone&) = delete;
    CLibraryZone& operator=(const CLibraryZone&) = delete;

    std::optional<std::int64_t> offsetAt(std::int64_t seconds) const {
        const time_t moment = static_cast<time_t>(seconds);
        struct tm local {};
        if (::localtime_r(&moment, &local) == nullptr) return std::nullopt;
        return local.tm_gmtoff;
    }

private:
    std::optional<std::string> oldTz_;
};

struct Tally {
    std::int64_t files = 0;
    std::int64_t moments = 0;
    std::int64_t mismatches = 0;
    std::vector<std::string> firstMismatches;

    void mismatch(const testing::Path& file, std::int64_t moment, std::int32_t ours,
                  std::optional<std::int64_t> theirs) {
        ++mismatches;
        if (firstMismatches.size() < 20) {
            firstMismatches.push_back(file.string() + " at " + std::to_string(moment) + ": " +
                                      std::to_string(ours) + " here, " +
                                      (theirs ? std::to_string(*theirs) : "no answer") +
                                      " from localtime_r");
        }
    }
};

std::int32_t yearOf(std::int64_t seconds) {
    return static_cast<std::int32_t>(civilFromDays(floorDiv(seconds, 86400)).year);
}

// Moments spread over the years (fixed pseudo-random ones, so that no
// pattern of the spread hides a fault), and each transition and each
// change of the footer rule in those years with the seconds either side.
std::vector<std::int64_t> momentsToCompare(const Zone& zone, std::uint64_t seed) {
    std::vector<std::int64_t> moments;
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::int64_t> spread(from1900, to2200 - 1);
    for (int i = 0; i < spreadMoments; ++i) moments.push_back(spread(random));
    const auto addAround = [&](std::int64_t instant) {
        for (std::int64_t moment = instant - 1; moment <= instant + 1; ++moment) {
            if (moment >= from1900 && moment < to2200) moments.push_back(moment);
        }
    };
    for (const Transition& transition : zone.transitions()) addAround(transition.time);
    if (zone.footer() && zone.footer()->hasSummerTime) {
        const std::int32_t firstYear =
            zone.transitions().empty() ? 1900 : std::max(1900, yearOf(zone.transitions().back().time));
        for (std::int32_t year = firstYear; year < 2200; ++year) {
            const YearChanges changes = zone.footer()->changesIn(year);
            addAround(changes.start);
            addAround(changes.end);
        }
    }
    return moments;
}

// Where the two readers follow different rules on purpose, only the
// moments under the same rule are compared:
// - Before the first transition this reader takes the type the wall-clock
//   text's rules name (type 0 unless a transition uses it, then a guess
//   from the summer-time flags); the C library takes the first standard
//   type. So moments before the first transition are left out.
// - In a file without transitions the C library takes that first standard
//   type at every moment and does not read the footer, which this reader
//   follows. Both agree only when the footer has no summer time, so such a
//   file is compared only then.
// - A footer with summer time all year ("EST5EDT,0/0,J365/25", RFC 8536
//   section 3.3.1): the C library judges each UTC year by its two changes
//   and so shows standard time from January 1, 00:00 UTC until the year's
//   start instant. Those hours are left out.
// - A footer with summer time before 1970: glibc works out the footer's
//   changes of a year before 1970 in 1970, and so shows standard time all
//   through such a year; this reader follows the rule in every year, as
//   RFC 8536 asks. Debian 13's zic writes slim files whose last transition
//   comes before 1970 (Slim/Hebron's, 1900), so moments before 1970 after
//   the last transition are left out.
bool bothRulesApply(const Zone& zone, std::int64_t moment) {
    if (zone.transitions().empty()) return !zone.footer() || !zone.footer()->hasSummerTime;
    if (moment < zone.transitions().front().time) return false;
    if (moment > zone.transitions().back().time && zone.footer() && zone.footer()->hasSummerTime) {
        if (moment < 0) return false;
        const std::int32_t year = yearOf(moment);
        const YearChanges changes = zone.footer()->changesIn(year);
        const std::int64_t yearLength =
            (daysFromCivil({year + 1, 1, 1}) - daysFromCivil({year, 1, 1})) * 86400;
        if (changes.start < changes.end && changes.end - changes.start >= yearLength &&
            moment < changes.start) {
            return false;
        }
    }
    return true;
}

// Compares one file; false when this reader cannot read it at all.
bool compareFile(const testing::Path& file, Tally& tally) {
    const std::optional<HeapArray<std::uint8_t>> bytes = readZoneFile(file.c_str());
    if (!bytes) return false;
    const std::optional<Zone> zone = parseTzif(bytes->span());
    if (!zone) return false;
    const CLibraryZone cLibrary(file);
    ++tally.files;
    // One kept span for the file, as the program keeps it for its zone,
    // asked in no order of time.
    OffsetSpan kept;
    for (const std::int64_t moment : momentsToCompare(*zone, static_cast<std::uint64_t>(tally.files))) {
        if (!bothRulesApply(*zone, moment)) continue;
        ++tally.moments;
        const std::int32_t ours = zone->offsetAt(moment, kept);
        const std::optional<std::int64_t> theirs = cLibrary.offsetAt(moment);
        if (!theirs || *theirs != ours) tally.mismatch(file, moment, ours, theirs);
    }
    return true;
}

bool isTzifFile(const testing::Path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char magic[4] = {};
    const bool tzif = std::fread(magic, 1, 4, file) == 4 && std::string(magic, 4) == "TZif";
    std::fclose(file);
    return tzif;
}

// Every regular TZif file under a directory, in a fixed order. Links are
// not followed: they only name files that are already counted.
std::vector<testing::Path> tzifFilesUnder(const testing::Path& directory) {
    std::vector<testing::Path> files = testing::regularFilesUnder(directory);
    std::erase_if(files, [](const testing::Path& file) { return !isTzifFile(file); });
    std::sort(files.begin(), files.end());
    return files;
}

void report(const char* what, const Tally& tally) {
    std::printf("%s: %lld files, %lld moments compared, %lld mismatches\n", what,
                static_cast<long long>(tally.files), static_cast<long long>(tally.moments),
                static_cast<long long>(tally.mismatches));
    for (const std::string& line : tally.firstMismatches) std::printf("  %s\n", line.c_str());
}

TEST(ZoneAgainstCLibrary, EveryZoneFileOfTheSystemFrom1900To2200) {
    const testing::Path zoneinfo = "/usr/share/zoneinfo";
    std::vector<testing::Path> files = tzifFilesUnder(zoneinfo);
    ASSERT_FALSE(files.empty()) << "no TZif files under " << zoneinfo.string() << " (scripts/build.sh installs tzdata)";
#ifndef __GLIBC__
    // musl's localtime gives UTC for the leap-second zones (right/): no
    // reference for them here; glibc's run compares them.
    const std::size_t all = files.size();
    std::erase_if(files, [](const testing::Path& file) { return file.string().starts_with("/usr/share/zoneinfo/right/"); });
    std::printf("not compared: the %zu leap-second files under right/, which musl reads as UTC\n", all - files.size());
#endif
    Tally tally;
    std::vector<testing::Path> unread;
    for (const testing::Path& file : files) {
        if (!compareFile(file, tally)) unread.push_back(file);
    }
    report("tzdata", tally);
    EXPECT_TRUE(unread.empty()) << unread.size() << " files not read, the first " << unread.front().string();
    EXPECT_EQ(tally.mismatches, 0);
}

std::optional<testing::Path> findZic() {
    for (const char* candidate : {"/usr/sbin/zic", "/sbin/zic", "/usr/bin/zic"}) {
        if (::access(candidate, X_OK) == 0) return testing::Path(candidate);
    }
    return std::nullopt;
}

TEST(ZoneAgainstCLibrary, SlimFilesMadeByZic) {
    const std::optional<testing::Path> zic = findZic();
    ASSERT_TRUE(zic) << "no zic (Debian's libc-bin has it)";
    const TemporaryDirectory out;
    ASSERT_FALSE(out.path().empty());
    std::string command;
    for (const std::string& part : {zic->string(), std::string("-b"), std::string("slim"), std::string("-d"),
                                    out.path().string(), std::string(LINEWATCH_SLIM_ZONE_SOURCE)}) {
        command.append(" '").append(part).append("'");
    }
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const std::vector<testing::Path> files = tzifFilesUnder(out.path());
    ASSERT_EQ(files.size(), 9u) << "one file per zone of " << LINEWATCH_SLIM_ZONE_SOURCE;
    Tally tally;
    for (const testing::Path& file : files) EXPECT_TRUE(compareFile(file, tally)) << file.string();
    report("slim", tally);
    EXPECT_EQ(tally.mismatches, 0);

    // Slim indeed: Berlin's table ends in 1996, and today's offsets come
    // from the footer.
    const std::optional<HeapArray<std::uint8_t>> bytes = readZoneFile((out.path() / "Slim/Berlin").c_str());
    ASSERT_TRUE(bytes);
    const std::optional<Zone> berlin = parseTzif(bytes->span());
    ASSERT_TRUE(berlin && berlin->footer());
    EXPECT_EQ(yearOf(berlin->transitions().back().time), 1996);
    EXPECT_EQ(berlin->offsetAt(1765800000), 3600) << "2025-12-15T12:00:00Z";
    EXPECT_EQ(berlin->offsetAt(1782900000), 7200) << "2026-07-01T10:00:00Z";
}

}  // namespace
}  // namespace linewatch
