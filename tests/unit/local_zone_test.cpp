#include "local_zone.hpp"

#include <climits>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "seccomp_filter.hpp"
#include "temporary_directory.hpp"
#include "test_thread.hpp"
#include "tzif_builder.hpp"
#include "unique_fd.hpp"

namespace linewatch {
namespace {

using testing::TzifFile;
using testing::tzifBytes;

std::vector<std::uint8_t> zoneBytes(std::int32_t offset, char version = '2') {
    return tzifBytes(TzifFile::of(version, {{offset, 0, 0}}, {}));
}

// A valid zone file stretched to the given size by bytes after its footer,
// which the parser does not look at.
std::vector<std::uint8_t> paddedZoneBytes(std::int32_t offset, std::size_t size) {
    std::vector<std::uint8_t> bytes = zoneBytes(offset);
    bytes.resize(size, '\n');
    return bytes;
}

void writeFile(const testing::Path& path, const std::vector<std::uint8_t>& bytes) {
    testing::makeDirectories(path.parent_path());
    ASSERT_TRUE(testing::writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        << path.string();
}

// Three zone directories, written with a trailing "/" like the system's,
// and a localtime path, all under one temporary directory.
class LoadZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.path().empty());
        for (const char* name : {"zoneinfo", "lib-zoneinfo", "locale-TZ"}) {
            testing::makeDirectory(root_.path() / name);
            directoryTexts_.push_back((root_.path() / name).string() + "/");
        }
        directories_.assign(directoryTexts_.begin(), directoryTexts_.end());
    }

    testing::Path directory(std::size_t index) const { return root_.path() / directoryNames[index]; }
    testing::Path localtime() const { return root_.path() / "localtime"; }

    std::int32_t offsetFor(const char* tz) const {
        const Zone zone = loadZone(tz, directories_, localtime().c_str());
        return zone.offsetAt(1583062496);
    }

    static constexpr const char* directoryNames[] = {"zoneinfo", "lib-zoneinfo", "locale-TZ"};
    TemporaryDirectory root_;
    std::vector<std::string> directoryTexts_;
    std::vector<std::string_view> directories_;
};

TEST_F(LoadZoneTest, UnsetTzReadsLocaltimeAndFallsBackToUtc) {
    EXPECT_EQ(offsetFor(nullptr), 0) << "no localtime file";

    writeFile(localtime(), zoneBytes(3600, '4'));
    EXPECT_EQ(offsetFor(nullptr), 0) << "unreadable localtime file";

    writeFile(localtime(), zoneBytes(3600));
    EXPECT_EQ(offsetFor(nullptr), 3600);

    // The zone directories play no part without TZ.
    writeFile(directory(0) / "localtime", zoneBytes(7200));
    ::unlink(localtime().c_str());
    EXPECT_EQ(offsetFor(nullptr), 0);
}

// A file that fits the room the caller keeps for it is read there and
// parsed where it lies; one that does not gets memory of its own and
// leaves the room as it was. Both zones answer alike, the first also once
// the file is gone, and a file in a second directory after an unreadable
// one in the first still lands in the room.
TEST_F(LoadZoneTest, AFileThatFitsTheRoomIsReadThere) {
    const std::vector<std::uint8_t> bytes = zoneBytes(3600);
    writeFile(localtime(), bytes);
    std::vector<std::uint8_t> room(bytes.size(), 0xEE);  // the file and not the byte more

    const Zone ownMemory = loadZone(nullptr, directories_, localtime().c_str(), room);
    EXPECT_EQ(ownMemory.offsetAt(1583062496), 3600);
    EXPECT_TRUE(std::ranges::all_of(room, [](std::uint8_t b) { return b == 0xEE; })) << "a room too small was written";

    room.resize(bytes.size() + 1);
    const Zone inRoom = loadZone(nullptr, directories_, localtime().c_str(), room);
    ::unlink(localtime().c_str());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), room.begin())) << "the file was not read into the room";
    EXPECT_EQ(inRoom.offsetAt(1583062496), 3600);

    writeFile(directory(0) / "Zone", zoneBytes(7200, '4'));
    writeFile(directory(1) / "Zone", zoneBytes(-3600));
    std::fill(room.begin(), room.end(), 0);
    const Zone second = loadZone("Zone", directories_, localtime().c_str(), room);
    EXPECT_EQ(second.offsetAt(1583062496), -3600);
    EXPECT_EQ(room[0], 'T');
}

