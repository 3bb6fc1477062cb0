// Memory for the few things whose size is known only at run time, mapped
// from the kernel and given back by the one object that owns it. The
// program makes two such allocations in all (the event thread's stack with
// its state, and the zone file's bytes, which the zone keeps), so it needs
// no allocator of the C library's: musl's is more code than the rest of the
// C library the program uses, and sets up a heap at the first call. An
// allocation that fails is an empty object the caller must look at, never
// an exception: the program is built without them, and new would bring the
// C++ library's operator new into the executable.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

namespace linewatch {

#ifdef LINEWATCH_ALLOCATION_SEAM
// Test builds only (tests/ compiles the components again with it): asked
// before each allocation, false makes that one fail.
inline bool (*allocationSeam)() = nullptr;
#endif

// Every allocation of the program, through one place: zero-filled pages of
// its own, which heapRelease gives back whole. nullptr when there is no
// room (an address-space limit, say).
inline void* heapAllocate(std::size_t bytes) {
#ifdef LINEWATCH_ALLOCATION_SEAM
    if (allocationSeam != nullptr && !allocationSeam()) return nullptr;
#endif
    void* const memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}
// memory and bytes as heapAllocate took and gave them; nullptr is nothing.
inline void heapRelease(void* memory, std::size_t bytes) {
    if (memory != nullptr) ::munmap(memory, bytes);
}

// count elements of a plain type, left as the allocator gives them.
template <typename T>
class HeapArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    HeapArray() = default;
    HeapArray(HeapArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    HeapArray& operator=(HeapArray&& other) noexcept {
        if (this != &other) {
            heapRelease(data_, capacity_ * sizeof(T));
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
        }
        return *this;
    }
    HeapArray(const HeapArray&) = delete;
    HeapArray& operator=(const HeapArray&) = delete;
    ~HeapArray() { heapRelease(data_, capacity_ * sizeof(T)); }

    // An array of count elements, or false when there is no room (or the
    // byte count would overflow). No allocation is made for 0.
    [[nodiscard]] bool allocate(std::size_t count) {
        if (count > SIZE_MAX / sizeof(T)) return false;
        T* const fresh = count == 0 ? nullptr : static_cast<T*>(heapAllocate(count * sizeof(T)));
        if (count != 0 && fresh == nullptr) return false;
        heapRelease(data_, capacity_ * sizeof(T));
        data_ = fresh;
        size_ = count;
        capacity_ = count;
        return true;
    }
    // A copy of elements, or false when there is no room.
    [[nodiscard]] bool assign(std::span<const T> elements) {
        if (!allocate(elements.size())) return false;
        if (size_ != 0) std::memcpy(data_, elements.data(), size_ * sizeof(T));
        return true;
    }
    // Keeps the first count elements (count at most size()); the memory
    // the rest took stays allocated until the array goes.
    void shrink(std::size_t count) {
        if (count < size_) size_ = count;
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t index) { return data_[index]; }
    const T& operator[](std::size_t index) const { return data_[index]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    std::span<T> span() { return {data_, size_}; }
    std::span<const T> span() const { return {data_, size_}; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // the elements allocated
};

}  // namespace linewatch
