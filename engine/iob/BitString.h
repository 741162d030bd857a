// Growable bit vector: bit i is bit (i mod 32) of word i / 32. Setting,
// clearing or inverting a bit past the end grows the vector to that bit
// first (new bits clear).
#pragma once

#include <cstdint>
#include <vector>

class BitString {
public:
    std::uint32_t Size() const noexcept { return m_bits; }
    bool Get(std::uint32_t i) const noexcept { return i < m_bits && (m_words[i / 32] >> (i % 32) & 1u) != 0; }
    void Set(std::uint32_t i) { Write(i, true); }
    void Clear(std::uint32_t i) { Write(i, false); }
    void Write(std::uint32_t i, bool on);
    // Inverts bits a to b inclusive (a <= b).
    void Flip(std::uint32_t a, std::uint32_t b);
    // Grows or shrinks to n bits; bits past the end are cleared.
    void Resize(std::uint32_t n);
    // Lowest set bit, or -1.
    std::int64_t LowestSet() const noexcept;

private:
    std::uint32_t m_bits = 0;
    std::vector<std::uint32_t> m_words;
};
