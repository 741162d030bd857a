/*
 * Edits and searches bits a 32-bit word at a time; Write and Flip call Resize for a bit past the
 * end, and Resize keeps the unused bits of the last word zero, so LowestSet can test whole words.
 */
#include "engine/iob/BitString.h"

void BitString::Resize(std::uint32_t n) {
    m_words.resize((static_cast<std::uint64_t>(n) + 31) / 32, 0u);
    m_bits = n;
    if (n % 32 != 0) m_words.back() &= (1u << (n % 32)) - 1u;
}

void BitString::Write(std::uint32_t i, bool on) {
    if (i >= m_bits) Resize(i + 1);
    const std::uint32_t mask = 1u << (i % 32);
    if (on)
        m_words[i / 32] |= mask;
    else
        m_words[i / 32] &= ~mask;
}

void BitString::Flip(std::uint32_t a, std::uint32_t b) {
    if (b < a) return;
    if (b >= m_bits) Resize(b + 1);
    for (std::uint32_t w = a / 32; w <= b / 32; ++w) {
        const std::uint32_t lo = w == a / 32 ? a % 32 : 0;
        const std::uint32_t hi = w == b / 32 ? b % 32 : 31;
        // A shift by 32 is undefined, hence the separate case for hi 31. For a = 30, b = 33 the
        // masks are 0xC0000000 and 0x3.
        const std::uint32_t mask = (hi == 31 ? ~0u : ((1u << (hi + 1)) - 1u)) & ~((1u << lo) - 1u);
        m_words[w] ^= mask;
    }
}

std::int64_t BitString::LowestSet() const noexcept {
    for (std::size_t w = 0; w < m_words.size(); ++w)
        if (m_words[w] != 0) return static_cast<std::int64_t>(w * 32 + static_cast<unsigned>(__builtin_ctz(m_words[w])));
    return -1;
}
