/*
 * Packs bit fields into 32-bit words, in a fixed buffer or at the end of a vector. The other write
 * methods go through WriteBits, which reserves the bytes it needs, merges the value into the
 * current word and carries the rest into the next. Reserve is where the two targets differ: it
 * enlarges a vector but throws for a buffer.
 */
#include "engine/codecs/bitstream/BitWriter.h"

#include <algorithm>

#include "engine/codecs/object/CodecException.h"
#include "engine/core/io/Coding.h"

namespace kvcodec {

void CBitWriter::Start(BYTE* buffer, std::size_t size, std::uint64_t bitPos) {
    m_vector = nullptr;
    m_buffer = buffer;
    m_size = buffer ? size : 0;
    m_word = static_cast<std::size_t>(bitPos / 32);
    m_bit = static_cast<unsigned>(bitPos % 32);
    if (!buffer) WKVO::ThrowKvo(u"bit writer: no buffer");
}

void CBitWriter::Start(std::vector<BYTE>& out) {
    m_vector = &out;
    m_buffer = out.data();
    m_size = out.size();
    // Continues inside an unfinished word: a vector of 6 bytes starts at word 1, bit 16.
    m_word = out.size() / 4;
    m_bit = static_cast<unsigned>(out.size() % 4 * 8);
}

void CBitWriter::Reserve(std::size_t index, unsigned bitsInWord) {
    // Counts only the bytes touched, so 9 bits in word 1 need 4 + 2 = 6 bytes and a vector does
    // not grow to whole words.
    const std::size_t need = index * 4 + (bitsInWord + 7) / 8;
    if (need <= m_size) return;
    if (!m_vector) WKVO::ThrowKvo(u"bit writer: buffer too small");
    std::size_t cap = m_vector->capacity();
    // Doubling the capacity keeps many small writes from reallocating each time. Growth can move
    // the bytes, hence the fresh m_buffer below.
    if (cap < need) m_vector->reserve(std::max(need, cap * 2));
    m_vector->resize(need, 0);
    m_buffer = m_vector->data();
    m_size = m_vector->size();
}

std::uint32_t CBitWriter::LoadWord(std::size_t index) const {
    const std::size_t at = index * 4;
    if (at + 4 <= m_size) return decore::LoadUInt32(m_buffer + at);
    std::uint32_t w = 0;
    for (std::size_t i = 0; at + i < m_size; ++i) w |= std::uint32_t{m_buffer[at + i]} << (8 * i);
    return w;
}

void CBitWriter::StoreWord(std::size_t index, std::uint32_t w) {
    const std::size_t at = index * 4;
    if (at + 4 <= m_size) return decore::StoreUInt32(m_buffer + at, w);
    // At a partial last word only the bytes that exist are stored.
    for (std::size_t i = 0; at + i < m_size; ++i) m_buffer[at + i] = static_cast<BYTE>(w >> (8 * i));
}

void CBitWriter::WriteBits(unsigned n, std::uint32_t value) {
    if (n == 0) return;
    if (n > 32) WKVO::ThrowKvo(u"bit writer: more than 32 bits given");
    const std::uint64_t v = value & ((std::uint64_t{1} << n) - 1);
    const unsigned end = m_bit + n;
    // Both words are reserved before either is stored, so a write that does not fit the buffer
    // throws without changing it.
    Reserve(m_word, end >= 32 ? 32 : end);
    if (end > 32) Reserve(m_word + 1, end - 32);
    const std::uint32_t low = static_cast<std::uint32_t>(v << m_bit);
    StoreWord(m_word, m_bit == 0 ? low : LoadWord(m_word) | low);
    // Writing 8 bits at bit 28 puts the low 4 into this word; end is 36, so m_bit becomes 4 and v
    // >> 4 starts the next word.
    if (end >= 32) {
        ++m_word;
        m_bit = end - 32;
        // The bits that did not fit are assigned to the next word.
        if (m_bit) StoreWord(m_word, static_cast<std::uint32_t>(v >> (n - m_bit)));
    } else {
        m_bit = end;
    }
}

void CBitWriter::WriteBytes(const BYTE* data, std::size_t len) {
    std::size_t i = 0;
    if (m_bit == 0) {
        for (; i + 4 <= len; i += 4) WriteBits(32, decore::LoadUInt32(data + i));
    }
    for (; i < len; ++i) WriteBits(8, data[i]);
}

void CBitWriter::WriteGuid(const GUID& guid) {
    BYTE b[16];
    WriteGuidLE(guid, b);
    WriteBytes(b, 16);
}

void CBitWriter::WriteGroupCode(std::uint64_t value, unsigned k) {
    if (k == 0 || k > 31) WKVO::ThrowKvo(u"bit writer: bad group width");
    const std::uint64_t mask = (std::uint64_t{1} << k) - 1;
    for (;;) {
        const std::uint64_t rest = value >> k;
        // Group and continuation bit go out together, which k <= 31 keeps within 32 bits. At width
        // 7, 300 is written as 44 + 128 = 172 and then 2.
        WriteBits(k + 1, static_cast<std::uint32_t>((value & mask) | (rest ? std::uint64_t{1} << k : 0)));
        if (!rest) return;
        value = rest;
    }
}

void CBitWriter::AlignToByte() {
    const unsigned r = m_bit % 8;
    if (r) WriteBits(8 - r, 0);
}

std::uint64_t CBitWriter::GroupCodeBits(std::uint64_t value, unsigned k) {
    // Starts at one because value 0 still takes a group; 300 at width 7 takes two, 16 bits.
    std::uint64_t groups = 1;
    while (value >>= k) ++groups;
    return groups * (k + 1);
}

}  // namespace kvcodec
