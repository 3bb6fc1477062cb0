#include "tzif.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tzif_builder.hpp"

namespace linewatch {
namespace {

using testing::TzifFile;
using testing::TzifTransition;
using testing::TzifType;
using testing::tzifBytes;

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

// The bytes are gone when this returns, so the tests use each zone after its input has been freed.
std::optional<Zone> parse(const TzifFile& file) {
    const std::vector<std::uint8_t> bytes = tzifBytes(file);
    return parseTzif(bytes);
}

// A zone shaped like Europe/Berlin: local mean time, then standard and
// summer time taking turns. Type 0 is not used by any transition.
TzifFile berlinLike(char version) {
    // Type 0 is local mean time (3208 s), 1 summer time (7200 s), 2 standard time (3600 s). The
    // third number of each is where its name starts in the abbreviations.
    TzifFile file = TzifFile::of(version,
                                 {{3208, 0, 0}, {7200, 1, 4}, {3600, 0, 9}},
                                 {{-2422054408, 2}, {-1693706400, 1}, {-1680483600, 2}});
    // The length is given because the text holds NULs, at which a plain C string would end: 4 + 5
    // + 4 = 13 bytes, with names starting at 0, 4 and 9.
    file.block32.abbreviations = file.block64.abbreviations = std::string("LMT\0CEST\0CET\0", 13);
    // Version 1 cannot hold the first time: zic leaves it out there.
    file.block32.transitions.erase(file.block32.transitions.begin());
    return file;
}

TEST(Tzif, UtcIsZeroAtEveryMoment) {
    const Zone utc = Zone::utc();
    for (std::int64_t moment : {int64Min, std::int64_t{-1}, std::int64_t{0}, int64Max}) {
        EXPECT_EQ(utc.offsetAt(moment), 0);
    }
    EXPECT_TRUE(utc.transitions().empty());
}

TEST(Tzif, OffsetIsThatOfTheLatestTransitionAtOrBeforeTheMoment) {
    const std::optional<Zone> zone = parse(berlinLike('2'));
    ASSERT_TRUE(zone);
    // Each transition is tried one second before and exactly at its time: -1693706401 still has
    // 3600, -1693706400 already has 7200.
    struct {
        std::int64_t moment;
        std::int32_t offset;
    } const cases[] = {
        {int64Min, 3208},            // before the first transition: type 0 is unused
        {-2422054409, 3208},
        {-2422054408, 3600},         // exactly on a transition
        {-1693706401, 3600},
        {-1693706400, 7200},
        {-1680483601, 7200},
        {-1680483600, 3600},
        {int64Max, 3600},            // the last type stays in force
    };
    for (const auto& c : cases) EXPECT_EQ(zone->offsetAt(c.moment), c.offset) << c.moment;
}

TEST(Tzif, ReadsEachVersionFromItsOwnBlock) {
    // The two blocks disagree, so the offsets show which one was read.
    TzifFile file = TzifFile::of('2', {{3600, 0, 0}}, {});
    file.block32.types = {{-3600, 0, 0}};
    for (char version : {'2', '3'}) {
        file.version = version;
        const std::optional<Zone> zone = parse(file);
        ASSERT_TRUE(zone) << version;
        EXPECT_EQ(zone->offsetAt(0), 3600) << version;
    }
    // Now the builder writes block32 alone, so its -3600 is the sole offset that can come back.
    file.version = '\0';
    const std::optional<Zone> zone = parse(file);
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->offsetAt(0), -3600);
}

TEST(Tzif, ReadsFullWidthTimesAndSkipsLeapSecondsAndAbbreviations) {
    TzifFile file = berlinLike('2');
    // A leap second record takes 8 bytes in the legacy block and 12 in the 64-bit one. A wrong
    // record size in the first would miss the second header.
    file.block32.leapCount = 3;
    file.block64.leapCount = 2;
    // Neither 2^59 nor 2^40 fits in 32 bits, so a time cut to half its width would show. The new
    // ends keep the list in ascending order.
    file.block64.transitions.insert(file.block64.transitions.begin(), {-(std::int64_t{1} << 59), 0});
    file.block64.transitions.push_back({std::int64_t{1} << 40, 1});
    const std::optional<Zone> zone = parse(file);
    ASSERT_TRUE(zone);
    ASSERT_EQ(zone->transitions().size(), 5u);
    EXPECT_EQ(zone->transitions().front(), (Transition{-(std::int64_t{1} << 59), 0}));
    EXPECT_EQ(zone->transitions().back(), (Transition{std::int64_t{1} << 40, 1}));
    EXPECT_EQ(zone->types()[1], (LocalTimeType{7200, true}));
    // Up to the second before the added transition, the one at -1680483600 (type 2, 3600 s) is
    // still in force.
    EXPECT_EQ(zone->offsetAt((std::int64_t{1} << 40) - 1), 3600);
    EXPECT_EQ(zone->offsetAt(std::int64_t{1} << 40), 7200);
}

TEST(Tzif, VersionOneReadsSignedThirtyTwoBitTimes) {
    // These are the two ends of the signed 32-bit range. Read without a sign, the first would
    // become 2147483648 and come after the second.
    TzifFile file = TzifFile::of('\0', {{0, 0, 0}, {3600, 0, 0}}, {{-2147483648, 1}, {2147483647, 0}});
    const std::optional<Zone> zone = parse(file);
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->transitions().front().time, -2147483648);
    EXPECT_EQ(zone->transitions().back().time, 2147483647);
    // Trailing bytes after the only block of version 1 are not looked at.
    std::vector<std::uint8_t> bytes = tzifBytes(file);
    bytes.insert(bytes.end(), {'\n', 'x', 'y'});
    EXPECT_TRUE(parseTzif(bytes));
}