TEST_F(LoadZoneTest, EmptyAndUtcReadNoFile) {
    // Files that would be found if these values were looked up.
    writeFile(localtime(), zoneBytes(3600));
    for (std::size_t i = 0; i < 3; ++i) writeFile(directory(i) / "UTC", zoneBytes(7200));

    EXPECT_EQ(offsetFor(""), 0);
    EXPECT_EQ(offsetFor("UTC"), 0);
    EXPECT_TRUE(loadZone("UTC", directories_, localtime().c_str()).transitions().empty());
    // Only the exact text means UTC; anything else is a file name.
    writeFile(directory(0) / "utc", zoneBytes(-3600));
    EXPECT_EQ(offsetFor("utc"), -3600);
}

// Nothing is looked up for them, not even a file's status: on a dead
// network mount, a stat alone would hold the first report.
TEST(LoadZone, EmptyAndUtcTouchNoFileAtAll) {
    constexpr int cannotFilter = 77;
    for (const char* tz : {"", "UTC"}) {
        const testing::ChildEnd end = testing::runInChild([tz] {
            if (!testing::forbidSystemCalls({
#ifdef SYS_open
                    SYS_open,
#endif
#ifdef SYS_stat
                    SYS_stat, SYS_lstat,
#endif
#ifdef SYS_stat64
                    SYS_stat64, SYS_lstat64,
#endif
#ifdef SYS_newfstatat
                    SYS_newfstatat,
#endif
#ifdef SYS_fstatat64
                    SYS_fstatat64,
#endif
#ifdef SYS_access
                    SYS_access,
#endif
#ifdef SYS_readlink
                    SYS_readlink,
#endif
#ifdef SYS_faccessat2
                    SYS_faccessat2,
#endif
                    SYS_openat, SYS_statx, SYS_faccessat, SYS_readlinkat, SYS_statfs, SYS_chdir})) {
                return cannotFilter;
            }
            const Zone zone = loadZone(tz, defaultZoneDirectories, defaultLocaltimePath);
            return zone.transitions().empty() && zone.offsetAt(0) == 0 ? 0 : 1;
        });
        if (end.exitedWith(cannotFilter)) GTEST_SKIP() << "no seccomp filters here";
        EXPECT_TRUE(end.exitedWith(0)) << "TZ=\"" << tz << "\": status " << end.status;
    }
}

struct PlacedFile {
    std::size_t directory;
    std::string name;                 // relative to the directory
    std::vector<std::uint8_t> bytes;  // empty: a directory of that name
};

struct SearchCase {
    const char* what;
    const char* tz;
    std::vector<PlacedFile> files;
    std::int32_t expectedOffset;
};

TEST_F(LoadZoneTest, SearchesTheDirectoriesInOrder) {
    const std::vector<std::uint8_t> version4 = zoneBytes(600, '4');
    // A file that "../outside/Zone" reaches from the first directory.
    const std::string outsideZone = (root_.path() / "outside" / "Zone").string();
    ASSERT_TRUE(testing::Path(outsideZone).is_absolute());
    const SearchCase cases[] = {
        {"nowhere", "Europe/Test", {}, 0},
        {"only in the second", "Europe/Test", {{1, "Europe/Test", zoneBytes(7200)}}, 7200},
        {"only in the third", "Europe/Test", {{2, "Europe/Test", zoneBytes(-7200)}}, -7200},
        {"the first wins",
         "Europe/Test",
         {{0, "Europe/Test", zoneBytes(3600)}, {1, "Europe/Test", zoneBytes(7200)}},
         3600},
        {"version 4 is skipped",
         "Europe/Test",
         {{0, "Europe/Test", version4}, {2, "Europe/Test", zoneBytes(-7200)}},
         -7200},
        {"version 4 everywhere", "Europe/Test", {{0, "Europe/Test", version4}, {1, "Europe/Test", version4}}, 0},
        {"malformed is skipped",
         "Europe/Test",
         {{0, "Europe/Test", {'T', 'Z', 'i', 'f'}}, {1, "Europe/Test", zoneBytes(7200)}},
         7200},
        {"a directory is skipped",
         "Europe",
         {{0, "Europe", {}}, {1, "Europe", zoneBytes(7200)}},
         7200},
        {"oversized is skipped",
         "Big",
         {{0, "Big", paddedZoneBytes(3600, maxZoneFileSize + 1)}, {1, "Big", zoneBytes(7200)}},
         7200},
        {"exactly the largest size is read", "Big", {{0, "Big", paddedZoneBytes(3600, maxZoneFileSize)}}, 3600},
        {"leading colon is kept", ":Zone", {{0, "Zone", zoneBytes(3600)}}, 0},
        {"leading colon names a file", ":Zone", {{0, "Zone", zoneBytes(3600)}, {1, ":Zone", zoneBytes(7200)}}, 7200},
        {"absolute path goes after the directory", "/sub/Zone", {{1, "sub/Zone", zoneBytes(7200)}}, 7200},
        {"absolute path is not opened as it is", outsideZone.c_str(), {{0, "../outside/Zone", zoneBytes(3600)}}, 0},
        {"dot-dot goes after the directory", "../outside/Zone", {{0, "../outside/Zone", zoneBytes(7200)}}, 7200},
        {"rule string is no zone", "CET-1CEST,M3.5.0,M10.5.0/3", {}, 0},
        {"rule string with names in brackets", "<+03>-3", {}, 0},
        {"rule string names a file", "EST+5", {{2, "EST+5", zoneBytes(-18000)}}, -18000},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t i = 0; i < 3; ++i) testing::removeTree(directory(i));
        testing::removeTree(root_.path() / "outside");
        for (std::size_t i = 0; i < 3; ++i) testing::makeDirectory(directory(i));
        for (const PlacedFile& file : c.files) {
            const testing::Path path = directory(file.directory) / file.name;
            if (file.bytes.empty()) {
                testing::makeDirectories(path);
            } else {
                writeFile(path, file.bytes);
            }
        }
        EXPECT_EQ(offsetFor(c.tz), c.expectedOffset);
    }
}

