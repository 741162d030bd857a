/*
 * Packs bits eight to a byte and answers two inverse questions: how many set bits lie before a
 * position, and where the set bit of a given rank is. Rank and Find share one cursor and move it
 * on from where the last call left it. SetCounted and ClearCounted keep the population and the
 * cursor count in step with the bytes, while Assign touches neither.
 */
#include "engine/coordsys/objects/BitSet.h"

#include <cstring>

#include "platform/mfc/exceptions.h"

namespace {

constexpr std::uint8_t kNibble[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

std::uint32_t Pop8(std::uint8_t b) { return kNibble[b & 15] + kNibble[b >> 4]; }

}  // namespace

void CBitSet::Allocate(std::uint32_t n) {
    delete[] m_bytes;
    m_bytes = nullptr;
    m_allocated = m_byteCount = m_bitCount = 0;
    m_cursorCount = m_cursorByte = m_nominal = m_population = 0;
    // From 2^32 - 7 upwards n + 7 would wrap past 32 bits and give far too few bytes. The old
    // array and counts are already gone here, so a throw leaves an empty set.
    if (n >= 4294967289u) AfxThrowMemoryException();
    const std::uint32_t bytes = (n + 7) / 8;
    if (bytes) m_bytes = new std::uint8_t[bytes];
    m_allocated = m_byteCount = bytes;
    m_bitCount = n;
}

void CBitSet::Resize(std::uint32_t n) {
    Allocate(n);
    if (m_byteCount) std::memset(m_bytes, 0, m_byteCount);
}

void CBitSet::Reset(std::uint32_t n) {
    Resize(n);
    m_nominal = n;
}

void CBitSet::Clear() {
    delete[] m_bytes;
    m_bytes = nullptr;
    m_allocated = m_byteCount = m_bitCount = 0;
    m_cursorCount = m_cursorByte = m_nominal = m_population = 0;
}

void CBitSet::Assign(std::uint32_t n, bool flag) {
    if (n >= m_bitCount) return;
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << (n & 7));
    if (flag) m_bytes[n >> 3] |= bit;
    else m_bytes[n >> 3] &= static_cast<std::uint8_t>(~bit);
}

void CBitSet::SetCounted(std::uint32_t n) {
    if (n >= m_bitCount || Test(n)) return;
    Assign(n, true);
    ++m_population;
    // Bits in bytes the cursor has passed are part of m_cursorCount; without this step later ranks
    // would be off by one.
    if ((n >> 3) < m_cursorByte) ++m_cursorCount;
}

void CBitSet::ClearCounted(std::uint32_t n) {
    if (n >= m_bitCount || !Test(n)) return;
    Assign(n, false);
    --m_population;
    if ((n >> 3) < m_cursorByte) --m_cursorCount;
}

void CBitSet::ClearAll() {
    if (m_byteCount) std::memset(m_bytes, 0, m_byteCount);
    m_population = 0;
    ResetCursor();
}

void CBitSet::SetAll() {
    if (m_byteCount) {
        std::memset(m_bytes, 0xFF, m_byteCount);
        // Clears the unused high bits of the last byte, which Pop8 would count: 10 bits take 2
        // bytes, 16 - 10 = 6, and 0xFF >> 6 keeps the low 2 bits.
        m_bytes[m_byteCount - 1] &= static_cast<std::uint8_t>(0xFFu >> (m_byteCount * 8 - m_bitCount));
    }
    m_population = m_nominal;
    ResetCursor();
}

std::uint32_t CBitSet::Rank(std::uint32_t n) {
    const std::uint32_t target = n >> 3;
    if (m_cursorByte > target) ResetCursor();
    while (m_cursorByte < target && m_cursorByte < m_byteCount) m_cursorCount += Pop8(m_bytes[m_cursorByte++]);
    if (target >= m_byteCount) return m_cursorCount;
    const std::uint8_t below = static_cast<std::uint8_t>(m_bytes[target] & ((1u << (n & 7)) - 1));
    return m_cursorCount + Pop8(below);
}

bool CBitSet::Find(std::uint32_t k, std::uint32_t* position) {
    if (k < m_cursorCount) {
        // Restarts from byte 0 when k is nearer to it than to the cursor, else walks back: with
        // 100 bits passed, k = 30 restarts and k = 80 walks back.
        if (k < m_cursorCount - k) {
            ResetCursor();
        } else {
            while (m_cursorByte > 0 && m_cursorCount > k) m_cursorCount -= Pop8(m_bytes[--m_cursorByte]);
        }
    }
    // Stops at the byte holding rank k, counted from 0. For bytes 0x05, 0x10 and k = 2 the first
    // byte's 2 bits are passed, and bit 4 of the second gives position 12.
    while (m_cursorByte < m_byteCount && m_cursorCount + Pop8(m_bytes[m_cursorByte]) <= k)
        m_cursorCount += Pop8(m_bytes[m_cursorByte++]);
    if (m_cursorByte >= m_byteCount) {
        ResetCursor();
        return false;
    }
    std::uint32_t want = k - m_cursorCount;  // set bits to pass inside the byte
    const std::uint8_t b = m_bytes[m_cursorByte];
    for (std::uint32_t bit = 0; bit < 8; ++bit) {
        if ((b >> bit) & 1) {
            if (want == 0) {
                *position = m_cursorByte * 8 + bit;
                return true;
            }
            --want;
        }
    }
    ResetCursor();
    return false;
}

std::uint32_t CBitSet::Select(std::uint32_t k) {
    std::uint32_t position = 0;
    return Find(k, &position) ? position : 0;
}
