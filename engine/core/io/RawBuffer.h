// Owned, grow-only byte buffer {capacity, data}.
//
// Reserve(n) keeps the block while n fits; otherwise it drops the old block
// (contents are not carried over) and allocates the smallest multiple of 8
// bytes above n, so at least n + 1 bytes are usable. The recorded capacity is
// n, not the rounded size, so a later Reserve(n + 1) reallocates.
#pragma once

#include <cstdint>
#include <new>

class CRawBuffer {
public:
    CRawBuffer() noexcept = default;
    ~CRawBuffer() { Free(); }
    CRawBuffer(const CRawBuffer&) = delete;
    CRawBuffer& operator=(const CRawBuffer&) = delete;
    CRawBuffer(CRawBuffer&& other) noexcept : m_capacity(other.m_capacity), m_data(other.m_data) {
        other.m_capacity = 0;
        other.m_data = nullptr;
    }
    CRawBuffer& operator=(CRawBuffer&& other) noexcept {
        if (this != &other) {
            Free();
            m_capacity = other.m_capacity;
            m_data = other.m_data;
            other.m_capacity = 0;
            other.m_data = nullptr;
        }
        return *this;
    }

    // Returns a block of at least n + 1 bytes (the current one when n fits).
    // An allocation failure throws std::bad_alloc and leaves the buffer empty.
    void* Reserve(std::int32_t n) {
        if (n <= m_capacity) return m_data;
        Free();
        const std::size_t bytes = (static_cast<std::size_t>(n) + 8) & ~static_cast<std::size_t>(7);
        m_data = static_cast<std::uint8_t*>(::operator new(bytes));
        m_capacity = n;
        return m_data;
    }

    void Free() noexcept {
        ::operator delete(m_data);
        m_data = nullptr;
        m_capacity = 0;
    }

    std::int32_t Capacity() const noexcept { return m_capacity; }
    void* Data() const noexcept { return m_data; }

private:
    std::int32_t m_capacity = 0;
    std::uint8_t* m_data = nullptr;
};
