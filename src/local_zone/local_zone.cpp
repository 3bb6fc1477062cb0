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

std::optional<HeapArray<std::uint8_t>> readZoneFile(const char* path) {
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
    HeapArray<std::uint8_t> bytes;
    if (!bytes.allocate(static_cast<std::size_t>(claimedSize) + 1)) return std::nullopt;
    std::size_t filled = 0;
    while (filled < readLimit) {
        if (bytes.size() == filled) {
            // The file grew: room up to the limit, what was read kept.
            HeapArray<std::uint8_t> larger;
            if (!larger.allocate(readLimit)) return std::nullopt;
            std::memcpy(larger.data(), bytes.data(), bytes.size());
            bytes = std::move(larger);
        }
        const std::size_t wanted = bytes.size() - filled;
        const ssize_t got = retryInterrupted([&] { return ::read(file.get(), bytes.data() + filled, wanted); });
        if (got == 0) break;
        if (got < 0) return std::nullopt;  // EAGAIN too: a read that would wait is a failed read
        filled += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < wanted && filled == claimedSize) break;
    }
    if (filled > maxZoneFileSize) return std::nullopt;
    bytes.shrink(filled);
    return bytes;
}

namespace {

// The bytes of the zone file whose path is the parts one after another, or
// nullopt. Not inlined: the path, as long as a path can be, is on the
// stack only while the file is read, not beside the zone while it is
// parsed.
[[gnu::noinline]] std::optional<HeapArray<std::uint8_t>> readZoneFileAt(
    std::initializer_list<std::string_view> parts) {
    PathText path;
    for (const std::string_view part : parts) path.append(part);
    if (path.tooLong()) return std::nullopt;  // no file has that name
    return readZoneFile(path.c_str());
}

std::optional<Zone> parseZoneFile(std::optional<HeapArray<std::uint8_t>> bytes) {
    if (!bytes) return std::nullopt;
    return parseTzif(*std::move(bytes));
}

}  // namespace

// The buffers are small (the file's size is bounded), but a process under a
// low memory limit may not get them: its zone is UTC, as for a file that
// cannot be read.
Zone loadZone(const char* tz, std::span<const std::string_view> zoneDirectories,
              const char* localtimePath) {
    if (tz == nullptr) {
        // Read by its own name: no path of a path's length is made on the
        // stack, which the first report would fault in.
        std::optional<Zone> zone = parseZoneFile(readZoneFile(localtimePath));
        return zone ? *std::move(zone) : Zone::utc();
    }
    const std::string_view name(tz);
    if (name.empty() || name == "UTC") return Zone::utc();
    for (const std::string_view directory : zoneDirectories) {
        std::optional<Zone> zone = parseZoneFile(readZoneFileAt({directory, "/", name}));
        if (zone) return *std::move(zone);
    }
    return Zone::utc();
}

namespace {

// Set up once, by whichever thread asks first; threads that arrive
// meanwhile wait for the lock until it is done. (A function-local static
// does the same through the C++ library's compiled part, which the
// program does not link.) The lock is
// taken at every call, which a report makes only when its kept span ends;
// standard output's lock is of this kind already, and pthread_once would
// add 0.6 KB of musl.
pthread_rwlock_t zoneLock = PTHREAD_RWLOCK_INITIALIZER;
// Built in place and never destroyed: it lasts as long as the process, and
// a static with a destructor would register an exit handler, which musl
// keeps in memory from an allocator.
alignas(Zone) unsigned char zoneStorage[sizeof(Zone)];
const Zone* zone = nullptr;

}  // namespace

namespace {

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
        zone = ::new (zoneStorage) Zone(loadZone(timeZoneSetting(), defaultZoneDirectories, defaultLocaltimePath));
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
