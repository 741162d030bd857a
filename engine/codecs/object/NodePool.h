// Pool of fixed-size nodes (the Huffman coder's 8-byte tree nodes): one
// block of capacity elements, an index vector beside it, elements handed
// out in order and addressed by index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kvcodec {

class Allocator {
public:
    // reserve (capacity) when capacity is not 0.
    Allocator(std::size_t elementSize, std::size_t capacity);

    // Nothing when the capacity is already n or more; otherwise a block of n
    // elements with the used data copied. Out of memory throws
    // WKVO::KvoException "no_memory in Allocator::reserve(size_t)".
    void reserve(std::size_t n);
    // A new zeroed element (the capacity doubles when full); its index.
    std::size_t Alloc();
    void* At(std::size_t index) { return m_data.get() + index * m_elementSize; }
    const void* At(std::size_t index) const { return m_data.get() + index * m_elementSize; }
    // Forgets every element; the block stays.
    void Reset() { m_used = 0; }

    std::size_t size() const { return m_used; }
    std::size_t capacity() const { return m_capacity; }
    std::size_t ElementSize() const { return m_elementSize; }

private:
    std::vector<std::uint32_t> m_index;
    std::unique_ptr<unsigned char[]> m_data;
    std::size_t m_elementSize;
    std::size_t m_capacity = 0;
    std::size_t m_used = 0;
};

}  // namespace kvcodec