// 2040-07-01 and 2040-12-15, 12:00 UTC: long after berlinLike's last
// transition (1916), in summer and in winter.
constexpr std::int64_t summer2040 = 2224756800;
constexpr std::int64_t winter2040 = 2239185600;
// POSIX counts offsets westward, so CET-1 is one hour east of UTC (3600 s), and CEST is by default
// an hour more (7200 s). Summer time runs from the last Sunday of March, 02:00, to the last Sunday
// of October, 03:00.
const std::string centralFooter = "\nCET-1CEST,M3.5.0,M10.5.0/3\n";

TEST(Tzif, FollowsTheFooterAfterTheLastTransition) {
    for (char version : {'2', '3'}) {
        SCOPED_TRACE(version);
        TzifFile file = berlinLike(version);
        file.footer = centralFooter;
        const std::optional<Zone> zone = parse(file);
        ASSERT_TRUE(zone && zone->footer());
        // Before and within the table nothing changes.
        EXPECT_EQ(zone->offsetAt(-2422054409), 3208);
        EXPECT_EQ(zone->offsetAt(-1693706400), 7200);
        EXPECT_EQ(zone->offsetAt(-1680483600), 3600);
        // After it the footer: summer time the table never lists.
        EXPECT_EQ(zone->offsetAt(summer2040), 7200);
        EXPECT_EQ(zone->offsetAt(winter2040), 3600);
        // Adding even one hour to this moment would overflow 64 bits, so the rule is also tried at
        // the edge of the arithmetic.
        EXPECT_EQ(zone->offsetAt(int64Max), 3600);
    }
}

TEST(Tzif, TheTableDecidesItsLastTransitionAndTheFooterWhatFollows) {
    // A footer that disagrees with the last type shows which one decides.
    TzifFile file = berlinLike('2');
    // XST-5 is 5 * 3600 = 18000 s east, an offset that none of the types has.
    file.footer = "\nXST-5\n";
    const std::optional<Zone> zone = parse(file);
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->offsetAt(-1680483600), 3600);
    // One second after the last transition the footer already decides.
    EXPECT_EQ(zone->offsetAt(-1680483599), 18000);
}

