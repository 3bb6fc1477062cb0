#include "system_error_text.hpp"

#include <cstddef>
#include <string_view>

namespace linewatch {
namespace {

// The texts for Linux error numbers 0 to 133, written out here rather than
// taken from strerror so that the output is the same on every C library and
// locale. An empty entry has no text of its own (see systemErrorText). One
// text after another, each ended by a NUL: an error's text is found by
// counting, which only a refusal's report does, and no table of pointers
// takes room beside the texts (2 KiB on aarch64).
constexpr char errorTexts[] =
    "\0"  // 0
    "operation not permitted\0"  // 1
    "no such file or directory\0"  // 2
    "no such process\0"  // 3
    "interrupted system call\0"  // 4
    "input/output error\0"  // 5
    "no such device or address\0"  // 6
    "argument list too long\0"  // 7
    "exec format error\0"  // 8
    "bad file descriptor\0"  // 9
    "no child processes\0"  // 10
    "resource temporarily unavailable\0"  // 11
    "cannot allocate memory\0"  // 12
    "permission denied\0"  // 13
    "bad address\0"  // 14
    "block device required\0"  // 15
    "device or resource busy\0"  // 16
    "file exists\0"  // 17
    "invalid cross-device link\0"  // 18
    "no such device\0"  // 19
    "not a directory\0"  // 20
    "is a directory\0"  // 21
    "invalid argument\0"  // 22
    "too many open files in system\0"  // 23
    "too many open files\0"  // 24
    "inappropriate ioctl for device\0"  // 25
    "text file busy\0"  // 26
    "file too large\0"  // 27
    "no space left on device\0"  // 28
    "illegal seek\0"  // 29
    "read-only file system\0"  // 30
    "too many links\0"  // 31
    "broken pipe\0"  // 32
    "numerical argument out of domain\0"  // 33
    "numerical result out of range\0"  // 34
    "resource deadlock avoided\0"  // 35
    "file name too long\0"  // 36
    "no locks available\0"  // 37
    "function not implemented\0"  // 38
    "directory not empty\0"  // 39
    "too many levels of symbolic links\0"  // 40
    "\0"  // 41
    "no message of desired type\0"  // 42
    "identifier removed\0"  // 43
    "channel number out of range\0"  // 44
    "level 2 not synchronized\0"  // 45
    "level 3 halted\0"  // 46
    "level 3 reset\0"  // 47
    "link number out of range\0"  // 48
    "protocol driver not attached\0"  // 49
    "no CSI structure available\0"  // 50
    "level 2 halted\0"  // 51
    "invalid exchange\0"  // 52
    "invalid request descriptor\0"  // 53
    "exchange full\0"  // 54
    "no anode\0"  // 55
    "invalid request code\0"  // 56
    "invalid slot\0"  // 57
    "\0"  // 58
    "bad font file format\0"  // 59
    "device not a stream\0"  // 60
    "no data available\0"  // 61
    "timer expired\0"  // 62
    "out of streams resources\0"  // 63
    "machine is not on the network\0"  // 64
    "package not installed\0"  // 65
    "object is remote\0"  // 66
    "link has been severed\0"  // 67
    "advertise error\0"  // 68
    "srmount error\0"  // 69
    "communication error on send\0"  // 70
    "protocol error\0"  // 71
    "multihop attempted\0"  // 72
    "RFS specific error\0"  // 73
    "bad message\0"  // 74
    "value too large for defined data type\0"  // 75
    "name not unique on network\0"  // 76
    "file descriptor in bad state\0"  // 77
    "remote address changed\0"  // 78
    "can not access a needed shared library\0"  // 79
    "accessing a corrupted shared library\0"  // 80
    ".lib section in a.out corrupted\0"  // 81
    "attempting to link in too many shared libraries\0"  // 82
    "cannot exec a shared library directly\0"  // 83
    "invalid or incomplete multibyte or wide character\0"  // 84
    "interrupted system call should be restarted\0"  // 85
    "streams pipe error\0"  // 86
    "too many users\0"  // 87
    "socket operation on non-socket\0"  // 88
    "destination address required\0"  // 89
    "message too long\0"  // 90
    "protocol wrong type for socket\0"  // 91
    "protocol not available\0"  // 92
    "protocol not supported\0"  // 93
    "socket type not supported\0"  // 94
    "operation not supported\0"  // 95
    "protocol family not supported\0"  // 96
    "address family not supported by protocol\0"  // 97
    "address already in use\0"  // 98
    "cannot assign requested address\0"  // 99
    "network is down\0"  // 100
    "network is unreachable\0"  // 101
    "network dropped connection on reset\0"  // 102
    "software caused connection abort\0"  // 103
    "connection reset by peer\0"  // 104
    "no buffer space available\0"  // 105
    "transport endpoint is already connected\0"  // 106
    "transport endpoint is not connected\0"  // 107
    "cannot send after transport endpoint shutdown\0"  // 108
    "too many references: cannot splice\0"  // 109
    "connection timed out\0"  // 110
    "connection refused\0"  // 111
    "host is down\0"  // 112
    "no route to host\0"  // 113
    "operation already in progress\0"  // 114
    "operation now in progress\0"  // 115
    "stale NFS file handle\0"  // 116
    "structure needs cleaning\0"  // 117
    "not a XENIX named type file\0"  // 118
    "no XENIX semaphores available\0"  // 119
    "is a named type file\0"  // 120
    "remote I/O error\0"  // 121
    "disk quota exceeded\0"  // 122
    "no medium found\0"  // 123
    "wrong medium type\0"  // 124
    "operation canceled\0"  // 125
    "required key not available\0"  // 126
    "key has expired\0"  // 127
    "key has been revoked\0"  // 128
    "key was rejected by service\0"  // 129
    "owner died\0"  // 130
    "state not recoverable\0"  // 131
    "operation not possible due to RF-kill\0"  // 132
    "unknown error 133\0"  // 133, EHWPOISON: printed as this text, not as "errno 133"
    ;
constexpr std::size_t errorCount = 134;

constexpr std::size_t entriesIn(std::string_view texts) {
    std::size_t count = 0;
    for (const char c : texts) count += c == '\0' ? 1 : 0;
    return count;
}
static_assert(entriesIn({errorTexts, sizeof errorTexts - 1}) == errorCount);

std::string_view errorText(std::size_t number) {
    const char* entry = errorTexts;
    for (; number > 0; --number) entry += std::char_traits<char>::length(entry) + 1;
    return entry;
}

}  // namespace

SystemErrorText systemErrorText(int number) {
    SystemErrorText text;
    const std::string_view known =
        number >= 0 && static_cast<std::size_t>(number) < errorCount ? errorText(static_cast<std::size_t>(number)) : "";
    if (!known.empty()) {
        text.append(known);
    } else {
        text.append("errno ");
        text.appendSigned(number);
    }
    return text;
}

}  // namespace linewatch
