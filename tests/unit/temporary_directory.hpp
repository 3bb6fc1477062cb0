// Files for the tests, on the C library alone (std::filesystem and the file
// streams live in the C++ library's compiled part, which the musl trees do
// not have): a path joined with '/', whole-file writes and reads, and a
// fresh temporary directory for one test, removed with everything in it
// afterwards.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace linewatch {
namespace testing {

class Path {
public:
    Path() = default;
    Path(std::string text) : text_(std::move(text)) {}
    Path(const char* text) : text_(text) {}
    Path(std::string_view text) : text_(text) {}

    const std::string& string() const { return text_; }
    const char* c_str() const { return text_.c_str(); }
    bool empty() const { return text_.empty(); }
    bool is_absolute() const { return text_.starts_with('/'); }
    Path parent_path() const { return Path(text_.substr(0, text_.rfind('/'))); }
    friend Path operator/(const Path& directory, const Path& name) { return Path(directory.text_ + "/" + name.text_); }
    friend bool operator<(const Path& a, const Path& b) { return a.text_ < b.text_; }
    friend bool operator==(const Path& a, const Path& b) = default;

private:
    std::string text_;
};

// Creates or truncates the file and writes bytes into it; false on any
// failure.
inline bool writeFile(const Path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool written = true;
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            written = false;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return ::close(fd) == 0 && written;
}

// The file's whole content; empty when it cannot be read.
inline std::string readFile(const Path& path) {
    std::string content;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return content;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        content.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

inline bool makeDirectory(const Path& path) { return ::mkdir(path.c_str(), 0755) == 0; }

// The directory and any missing one above it.
inline bool makeDirectories(const Path& path) {
    const std::string& text = path.string();
    for (std::size_t slash = text.find('/', 1); slash != std::string::npos; slash = text.find('/', slash + 1)) {
        ::mkdir(text.substr(0, slash).c_str(), 0755);
    }
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

inline bool isRegularFile(const Path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

inline bool isDirectory(const Path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Removes the path and, for a directory, everything under it, without
// following symbolic links.
inline void removeTree(const Path& path) {
    ::nftw(
        path.c_str(),
        [](const char* entry, const struct stat*, int, FTW*) {
            ::remove(entry);
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

// The regular files under a directory, at any depth, in no set order.
inline std::vector<Path> regularFilesUnder(const Path& directory) {
    static thread_local std::vector<Path>* found = nullptr;
    std::vector<Path> files;
    found = &files;
    ::nftw(
        directory.c_str(),
        [](const char* entry, const struct stat* status, int kind, FTW*) {
            if (kind == FTW_F && S_ISREG(status->st_mode)) found->emplace_back(entry);
            return 0;
        },
        16, FTW_PHYS);
    found = nullptr;
    return files;
}

}  // namespace testing

class TemporaryDirectory {
public:
    TemporaryDirectory() {
        const char* const base = ::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/linewatch-test-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryDirectory() {
        if (!path_.empty()) testing::removeTree(path_);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    // Empty when no directory could be made.
    const testing::Path& path() const { return path_; }

private:
    testing::Path path_;
};

}  // namespace linewatch
