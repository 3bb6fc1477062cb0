// A file path built in place and ended by a NUL for the system calls, so
// that naming a file never touches the heap.
#pragma once

#include <climits>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace linewatch {

class PathText {
public:
    // The longest path the kernel takes, its NUL not counted.
    static constexpr std::size_t maxLength = PATH_MAX - 1;

    PathText() { bytes_[0] = '\0'; }
    explicit PathText(std::string_view path) : PathText() { append(path); }

    // Of a part that would make the path longer than the kernel takes, only
    // what fits is added, for the texts that name it, and the path is
    // marked too long: no file may be looked up by it, since a system call
    // given the whole path would fail with ENAMETOOLONG, and the part that
    // fits may name another file.
    PathText& append(std::string_view part) {
        std::size_t count = part.size();
        if (count > maxLength - size_) {
            count = maxLength - size_;
            tooLong_ = true;
        }
        if (count == 0) return *this;
        std::memcpy(bytes_ + size_, part.data(), count);
        size_ += count;
        bytes_[size_] = '\0';
        return *this;
    }

    bool tooLong() const { return tooLong_; }
    const char* c_str() const { return bytes_; }
    std::string_view view() const { return {bytes_, size_}; }

private:
    char bytes_[maxLength + 1];  // only the path and its NUL are ever written
    std::size_t size_ = 0;
    bool tooLong_ = false;
};

}  // namespace linewatch