TEST(Tzif, FollowsTheFooterAtEveryMomentWithoutTransitions) {
    TzifFile file = TzifFile::of('2', {{3600, 0, 0}}, {});
    file.footer = centralFooter;
    const std::optional<Zone> zone = parse(file);
    ASSERT_TRUE(zone);
    // The zone's one type is 3600, so 7200 can come from the footer alone.
    EXPECT_EQ(zone->offsetAt(summer2040), 7200);
    EXPECT_EQ(zone->offsetAt(winter2040), 3600);
    EXPECT_EQ(zone->offsetAt(int64Min), 3600);
}

// The moments at which a zone may change its offset: its transitions and,
// for its footer, the two changes of each year from 1890 to 2110.
std::vector<std::int64_t> changeInstants(const Zone& zone) {
    std::vector<std::int64_t> instants;
    for (const Transition& transition : zone.transitions()) instants.push_back(transition.time);
    if (zone.footer() && zone.footer()->hasSummerTime) {
        for (std::int32_t year = 1890; year <= 2110; ++year) {
            const YearChanges changes = zone.footer()->changesIn(year);
            instants.push_back(changes.start);
            instants.push_back(changes.end);
        }
    }
    return instants;
}

// A span that a zone gives for a moment holds that moment and no moment of
// another offset: its ends have its offset, and so does every change
// instant inside it, and the moment before each.
void expectSpansKeepTheirOffset(const Zone& zone, const std::vector<std::int64_t>& moments) {
    const std::vector<std::int64_t> instants = changeInstants(zone);
    for (const std::int64_t moment : moments) {
        const OffsetSpan span = zone.offsetSpanAt(moment);
        ASSERT_TRUE(span.holds(moment)) << moment << ": " << span.first << " to " << span.last;
        ASSERT_EQ(span.offset, zone.offsetAt(moment)) << moment;
        EXPECT_EQ(zone.offsetAt(span.first), span.offset) << moment << " from " << span.first;
        EXPECT_EQ(zone.offsetAt(span.last), span.offset) << moment << " to " << span.last;
        for (const std::int64_t instant : instants) {
            if (instant <= span.first || instant > span.last) continue;
            EXPECT_EQ(zone.offsetAt(instant), span.offset) << moment << ": a change at " << instant;
            EXPECT_EQ(zone.offsetAt(instant - 1), span.offset) << moment << ": a change at " << instant;
        }
    }
}