TEST_F(LoadZoneTest, JoinsDirectoryAndNameWithASlash) {
    writeFile(directory(0) / "Zone", zoneBytes(3600));
    writeFile(root_.path() / "zoneinfoZone", zoneBytes(7200));
    const std::string withoutSlash = directory(0).string();
    const std::string_view directories[] = {withoutSlash};
    EXPECT_EQ(loadZone("Zone", directories, "").offsetAt(0), 3600);
}

// A name that makes the path longer than the kernel takes names no file,
// even where its start, cut to that length, would name one.
TEST_F(LoadZoneTest, APathTooLongForTheKernelIsNoZone) {
    writeFile(directory(0) / "Zone", zoneBytes(3600));
    const std::string start = directoryTexts_[0] + "/";
    const std::size_t room = PATH_MAX - 1 - start.size() - 4;
    std::string name;
    while (name.size() + 2 <= room) name += "./";
    name.append(room - name.size(), '/');
    name += "Zone";
    ASSERT_EQ(start.size() + name.size(), static_cast<std::size_t>(PATH_MAX - 1));
    EXPECT_EQ(offsetFor(name.c_str()), 3600) << "the longest path the kernel takes";
    EXPECT_EQ(offsetFor((name + "Z").c_str()), 0) << "one byte longer";
}

