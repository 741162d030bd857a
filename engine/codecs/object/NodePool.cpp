/*
 * Growable storage for elements of one size, with an index vector resized in step with the block.
 * Alloc hands out the next slot and calls reserve when none is left; growth moves the block, so
 * hold indexes across an Alloc, not pointers from At.
 */
#include "engine/codecs/object/NodePool.h"

#include <cstring>
#include <new>

#include "engine/codecs/object/CodecException.h"

namespace kvcodec {

Allocator::Allocator(std::size_t elementSize, std::size_t capacity) : m_elementSize(elementSize ? elementSize : 1) {
    if (capacity) reserve(capacity);
}

void Allocator::reserve(std::size_t n) {
    if (m_capacity >= n) return;
    try {
        if (n > SIZE_MAX / m_elementSize) throw std::bad_alloc();
        // Built aside first, so a failed allocation leaves the old block and capacity in use.
        auto block = std::make_unique<unsigned char[]>(n * m_elementSize);
        if (m_used) std::memcpy(block.get(), m_data.get(), m_used * m_elementSize);
        m_index.resize(n);
        for (std::size_t i = m_capacity; i < n; ++i) m_index[i] = static_cast<std::uint32_t>(i);
        m_data = std::move(block);
        m_capacity = n;
    } catch (const std::bad_alloc&) {
        WKVO::ThrowKvo(u"no_memory in Allocator::reserve(size_t)");
    } catch (const std::length_error&) {
        WKVO::ThrowKvo(u"no_memory in Allocator::reserve(size_t)");
    }
}

std::size_t Allocator::Alloc() {
    if (m_used == m_capacity) reserve(m_capacity ? m_capacity * 2 : 16);
    // Cleared here because Reset leaves old bytes in the block.
    std::memset(At(m_used), 0, m_elementSize);
    return m_used++;
}

}  // namespace kvcodec