// Spans of a table, of a footer after it (summer time in either half of
// the year, or all year) and of a footer alone, at moments next to every
// change and at the ends of the range.
TEST(Tzif, SpansKeepTheirOffset) {
    const struct {
        const char* what;
        TzifFile file;
        std::string footer;
    } cases[] = {
        {"a table alone", berlinLike('2'), "\n\n"},
        {"a table, then Central European time", berlinLike('2'), centralFooter},
        {"a table, then a rule without summer time", berlinLike('2'), "\nXST-5\n"},
        {"southern summer time alone", TzifFile::of('2', {{36000, 0, 0}}, {}), "\nAEST-10AEDT,M10.1.0,M4.1.0/3\n"},
        {"summer time all year", TzifFile::of('2', {{-18000, 0, 0}}, {}), "\nEST5EDT,0/0,J365/25\n"},
        {"one type, no footer", TzifFile::of('2', {{3600, 0, 0}}, {}), "\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TzifFile file = c.file;
        file.footer = c.footer;
        const std::optional<Zone> zone = parse(file);
        ASSERT_TRUE(zone);
        std::vector<std::int64_t> moments = {int64Min, int64Min + 1, int64Max - 1, int64Max, 0, summer2040, winter2040};
        for (const std::int64_t instant : changeInstants(*zone)) {
            for (const std::int64_t near : {instant - 1, instant, instant + 1}) moments.push_back(near);
        }
        expectSpansKeepTheirOffset(*zone, moments);
    }
}

// A span kept from one answer serves the next moments it holds, and a
// moment outside it brings a new one: moment after moment across years and
// changes, forward and back, the answers are the zone's own.
TEST(Tzif, KeptSpanAnswersAsTheZone) {
    TzifFile file = berlinLike('2');
    file.footer = centralFooter;
    const std::optional<Zone> zone = parse(file);
    ASSERT_TRUE(zone);
    OffsetSpan kept;
    for (const std::int64_t step : {3600, -3600}) {
        const std::int64_t first = step > 0 ? summer2040 - 400 * 86400 : summer2040 + 400 * 86400;
        for (std::int64_t moment = first; moment != first + 800 * 24 * step; moment += step) {
            ASSERT_EQ(zone->offsetAt(moment, kept), zone->offsetAt(moment)) << moment;
        }
    }
    for (const std::int64_t moment : {int64Max, std::int64_t{-1680483600}, std::int64_t{-1680483599}, int64Min, summer2040}) {
        ASSERT_EQ(zone->offsetAt(moment, kept), zone->offsetAt(moment)) << moment;
    }
}

TEST(Tzif, VersionOneHasNoFooter) {
    // Rule text after the only block of version 1 is not read.
    std::vector<std::uint8_t> bytes = tzifBytes(berlinLike('\0'));
    // The builder writes no footer for version 1, so the rule is appended by hand.
    bytes.insert(bytes.end(), centralFooter.begin(), centralFooter.end());
    const std::optional<Zone> zone = parseTzif(bytes);
    ASSERT_TRUE(zone);
    EXPECT_FALSE(zone->footer());
    // Were the rule followed, this summer moment would give 7200.
    EXPECT_EQ(zone->offsetAt(summer2040), 3600);
}

TEST(Tzif, FootersThatAreNoRuleLeaveTheLastTypeInForce) {
    // "<", ">", "-" and "5" add four bytes to the name, so the rule comes to the limit plus one.
    const std::string longName(maxPosixTzRuleLength - 3, 'A');  // "<...>-5" one byte too long
    const struct {
        const char* what;
        std::string footer;
    } cases[] = {
        {"no footer at all", ""},
        {"empty", "\n\n"},
        {"no closing newline", "\nCET-1CEST,M3.5.0,M10.5.0/3"},
        {"no opening newline", "CET-1CEST,M3.5.0,M10.5.0/3\n"},
        {"summer time without a rule", "\nCET-1CEST\n"},
        {"a change time out of range", "\nCET-1CEST,M3.5.0/168,M10.5.0\n"},
        {"a NUL in the rule", std::string("\nXST-5\0\n", 8)},
        {"a rule too long", "\n<" + longName + ">-5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Version 3 allows change times of up to 167 hours either way, so /168 in the table above
        // is the first value out of range even here.
        TzifFile file = berlinLike('3');
        file.footer = c.footer;
        const std::optional<Zone> zone = parse(file);
        // A footer that cannot be used is dropped; it does not cost the file its types and
        // transitions.
        ASSERT_TRUE(zone);
        EXPECT_FALSE(zone->footer());
        EXPECT_EQ(zone->offsetAt(summer2040), 3600);
    }
    // The longest rule taken, and bytes after the footer not looked at.
    TzifFile file = berlinLike('3');
    // One letter fewer brings the rule to exactly maxPosixTzRuleLength bytes, and "rest" stands
    // after the closing newline.
    file.footer = "\n<" + longName.substr(1) + ">-5\nrest";
    const std::optional<Zone> zone = parse(file);
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->offsetAt(summer2040), 18000);
}

// A zone's types and transitions, with the index of the type expected to hold before the first
// transition.
struct FirstTypeCase {
    const char* name;
    std::vector<TzifType> types;
    std::vector<TzifTransition> transitions;
    std::size_t expectedType;
};

TEST(Tzif, ChoosesTheTypeBeforeTheFirstTransition) {
    // An unused type 0 is taken at once, so the later cases add a transition {100, 0} to put it in
    // use. In the third case the first transition goes to summer type 2; the search downward meets
    // standard type 1 first, so 1 is expected and not 0.
    const FirstTypeCase cases[] = {
        {"no transitions, summer type 0", {{7200, 1, 0}, {3600, 0, 0}}, {}, 0},
        {"type 0 unused, even when summer", {{7200, 1, 0}, {3600, 0, 0}}, {{0, 1}}, 0},
        {"first goes to summer: nearest lower standard type",
         {{100, 0, 0}, {3600, 0, 0}, {7200, 1, 0}}, {{0, 2}, {100, 0}}, 1},
        {"first goes to standard: first standard type",
         {{7200, 1, 0}, {3600, 0, 0}, {100, 0, 0}}, {{0, 2}, {100, 0}}, 1},
        {"first goes to standard: type 0 when it is the first standard type",
         {{3600, 0, 0}, {7200, 1, 0}, {100, 0, 0}}, {{0, 2}, {100, 0}}, 0},
        {"first goes to summer, no lower standard: first standard type",
         {{7200, 1, 0}, {10800, 1, 0}, {3600, 0, 0}}, {{0, 1}, {100, 0}}, 2},
        {"no standard type at all", {{7200, 1, 0}, {10800, 1, 0}}, {{0, 1}, {100, 0}}, 0},
    };
    for (const FirstTypeCase& c : cases) {
        const std::optional<Zone> zone = parse(TzifFile::of('2', c.types, c.transitions));
        ASSERT_TRUE(zone) << c.name;
        EXPECT_EQ(zone->typeBeforeFirstTransition(), c.expectedType) << c.name;
        // Without transitions there is no first time to step back from, and any moment will do.
        const std::int64_t beforeAll = c.transitions.empty() ? 0 : c.transitions.front().time - 1;
        EXPECT_EQ(zone->offsetAt(beforeAll), c.types[c.expectedType].offset) << c.name;
        EXPECT_EQ(zone->offsetAt(int64Min), c.types[c.expectedType].offset) << c.name;
    }
}

TEST(Tzif, CreateRefusesZonesThatBreakTheInvariants) {
    using Types = std::vector<LocalTimeType>;
    using Transitions = std::vector<Transition>;
    // A zone without types would have no offset to answer with.
    EXPECT_FALSE(Zone::create({}, {}));
    EXPECT_FALSE(Zone::create(Types(257), {}));
    // With a single type, index 1 is already out of range.
    EXPECT_FALSE(Zone::create(Types{{0, false}}, Transitions{{0, 1}}));
    // Times must strictly increase: equal ones are refused like descending ones.
    EXPECT_FALSE(Zone::create(Types{{0, false}}, Transitions{{5, 0}, {5, 0}}));
    EXPECT_FALSE(Zone::create(Types{{0, false}}, Transitions{{5, 0}, {4, 0}}));
    // Both limits at once: 256 types, the last of them named by index 255, the highest a one-byte
    // index can hold.
    EXPECT_TRUE(Zone::create(Types(256), Transitions{{5, 255}}));
}

// A file with one defect, and the name a failure is reported under.
struct BrokenCase {
    const char* name;
    TzifFile file;
};

std::vector<BrokenCase> brokenFiles() {
    std::vector<BrokenCase> cases;
    const auto add = [&](const char* name, auto change) {
        TzifFile file = berlinLike('2');
        change(file);
        cases.push_back({name, std::move(file)});
    };
    add("version 4", [](TzifFile& f) { f.version = '4'; });
    add("version 1 as a digit", [](TzifFile& f) { f.version = '1'; });
    add("second header of another version", [](TzifFile& f) { f.secondVersion = '3'; });
    add("second header without magic", [](TzifFile& f) { f.secondMagic = "TZiF"; });
    add("no types", [](TzifFile& f) {
        f.block64.types.clear();
        f.block64.transitions.clear();
    });
    add("257 types", [](TzifFile& f) { f.block64.types.resize(257); });
    add("isstd count neither 0 nor typecnt", [](TzifFile& f) { f.block64.isstdcnt = 1; });
    add("isut count neither 0 nor typecnt", [](TzifFile& f) { f.block64.isutcnt = 4; });
    add("transition to a missing type", [](TzifFile& f) { f.block64.transitions[1].type = 3; });
    add("abbreviation index past the characters",
        [](TzifFile& f) { f.block64.types[2].abbreviationIndex = 13; });
    add("no abbreviation characters", [](TzifFile& f) {
        f.block64.abbreviations.clear();
        for (TzifType& t : f.block64.types) t.abbreviationIndex = 0;
    });
    add("two transitions at one time",
        [](TzifFile& f) { f.block64.transitions[2].time = f.block64.transitions[1].time; });
    add("transitions out of order", [](TzifFile& f) {
        std::swap(f.block64.transitions[0].time, f.block64.transitions[1].time);
    });
    add("version 1: two transitions at one time", [](TzifFile& f) {
        f.version = '\0';
        f.block32.transitions[1].time = f.block32.transitions[0].time;
    });
    add("version 1: transitions out of order", [](TzifFile& f) {
        f.version = '\0';
        std::swap(f.block32.transitions[0].time, f.block32.transitions[1].time);
    });
    add("summer flag of 2", [](TzifFile& f) { f.block64.types[1].isDst = 2; });
    add("offset of -2^31", [](TzifFile& f) { f.block64.types[0].offset = -2147483647 - 1; });
    add("more transitions counted than present", [](TzifFile& f) { f.block64.timecnt = 4; });
    add("more types counted than present", [](TzifFile& f) { f.block64.typecnt = 4; });
    add("more leap seconds counted than present", [](TzifFile& f) { f.block64.leapcnt = 1; });
    add("huge transition count", [](TzifFile& f) { f.block64.timecnt = 0xFFFFFFFF; });
    add("huge character count", [](TzifFile& f) { f.block64.charcnt = 0xFFFFFFFF; });
    add("huge legacy block", [](TzifFile& f) { f.block32.timecnt = 0xFFFFFFFF; });
    add("legacy block longer than counted", [](TzifFile& f) { f.block32.charcnt = 0; });
    add("all counts huge", [](TzifFile& f) {
        f.block64.isutcnt = f.block64.isstdcnt = f.block64.leapcnt = f.block64.timecnt =
            f.block64.charcnt = 0xFFFFFFFF;
        f.block64.typecnt = 256;
    });
    return cases;
}

TEST(Tzif, RefusesMalformedFiles) {
    ASSERT_TRUE(parse(berlinLike('2')));  // the files below differ from it in one point
    for (const BrokenCase& c : brokenFiles()) {
        EXPECT_FALSE(parse(c.file)) << c.name;
    }
}

TEST(Tzif, RefusesEveryTruncationBeforeTheFooter) {
    for (char version : {'\0', '2'}) {
        TzifFile file = berlinLike(version);
        // A file cut inside its footer would still be readable, so the bytes must end with the
        // last block.
        file.footer.clear();
        const std::vector<std::uint8_t> bytes = tzifBytes(file);
        ASSERT_TRUE(parseTzif(bytes));
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            EXPECT_FALSE(parseTzif(std::span(bytes).first(length))) << "length " << length;
        }
    }
}

