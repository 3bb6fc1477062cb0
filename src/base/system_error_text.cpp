#include "system_error_text.hpp"

#include <array>
#include <cstddef>
#include <string_view>

namespace linewatch {
namespace {

// The texts for Linux error numbers 0 to 133, written out here rather than
// taken from strerror so that the output is the same on every C library and
// locale. An empty entry has no text of its own (see systemErrorText). One
// text after another, each ended by a NUL: an error's text is found by
// counting, which only a refusal's report does, and no table of pointers
// takes room beside the texts (2 KiB on aarch64). The program keeps them
// with their common words stored once (storedTexts, below).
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

// Words that recur in the texts, one after another, each ended by a NUL.
// A byte from 0x80 up in the stored texts stands for word (byte - 0x80);
// the texts themselves are ASCII. Chosen by the bytes each saves, the list
// included: 3,099 bytes of texts are stored in about 2,100.
constexpr char words[] =
    "not \0" "available\0" "operation \0" "too many \0" "or\0" "protocol\0" "invalid \0"
    "connection \0" "file\0" "address\0" " error\0" "device\0" "transport endpoint \0" "no \0"
    "supported\0" "in\0" " type\0" "out of \0" "on\0" "resource\0" "directory\0" "network\0"
    " system\0" "shared \0" " descriptor\0" "is \0" "level\0" "socket\0" "required\0" "argument\0"
    "already \0" "no such \0" "too \0" "library\0" "bad \0" "request\0" "can\0" "message\0"
    "stream\0" "remote\0" "numerical \0" "structure \0" "key \0" "name\0" "link\0" "interrupted\0"
    "reset\0" "range\0" " progress\0" "has been \0" " corrupted\0" " for\0" " expired\0"
    "exchange\0" " number\0" " halted\0" "family \0" "down\0" "out\0" "process\0" "use\0"
    "connected\0" "access\0" "on \0"
    ;
constexpr std::size_t wordCount = entriesIn({words, sizeof words - 1});
static_assert(wordCount <= 0x80);

// Word k of the list.
constexpr std::string_view word(std::size_t k) {
    const char* entry = words;
    for (; k > 0; --k) entry += std::char_traits<char>::length(entry) + 1;
    return entry;
}

// The words' views while compiling, each word chained to the next with
// the same first character, so that storing the texts tries only those.
struct WordIndex {
    std::array<std::string_view, wordCount> views{};
    std::array<std::size_t, 0x80> first{};  // wordCount where no word starts so
    std::array<std::size_t, wordCount> next{};
};
constexpr WordIndex wordIndex = [] {
    WordIndex index;
    index.first.fill(wordCount);
    for (std::size_t k = wordCount; k-- > 0;) {
        index.views[k] = word(k);
        const auto c = static_cast<unsigned char>(index.views[k][0]);
        index.next[k] = index.first[c];
        index.first[c] = k;
    }
    return index;
}();

// The texts as they are stored: at each place the longest word that
// matches there, or the byte itself. `put(i, byte)` is given each stored
// byte; the count of them is returned.
template <class Put>
constexpr std::size_t storeTexts(Put put) {
    const std::string_view texts(errorTexts, sizeof errorTexts - 1);
    std::size_t stored = 0;
    for (std::size_t at = 0; at < texts.size();) {
        std::size_t longest = 0;
        std::size_t match = 0;
        const auto c = static_cast<unsigned char>(texts[at]);
        for (std::size_t k = c < 0x80 ? wordIndex.first[c] : wordCount; k < wordCount; k = wordIndex.next[k]) {
            const std::string_view candidate = wordIndex.views[k];
            if (candidate.size() > longest && texts.substr(at, candidate.size()) == candidate) {
                longest = candidate.size();
                match = k;
            }
        }
        put(stored++, longest > 0 ? static_cast<unsigned char>(0x80 + match) : c);
        at += longest > 0 ? longest : 1;
    }
    return stored;
}
constexpr std::size_t storedSize = storeTexts([](std::size_t, unsigned char) {});
constexpr std::array<unsigned char, storedSize> storedTexts = [] {
    std::array<unsigned char, storedSize> stored{};
    storeTexts([&](std::size_t i, unsigned char byte) { stored[i] = byte; });
    return stored;
}();

// Entry `number` of the stored texts, its words written out, by `put(c)`
// for each character; the count of them is returned.
template <class Put>
constexpr std::size_t expandText(std::size_t number, Put put) {
    const unsigned char* entry = storedTexts.data();
    for (; number > 0; --number) {
        while (*entry++ != 0) {
        }
    }
    std::size_t length = 0;
    for (; *entry != 0; ++entry) {
        if (*entry < 0x80) {
            put(static_cast<char>(*entry));
            ++length;
            continue;
        }
        const std::string_view recurring = word(*entry - 0x80u);
        for (const char c : recurring) put(c);
        length += recurring.size();
    }
    return length;
}

// Every entry expands to its text as written above.
constexpr bool everyTextExpandsToItself() {
    const char* text = errorTexts;
    for (std::size_t number = 0; number < errorCount; ++number) {
        const std::string_view expected(text);
        std::size_t i = 0;
        bool same = true;
        const std::size_t length = expandText(number, [&](char c) {
            same = same && i < expected.size() && expected[i] == c;
            ++i;
        });
        if (!same || length != expected.size()) return false;
        text += expected.size() + 1;
    }
    return true;
}
static_assert(everyTextExpandsToItself());

}  // namespace

SystemErrorText systemErrorText(int number) {
    SystemErrorText text;
    if (number >= 0 && static_cast<std::size_t>(number) < errorCount &&
        expandText(static_cast<std::size_t>(number), [&](char c) { text.append(c); }) > 0) {
        return text;
    }
    text.append("errno ");
    text.appendSigned(number);
    return text;
}

}  // namespace linewatch
