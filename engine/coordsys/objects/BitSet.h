// Bit set with a count of its set bits and cursor-assisted rank and select.
//
// Bit n is bit (n mod 8) of byte n / 8. Rank and Select keep a cursor (a
// byte index and the set bits before it), so scans with growing arguments
// cost one pass over the bytes in all.
#pragma once

#include <cstdint>

class CBitSet {
public:
    CBitSet() = default;
    ~CBitSet() { delete[] m_bytes; }
    CBitSet(const CBitSet&) = delete;
    CBitSet& operator=(const CBitSet&) = delete;

    // n bits, contents undefined; n >= 2^32 - 7 raises CMemoryException.
    void Allocate(std::uint32_t n);
    // n bits, all clear.
    void Resize(std::uint32_t n);
    // Resize, with the nominal size n and population 0.
    void Reset(std::uint32_t n);
    // Header only: frees nothing, forgets the bytes' contents' counts.
    void Clear();

    bool Test(std::uint32_t n) const { return n < m_bitCount && ((m_bytes[n >> 3] >> (n & 7)) & 1) != 0; }
    // Sets or clears without counting.
    void Assign(std::uint32_t n, bool flag);
    void SetCounted(std::uint32_t n);
    void ClearCounted(std::uint32_t n);
    void ClearAll();
    void SetAll();

    // Set bits among 0 .. n - 1.
    std::uint32_t Rank(std::uint32_t n);
    // Position of the set bit of rank k; 0 when there is none (which cannot
    // be told from bit 0: use Find).
    std::uint32_t Select(std::uint32_t k);
    // As Select, false when there is no set bit of rank k.
    bool Find(std::uint32_t k, std::uint32_t* position);

    std::uint32_t BitCount() const noexcept { return m_bitCount; }
    std::uint32_t ByteCount() const noexcept { return m_byteCount; }
    std::uint32_t Population() const noexcept { return m_population; }
    const std::uint8_t* Bytes() const noexcept { return m_bytes; }

private:
    void ResetCursor() noexcept { m_cursorByte = m_cursorCount = 0; }

    std::uint8_t* m_bytes = nullptr;
    std::uint32_t m_allocated = 0;
    std::uint32_t m_byteCount = 0;
    std::uint32_t m_bitCount = 0;
    std::uint32_t m_cursorCount = 0;
    std::uint32_t m_cursorByte = 0;
    std::uint32_t m_nominal = 0;
    std::uint32_t m_population = 0;
};