// A name can lead to anything on the machine. Only a regular file can be a
// zone file: anything else is a file that cannot be read, without waiting
// and without being opened, and the search goes on to the next directory.
// Each case runs in a child, so one that hangs fails by its deadline.
TEST_F(LoadZoneTest, OnlyARegularFileCanBeAZone) {
    const testing::Path entry = directory(0) / "Kind";
    writeFile(directory(1) / "Kind", zoneBytes(7200));
    const struct {
        const char* what;
        void (*make)(const testing::Path&);
    } kinds[] = {
        {"a FIFO without a writer", [](const testing::Path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"a directory", [](const testing::Path& at) { testing::makeDirectory(at); }},
        {"a socket",
         [](const testing::Path& at) {
             const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             ASSERT_LT(at.string().size(), sizeof address.sun_path);
             at.string().copy(address.sun_path, sizeof address.sun_path - 1);
             ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         }},
        // Never opened: opening a device can act on it.
        {"a device, through a link", [](const testing::Path& at) { ASSERT_EQ(::symlink("/dev/null", at.c_str()), 0); }},
        {"a device that never ends", [](const testing::Path& at) { ASSERT_EQ(::symlink("/dev/zero", at.c_str()), 0); }},
        // The kernel makes these as they are read; some such reads wait.
        {"a file of procfs", [](const testing::Path& at) { ASSERT_EQ(::symlink("/proc/self/status", at.c_str()), 0); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        testing::removeTree(entry);
        kind.make(entry);
        const testing::ChildEnd end = testing::runInChild([&] { return offsetFor("Kind") == 7200 ? 0 : 1; });
        EXPECT_TRUE(end.finished) << "still loading after " << end.took.count() << " ms";
        EXPECT_TRUE(end.exitedWith(0)) << "status " << end.status << ": the second directory's zone was not used";
    }
}

// A regular file that grows while it is read: reading stops at the limit,
// or at the end the reader catches up with, and never goes on with it.
TEST_F(LoadZoneTest, AGrowingFileIsReadNoFurtherThanTheLimit) {
    const testing::Path growing = directory(0) / "Growing";
    writeFile(growing, {'g', 'r', 'o', 'w'});
    writeFile(directory(1) / "Growing", zoneBytes(7200));
    const pid_t writer = ::fork();
    if (writer == 0) {
        const UniqueFd file(::open(growing.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
        const std::string chunk(4096, 'x');
        for (;;) (void)!::write(file.get(), chunk.data(), chunk.size());
    }
    ASSERT_GT(writer, 0);
    const testing::ChildEnd end = testing::runInChild([&] { return offsetFor("Growing") == 7200 ? 0 : 1; });
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    EXPECT_TRUE(end.finished) << "still reading after " << end.took.count() << " ms";
    EXPECT_TRUE(end.exitedWith(0)) << "status " << end.status;
}

// Memory that runs out while the zone is set up gives UTC, not a crash. The
// process takes a limit on its address space a little above what it uses,
// and then uses that up.
TEST_F(LoadZoneTest, NoMemoryForTheZoneGivesUtc) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory takes no address-space limit";
#endif
    writeFile(directory(0) / "Big", paddedZoneBytes(3600, maxZoneFileSize));
    constexpr int limitNotKept = 77;
    const testing::ChildEnd end = testing::runInChild([&] {
        const std::uint64_t pages = std::strtoull(testing::readFile("/proc/self/statm").c_str(), nullptr, 10);
        const std::uint64_t used = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        const rlimit limit{used + (1 << 20), RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return limitNotKept;
        // More than the limit leaves must be refused; an emulator that
        // does not keep the limit (qemu-user) gives it.
        void* const beyond = ::mmap(nullptr, 2 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (beyond != MAP_FAILED) return limitNotKept;
        // Whatever the limit leaves is taken, a page at a time.
        const std::uint64_t pageCount = used / 4096 + 1024;
        bool refused = false;
        for (std::uint64_t i = 0; i < pageCount && !refused; ++i) {
            refused = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED;
        }
        if (!refused) return 2;
        return offsetFor("Big") == 0 ? 0 : 1;
    });
    if (end.exitedWith(limitNotKept)) GTEST_SKIP() << "no address-space limit here";
    EXPECT_TRUE(end.exitedWith(0)) << "status " << end.status;
}

TEST(ReadZoneFile, ReadsTheWholeFile) {
    TemporaryDirectory root;
    const testing::Path path = root.path() / "zone";
    const std::vector<std::uint8_t> bytes = paddedZoneBytes(0, maxZoneFileSize);
    writeFile(path, bytes);
    const std::optional<HeapArray<std::uint8_t>> read = readZoneFile(path.c_str());
    ASSERT_TRUE(read);
    EXPECT_TRUE(std::equal(read->begin(), read->end(), bytes.begin(), bytes.end()));
    EXPECT_FALSE(readZoneFile((root.path() / "missing").c_str()));
}

// No file of the kernel's own filesystems is read as a zone, sysfs
// included: the chip's check may read sysfs, a zone file may not. Such a
// file is no TZif file, so the search would go on all the same; only here,
// where the bytes come back, does a read show. Files this machine lacks are
// passed over.
TEST(ReadZoneFile, ReadsNoKernelFile) {
    for (const char* path : {"/proc/self/status", "/sys/kernel/uevent_seqnum"}) {
        if (!testing::isRegularFile(path)) continue;
        EXPECT_FALSE(readZoneFile(path)) << path;
    }
}

// The executable's zone comes from these paths alone, and the tests above
// pass directories of their own: a misspelt default would only show on a
// board, as a local time that is UTC.
TEST(LocalZoneDefaults, AreTheSystemsZonePaths) {
    const std::vector<std::string_view> directories(std::begin(defaultZoneDirectories),
                                                    std::end(defaultZoneDirectories));
    const std::vector<std::string_view> expected = {
        "/usr/share/zoneinfo/",
        "/usr/share/lib/zoneinfo/",
        "/usr/lib/locale/TZ/",
    };
    EXPECT_EQ(directories, expected);
    EXPECT_EQ(defaultLocaltimePath, std::string_view("/etc/localtime"));
}

// localZone() is set up once per process, so each case runs in a process of
// its own: the test binary started again for just that case.

// A name that leads from the first default zone directory to `target`:
// "TZ" may name any file, as its value goes after the directory unchanged.
// Surplus ".." at the root stay at the root.
std::string pathFromZoneDirectory(const testing::Path& target) {
    return "../../../../../../../.." + target.string();
}

int localZoneIsLoadedOnceForAllThreads() {
    TemporaryDirectory root;
    const testing::Path zonePath = root.path() / "Plus5";
    writeFile(zonePath, zoneBytes(18000));
    // Only "TZ" itself counts, not a variable whose name begins with it.
    if (::setenv("TZONE", "UTC", 1) != 0) return 9;
    if (::setenv("TZ", pathFromZoneDirectory(zonePath).c_str(), 1) != 0) return 10;

    std::vector<const Zone*> seen(8, nullptr);
    std::vector<testing::Thread> threads;
    for (const Zone*& slot : seen) threads.emplace_back([&slot] { slot = &localZone(); });
    for (testing::Thread& thread : threads) thread.join();
    for (const Zone* zone : seen) {
        if (zone != seen.front()) return 11;
    }
    if (seen.front()->offsetAt(0) != 18000) return 12;

    // Neither a new "TZ" nor a removed file is seen afterwards.
    if (::setenv("TZ", "UTC", 1) != 0) return 13;
    ::unlink(zonePath.c_str());
    if (&localZone() != seen.front() || localZone().offsetAt(0) != 18000) return 14;
    if (localZone().offsetAt(1583062496) != 18000) return 15;
    return 0;
}

// localOffsetAt, which keeps a span per thread, answers as the local zone
// does, moment after moment across its changes, forward and back, on
// every thread: a zone whose table covers 2026 and whose footer gives
// Central European time after it.
int localOffsetsAreTheZones() {
    TemporaryDirectory root;
    const testing::Path zonePath = root.path() / "Central";
    TzifFile file = TzifFile::of('2', {{3600, 0, 0}, {7200, 1, 4}}, {{1774746000, 1}, {1792890000, 0}});
    file.block32.abbreviations = file.block64.abbreviations = std::string("CET\0CEST\0", 9);
    file.footer = "\nCET-1CEST,M3.5.0,M10.5.0/3\n";
    writeFile(zonePath, tzifBytes(file));
    if (::setenv("TZ", pathFromZoneDirectory(zonePath).c_str(), 1) != 0) return 10;

    constexpr std::int64_t start2025 = 1735689600;
    constexpr std::int64_t hours = 3 * 366 * 24;
    const auto askAll = [](int& failures) {
        for (std::int64_t hour = 0; hour < hours; ++hour) {
            const std::int64_t moment = start2025 + hour * 3600 + (hour % 7 == 0 ? 3599 : 0);
            if (localOffsetAt(moment) != localZone().offsetAt(moment)) ++failures;
        }
        for (std::int64_t hour = hours; hour-- > 0;) {
            const std::int64_t moment = start2025 + hour * 3600;
            if (localOffsetAt(moment) != localZone().offsetAt(moment)) ++failures;
        }
    };
    int mainFailures = 0;
    askAll(mainFailures);
    if (mainFailures != 0 || localZone().offsetAt(1782907200) != 7200) return 11;
    int otherFailures = 0;
    testing::Thread other([&] { askAll(otherFailures); });
    other.join();
    return otherFailures == 0 ? 0 : 12;
}

int absoluteTzIsUtc() {
    TemporaryDirectory root;
    const testing::Path zonePath = root.path() / "Plus5";
    writeFile(zonePath, zoneBytes(18000));
    if (::setenv("TZ", zonePath.c_str(), 1) != 0) return 10;
    if (localZone().offsetAt(1583062496) != 0) return 11;
    return 0;
}

TEST(LocalZoneInOwnProcess, IsLoadedOnceForAllThreadsAndNeverAgain) {
    if (!testing::isDirectory(defaultZoneDirectories[0])) {
        GTEST_SKIP() << "no " << defaultZoneDirectories[0] << " to name a file through";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(::_exit(localZoneIsLoadedOnceForAllThreads()), ::testing::ExitedWithCode(0), "");
}

TEST(LocalZoneInOwnProcess, OffsetsKeptPerThreadAreTheZones) {
    if (!testing::isDirectory(defaultZoneDirectories[0])) {
        GTEST_SKIP() << "no " << defaultZoneDirectories[0] << " to name a file through";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(::_exit(localOffsetsAreTheZones()), ::testing::ExitedWithCode(0), "");
}

TEST(LocalZoneInOwnProcess, AbsolutePathInTzGivesUtc) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(::_exit(absoluteTzIsUtc()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace linewatch
