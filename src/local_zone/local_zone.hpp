// The process's local time zone, chosen by the "TZ" environment variable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "heap_storage.hpp"
#include "tzif.hpp"

namespace linewatch {

// Zone files larger than this (64 KiB) are not read. Real ones take a few
// KiB; the reference implementation's limits (2,000 transitions, 256 types)
// allow about 32 KiB.
constexpr std::uint64_t maxZoneFileSize = 65536;

// The whole content of a regular file of at most maxZoneFileSize bytes, or
// nullopt when it is not a regular file (see openRegularFile), cannot be
// opened or read, would have to wait for its bytes, or turns out to be
// larger, or when there is no memory to hold it. The size the file claims
// is not trusted: reading stops one byte past the limit.
[[nodiscard]] std::optional<HeapArray<std::uint8_t>> readZoneFile(const char* path);

// The zone for a value of "TZ" (nullptr when it is not set):
// - not set: the file at localtimePath, else UTC;
// - "" or "UTC": UTC, without reading any file;
// - anything else: the first of directory + "/" + value, over the
//   directories in order, that can be read and parsed, else UTC. The value
//   is always a file name: a leading ":" stays, an absolute path is put
//   after the directory like any other name, and a POSIX rule string such
//   as "EST5EDT" only matches a file of that name.
// A zone that cannot be set up for lack of memory is UTC as well. A file
// that fits lastingRoom, which must outlast the zone, is read there, and
// the zone keeps no copy of it.
Zone loadZone(const char* tz, std::span<const std::string_view> zoneDirectories, const char* localtimePath,
              std::span<std::uint8_t> lastingRoom = {});

// The directories the local zone is looked up in, in order of search.
inline constexpr std::string_view defaultZoneDirectories[] = {
    "/usr/share/zoneinfo/",
    "/usr/share/lib/zoneinfo/",
    "/usr/lib/locale/TZ/",
};
inline constexpr char defaultLocaltimePath[] = "/etc/localtime";

// The local zone: loadZone() with the process's "TZ" and the default paths.
// It is loaded on the first call, exactly once even when threads call at the
// same moment, and never reloaded; afterwards it is only read.
const Zone& localZone();

// The local zone's offset at a moment (localZone(), loaded at the first
// call). Each thread keeps the span of moments around its last answer
// that share its offset, so that a report within it, as all but a few a
// year are, costs no lookup.
std::int32_t localOffsetAt(std::int64_t seconds);

}  // namespace linewatch
