/*
 * Reads bit fields from 32-bit words held in a buffer or delivered piecewise by a source. The
 * reads end up in ReadBits, which moves m_word and m_bit and calls Refill when the current piece
 * is used up. Refill adds the finished piece to m_consumed, so Position keeps counting across
 * pieces.
 */
#include "engine/codecs/bitstream/BitReader.h"

#include "engine/codecs/object/CodecException.h"
#include "engine/core/io/Coding.h"

namespace kvcodec {

void CBitReader::Attach(const BYTE* data, std::size_t size) {
    m_data = data;
    m_size = data ? size : 0;
    m_word = 0;
    m_bit = 0;
    m_consumed = 0;
    m_source = nullptr;
}

void CBitReader::Attach(CWordSource* source) {
    // Clears the state first; this also resets m_source, so the source must be assigned
    // afterwards.
    Attach(nullptr, 0);
    m_source = source;
    if (m_source && m_source->Refill()) {
        m_data = m_source->Words();
        m_size = m_source->ByteCount() / 4 * 4;
    }
}

void CBitReader::End() { WKVO::ThrowKvo(u"bit reader: end of data"); }

std::uint32_t CBitReader::Word(std::size_t index) const {
    const std::size_t at = index * 4;
    if (at + 4 <= m_size) return decore::LoadUInt32(m_data + at);
    // A partial last word is built from the bytes present, with zeros above them.
    std::uint32_t w = 0;
    for (std::size_t i = 0; at + i < m_size; ++i) w |= std::uint32_t{m_data[at + i]} << (8 * i);
    return w;
}

bool CBitReader::Refill() {
    if (!m_source) return false;
    // Loops because a piece may hold no whole word; such pieces are passed over.
    while (m_source->Refill()) {
        m_consumed += std::uint64_t{m_word} * 32;
        m_data = m_source->Words();
        m_size = m_data ? m_source->ByteCount() / 4 * 4 : 0;
        m_word = 0;
        if (m_size) return true;
    }
    return false;
}

std::uint32_t CBitReader::ReadBits(unsigned n) {
    if (n == 0) return 0;
    if (n > 32) WKVO::ThrowKvo(u"bit reader: more than 32 bits asked");
    // For a buffer the whole request is checked before the position moves; a source is checked
    // word by word, as more may come.
    if (!m_source && n > Available()) End();
    if (m_word * 4 >= m_size && !Refill()) End();
    std::uint64_t v = Word(m_word) >> m_bit;
    // Reading 8 bits at bit 28 takes 4 here; s becomes 36, so 4 more come from the next word,
    // shifted up by 4.
    const unsigned taken = 32 - m_bit;  // bits that the current word gives
    unsigned s = m_bit + n;
    if (s >= 32) {
        ++m_word;
        s -= 32;
        // Only when bits remain: 32 bits at bit 0 take the whole word and
        // never touch the next one.
        if (s != 0) {
            if (m_word * 4 >= m_size && !Refill()) End();
            v |= std::uint64_t{Word(m_word)} << taken;
        }
    }
    m_bit = s;
    return static_cast<std::uint32_t>(v & ((std::uint64_t{1} << n) - 1));
}

GUID CBitReader::ReadGuid() {
    BYTE b[16];
    ReadBytes(b, 16);
    return ReadGuidLE(b);
}

void CBitReader::ReadBytes(BYTE* out, std::size_t len) {
    std::size_t i = 0;
    if (m_bit == 0) {
        for (; i + 4 <= len; i += 4) decore::StoreUInt32(out + i, ReadBits(32));
    }
    for (; i < len; ++i) out[i] = static_cast<BYTE>(ReadBits(8));
}

std::uint64_t CBitReader::ReadGroupCode(unsigned k) {
    if (k == 0 || k > 31) WKVO::ThrowKvo(u"bit reader: bad group width");
    std::uint64_t v = 0;
    for (unsigned shift = 0;; shift += k) {
        const std::uint64_t g = ReadBits(k);
        const bool more = ReadBits(1) != 0;
        // At width 7 the tenth group has shift 63 and may only be 0 or 1. The tests on shift come
        // first so that g is never shifted by 64 or more.
        if (shift >= 64 || (shift > 0 && (g >> (64 - shift)) != 0)) WKVO::ThrowKvo(u"bit reader: group code too long");
        v |= g << shift;
        if (!more) return v;
    }
}

void CBitReader::AlignToByte() {
    const unsigned r = m_bit % 8;
    if (r) ReadBits(8 - r);
}

}  // namespace kvcodec
