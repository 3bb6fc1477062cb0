#include "local_zone.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

#include "path_text.hpp"
#include "regular_file.hpp"
#include "retry_interrupted.hpp"
#include "unique_fd.hpp"

namespace linewatch {

namespace {

// A zone file's bytes: in the caller's room when they fit it, and then
// owner is empty, or else in owner.
struct ZoneFileBytes {
    HeapArray<std::uint8_t> owner;
    std::span<const std::uint8_t> bytes;
};

std::optional<ZoneFileBytes> readZoneFileInto(const char* path, std::span<std::uint8_t> room) {
    Result<RegularFile, int> opened = openRegularFile(path, KernelFiles::refused);
    if (!opened.ok()) return std::nullopt;
    const UniqueFd file = std::move(opened.value().fd);
    const std::uint64_t claimedSize = opened.value().size;
    if (claimedSize > maxZoneFileSize) return std::nullopt;

    // The size is only a hint (a file can grow while it is read), so
    // reading stops at the first byte past the limit. Room for the size the
    // file claims and one byte more, so a regular file takes one read: one
    // that brings exactly the claimed size, short of the byte more, has
    // found the file's end (a file that grew gives that byte, and a
    // filesystem's short read falls short of the size). This runs while the
    // first edge waits, so no bigger buffer is zero-filled.
    constexpr std::size_t readLimit = static_cast<std::size_t>(maxZoneFileSize) + 1;
    const std::size_t wantedRoom = static_cast<std::size_t>(claimedSize) + 1;
    ZoneFileBytes read;
    std::span<std::uint8_t> buffer = room.first(std::min(wantedRoom, room.size()));
    if (buffer.size() < wantedRoom) {
        if (!read.owner.allocate(wantedRoom)) return std::nullopt;
        buffer = read.owner.span();
    }
    std::size_t filled = 0;
    while (filled < readLimit) {
        if (buffer.size() == filled) {
            // The file grew: room up to the limit, what was read kept.
            HeapArray<std::uint8_t> larger;
            if (!larger.allocate(readLimit)) return std::nullopt;
            std::memcpy(larger.data(), buffer.data(), filled);
            read.owner = std::move(larger);
            buffer = read.owner.span();
        }
        const std::size_t wanted = buffer.size() - filled;
        const ssize_t got = retryInterrupted([&] { return ::read(file.get(), buffer.data() + filled, wanted); });
        if (got == 0) break;
        if (got < 0) return std::nullopt;  // EAGAIN too: a read that would wait is a failed read
        filled += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < wanted && filled == claimedSize) break;
    }
    if (filled > maxZoneFileSize) return std::nullopt;
    if (!read.owner.empty()) read.owner.shrink(filled);
    read.bytes = buffer.first(filled);
    return read;
}

// The bytes of the zone file whose path is the parts one after another, or
// nullopt. Not inlined: the path, as long as a path can be, is on the
// stack only while the file is read, not beside the zone while it is
// parsed.
[[gnu::noinline]] std::optional<ZoneFileBytes> readZoneFileAt(std::initializer_list<std::string_view> parts,
                                                              std::span<std::uint8_t> room) {
    PathText path;
    for (const std::string_view part : parts) path.append(part);
    if (path.tooLong()) return std::nullopt;  // no file has that name
    return readZoneFileInto(path.c_str(), room);
}

std::optional<Zone> parseZoneFile(std::optional<ZoneFileBytes> file) {
    if (!file) return std::nullopt;
    if (file->owner.empty()) return parseLastingTzif(file->bytes);
    return parseTzif(std::move(file->owner));
}

}  // namespace

std::optional<HeapArray<std::uint8_t>> readZoneFile(const char* path) {
    std::optional<ZoneFileBytes> file = readZoneFileInto(path, {});
    if (!file) return std::nullopt;
    return std::move(file->owner);
}

// The buffers are small (the file's size is bounded), but a process under a
// low memory limit may not get them: its zone is UTC, as for a file that
// cannot be read.
Zone loadZone(const char* tz, std::span<const std::string_view> zoneDirectories, const char* localtimePath,
              std::span<std::uint8_t> lastingRoom) {
    if (tz == nullptr) {
        // Read by its own name: no path of a path's length is made on the
        // stack, which the first report would fault in.
        std::optional<Zone> zone = parseZoneFile(readZoneFileInto(localtimePath, lastingRoom));
        return zone ? *std::move(zone) : Zone::utc();
    }
    const std::string_view name(tz);
    if (name.empty() || name == "UTC") return Zone::utc();
    for (const std::string_view directory : zoneDirectories) {
        std::optional<Zone> zone = parseZoneFile(readZoneFileAt({directory, "/", name}, lastingRoom));
        if (zone) return *std::move(zone);
    }
    return Zone::utc();
}

namespace {

// Set up once, by whichever thread asks first; threads that arrive
// meanwhile wait for the lock until it is done. (A function-local static
// does the same through the C++ library's compiled part, which the
// program does not link.) The lock is taken at every call, which a report
// makes only when its kept span ends; standard output's lock is of this
// kind already, and pthread_once would add 0.6 KB of musl.
pthread_rwlock_t zoneLock = PTHREAD_RWLOCK_INITIALIZER;
// Built in place and never destroyed: it lasts as long as the process, and
// a static with a destructor would register an exit handler, which musl
// keeps in memory from an allocator.
alignas(Zone) unsigned char zoneStorage[sizeof(Zone)];
const Zone* zone = nullptr;
// The zone file's bytes, which last as long as the zone. Every zone file
// of the tz database takes less (the largest some 3.8 KiB); a larger one
// gets a mapping of its own. Room in the program's data rather than a
// mapping spares the first report a system call and a page fault. The
// musl executables' link puts the data's sections in the order of their
// names, and this one's sorts between the program's own variables
// ("_ZN...") and musl's ("__libc", ...), which are all used from the
// start: so the pages it spans are resident before the first report,
// wherever the data begins.
[[gnu::section(".bss._Zzone-file")]] std::uint8_t zoneFileRoom[4096];

// The process's "TZ", or nullptr when it is not set: getenv's answer,
// without musl's getenv and the string functions it brings (0.5 KB).
const char* timeZoneSetting() {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* const setting = *entry;
        if (setting[0] == 'T' && setting[1] == 'Z' && setting[2] == '=') return setting + 3;
    }
    return nullptr;
}

}  // namespace

const Zone& localZone() {
    ::pthread_rwlock_wrlock(&zoneLock);
    if (zone == nullptr) {
        zone = ::new (zoneStorage)
            Zone(loadZone(timeZoneSetting(), defaultZoneDirectories, defaultLocaltimePath, zoneFileRoom));
    }
    const Zone& set = *zone;
    ::pthread_rwlock_unlock(&zoneLock);
    return set;
}

std::int32_t localOffsetAt(std::int64_t seconds) {
    // Empty at first; the local zone is never replaced, so a kept span
    // always stands for it.
    thread_local OffsetSpan kept;
    return kept.holds(seconds) ? kept.offset : localZone().offsetAt(seconds, kept);
}

}  // namespace linewatch
