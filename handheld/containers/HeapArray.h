// HeapArray: a growable array of 4-byte elements (integers or pointers) on
// the process heap.
//
// Size rule (in 4-byte units; a buffer of pointers holds as many): the buffer for n elements is the smallest multiple of 64 bytes
// holding 4n + 4 when n <= 256, else the smallest multiple of 1024; the
// capacity is the size / 4. A full array grows to the size for capacity + 1
// while its capacity is below 512 (by 16 elements up to 256, then to 512),
// and beyond that to the size for capacity * 3 / 2, so that appending n
// elements copies O(n) of them. Removal shrinks an owning buffer once its
// capacity exceeds count + 256.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace handheld {

// Bytes of the size rule for n elements.
constexpr std::size_t HeapArrayBytes(std::size_t n) {
    const std::size_t need = 4 * n + 4;
    const std::size_t unit = n <= 256 ? 64 : 1024;
    return (need + unit - 1) / unit * unit;
}

// The capacity a full array of `capacity` elements grows to.
constexpr std::size_t HeapArrayGrowth(std::size_t capacity) {
    const std::size_t wanted = capacity < 512 ? capacity + 1 : capacity + capacity / 2;
    return HeapArrayBytes(wanted) / 4;
}

template <class T>
class HeapArray {
    // 4-byte values, or pointers (whose size the sizes below scale by).
    static_assert((sizeof(T) == 4 || std::is_pointer_v<T>) && std::is_trivially_copyable_v<T>,
                  "HeapArray holds 4-byte elements or pointers");

public:
    // Empty, with room for 16 (64 bytes).
    HeapArray() { Allocate(16); }
    // Empty, with room for n by the size rule.
    explicit HeapArray(std::size_t n) { Allocate(HeapArrayBytes(n) / 4); }
    // Over a buffer of the caller's, which the array never reallocates or frees.
    HeapArray(T* buffer, int capacity) : buffer_(buffer), capacity_(capacity), owns_(false) {}
    ~HeapArray() { Free(); }
    HeapArray(const HeapArray&) = delete;
    HeapArray& operator=(const HeapArray&) = delete;

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    bool OwnsBuffer() const { return owns_; }
    // No range check.
    T* At(int i) { return buffer_ + i; }
    const T* At(int i) const { return buffer_ + i; }
    T& operator[](int i) { return buffer_[i]; }
    const T& operator[](int i) const { return buffer_[i]; }
    // Elements copied by reallocations so far (for the benchmark).
    std::uint64_t ElementsCopied() const { return copied_; }

    // Inserts at index (-1, or past the end: appends). Throws std::bad_alloc
    // when the heap has no room (the array is unchanged then).
    void Insert(T value, int index = -1) {
        if (index < 0 || index > count_) index = count_;
        if (count_ == 0 && capacity_ < 1) {
            if (!owns_) throw std::runtime_error("Reserved is less than elements");
            Free();
            Allocate(16);
            if (!buffer_) throw std::bad_alloc();
        }
        if (capacity_ > count_) {
            std::memmove(buffer_ + index + 1, buffer_ + index, sizeof(T) * static_cast<std::size_t>(count_ - index));
            buffer_[index] = value;
            ++count_;
            return;
        }
        if (!owns_) throw std::runtime_error("You do not own the buffer!");
        const std::size_t capacity = HeapArrayGrowth(static_cast<std::size_t>(capacity_));
        T* grown = static_cast<T*>(std::malloc(capacity * sizeof(T)));
        if (!grown) throw std::bad_alloc();
        std::memcpy(grown, buffer_, sizeof(T) * static_cast<std::size_t>(index));
        grown[index] = value;
        std::memcpy(grown + index + 1, buffer_ + index, sizeof(T) * static_cast<std::size_t>(count_ - index));
        copied_ += static_cast<std::uint64_t>(count_);
        std::free(buffer_);
        buffer_ = grown;
        capacity_ = static_cast<int>(capacity);
        ++count_;
    }

    // Removes k elements at index i (-1: the last element); a run that
    // passes the end removes the last k.
    void Remove(int k, int i) {
        if (k <= 0 || count_ == 0) return;
        if (k > count_) k = count_;
        if (i < 0) i = count_ - 1;
        if (i + k > count_) i = count_ - k;
        std::memmove(buffer_ + i, buffer_ + i + k, sizeof(T) * static_cast<std::size_t>(count_ - i - k));
        count_ -= k;
        if (owns_ && capacity_ > count_ + 256) {
            const std::size_t capacity = HeapArrayBytes(static_cast<std::size_t>(count_)) / 4;
            if (T* smaller = static_cast<T*>(std::malloc(capacity * sizeof(T)))) {
                std::memcpy(smaller, buffer_, sizeof(T) * static_cast<std::size_t>(count_));
                std::free(buffer_);
                buffer_ = smaller;
                capacity_ = static_cast<int>(capacity);
            }
        }
    }

    // Takes n values from an outside buffer.
    void Assign(const T* values, int n, bool keepBuffer) {
        if (n < 0) n = 0;
        if (owns_) {
            if (!keepBuffer || capacity_ < n) {
                Free();
                Allocate(HeapArrayBytes(static_cast<std::size_t>(n)) / 4);
                if (!buffer_) throw std::bad_alloc();
            }
        } else if (!keepBuffer) {
            throw std::runtime_error("");
        } else if (capacity_ < n) {
            throw std::runtime_error("Reserved is less than elements");
        }
        count_ = n;
        if (n) std::memcpy(buffer_, values, sizeof(T) * static_cast<std::size_t>(n));
    }

    // Frees an owned buffer: empty, owning its future buffer, no capacity.
    void Clear() {
        Free();
        owns_ = true;
    }

private:
    void Allocate(std::size_t capacity) {
        buffer_ = static_cast<T*>(std::malloc(capacity * sizeof(T)));
        capacity_ = buffer_ ? static_cast<int>(capacity) : 0;
        count_ = 0;
        owns_ = true;
    }
    void Free() {
        if (owns_) std::free(buffer_);
        buffer_ = nullptr;
        capacity_ = 0;
        count_ = 0;
    }

    T* buffer_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
    bool owns_ = true;
    std::uint64_t copied_ = 0;
};

}  // namespace handheld
