// A file path built in place and ended by a NUL for the system calls, so
// that naming a file never touches the heap.
#pragma once

#include <climits>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace linewatch {

// A path of at most MaxLength bytes, its NUL not counted.
template <std::size_t MaxLength>
class BoundedPathText {
public:
    static constexpr std::size_t maxLength = MaxLength;

    BoundedPathText() { bytes_[0] = '\0'; }
    explicit BoundedPathText(std::string_view path) : BoundedPathText() { append(path); }

    // Of a part that would make the path longer than maxLength, only what
    // fits is added, for the texts that name it, and the path is marked
    // too long: no file may be looked up by it, since the whole path names
    // no file this buffer can hold (for PathText: a system call given it
    // would fail with ENAMETOOLONG), and the part that fits may name
    // another file.
    BoundedPathText& append(std::string_view part) {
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
    // The counts before the bytes: a path uses the first few bytes of its
    // buffer, so a path on the stack touches only the memory at its start.
    std::size_t size_ = 0;
    bool tooLong_ = false;
    char bytes_[maxLength + 1];  // only the path and its NUL are ever written
};

// Any path: the longest the kernel takes.
using PathText = BoundedPathText<PATH_MAX - 1>;

// A device node's path: "/dev/" and a file name, the longest a name in
// /dev can be. A quarter of a page rather than a whole one on the stack of
// the request, which the start then does not fault in.
using NodePathText = BoundedPathText<sizeof "/dev/" - 1 + NAME_MAX>;

}  // namespace linewatch