// Every byte of a valid file replaced by a few telling values. Whatever
// the parser decides, it must not crash or read outside the input (the
// address sanitizer sees the latter), and:
// - a byte of the legacy block's data, which versions 2 and 3 skip,
//   changes nothing;
// - a byte of the footer never makes the file unreadable, nor changes its
//   types and transitions;
// - a zone it accepts answers only offsets that its types or its footer
//   state.
TEST(Tzif, CorruptedBytesChangeOnlyWhatTheyMay) {
    TzifFile file = berlinLike('2');
    file.footer = centralFooter;
    const std::vector<std::uint8_t> original = tzifBytes(file);
    const std::optional<Zone> intact = parseTzif(original);
    ASSERT_TRUE(intact && intact->footer());

    // The legacy data lies between the first two headers, the footer after
    // the 64-bit block.
    constexpr std::size_t headerSize = 44;
    // As version 1 the file ends after its first block, so its size is the offset of the second
    // header: 44 + 47 = 91.
    TzifFile legacyOnly = file;
    legacyOnly.version = '\0';
    const std::size_t legacyEnd = tzifBytes(legacyOnly).size();
    TzifFile withoutFooter = file;
    withoutFooter.footer.clear();
    const std::size_t footerStart = tzifBytes(withoutFooter).size();
    // Were the regions empty or out of order, the branches below would check the wrong bytes or
    // none.
    ASSERT_LT(headerSize, legacyEnd);
    ASSERT_LT(legacyEnd, footerStart);

    // 0x7F and 0x80 lie on either side of the sign bit and 0x00 and 0xFF are the extremes; the
    // newline, comma and digit are characters that a footer rule is made of.
    constexpr std::uint8_t telling[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, '\n', ',', '9'};
    for (std::size_t i = 0; i < original.size(); ++i) {
        for (std::uint8_t value : telling) {
            std::vector<std::uint8_t> bytes = original;
            bytes[i] = value;
            const std::optional<Zone> zone = parseTzif(bytes);
            const std::string where = "byte " + std::to_string(i) + " set to " + std::to_string(value);
            // Bytes of the two headers and of the 64-bit block fall in neither branch: changing
            // them may make the file unreadable, which is a valid outcome.
            if (i >= headerSize && i < legacyEnd) {
                ASSERT_TRUE(zone) << where;
                EXPECT_TRUE(std::ranges::equal(zone->types(), intact->types())) << where;
                EXPECT_TRUE(std::ranges::equal(zone->transitions(), intact->transitions())) << where;
                EXPECT_EQ(zone->footer(), intact->footer()) << where;
            } else if (i >= footerStart) {
                // The footer itself is not compared here, since the changed byte may alter the
                // rule or make it unusable.
                ASSERT_TRUE(zone) << where;
                EXPECT_TRUE(std::ranges::equal(zone->types(), intact->types())) << where;
                EXPECT_TRUE(std::ranges::equal(zone->transitions(), intact->transitions())) << where;
            }
            if (!zone) continue;

            std::vector<std::int32_t> stated;
            for (const LocalTimeType& type : zone->types()) stated.push_back(type.offset);
            // A changed footer can state offsets that no type has, so they count as stated too;
            // the summer offset does so just where the rule has summer time.
            if (zone->footer()) {
                stated.push_back(zone->footer()->standardOffset);
                if (zone->footer()->hasSummerTime) stated.push_back(zone->footer()->summerOffset);
            }
            std::vector<std::int64_t> moments = {int64Min, -1, 0, summer2040, int64Max};
            for (const Transition& transition : zone->transitions()) {
                for (std::int64_t delta : {-1, 0, 1}) {
                    // Stepping past either end of the range would be signed overflow, which is
                    // undefined.
                    if ((delta < 0 && transition.time == int64Min) || (delta > 0 && transition.time == int64Max)) continue;
                    moments.push_back(transition.time + delta);
                }
            }
            for (std::int64_t moment : moments) {
                EXPECT_NE(std::find(stated.begin(), stated.end(), zone->offsetAt(moment)), stated.end())
                    << where << ", moment " << moment;
            }
        }
    }
}

}  // namespace
}  // namespace linewatch
