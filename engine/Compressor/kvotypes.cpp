/*
 * Implements the bit stream the compressors write to: a word-aligned buffer filled from the lowest
 * bit up, with an optional header in front. Reserve sets up the buffer and rewinds it, the write
 * calls move the cursor m_cur and m_pos, and Finish fixes the length. Bits are ORed into the
 * current word, so a word must be cleared when the cursor steps onto it. Positions count bytes
 * from m_start and include the header.
 */
#include "engine/Compressor/kvotypes.h"

#include <cstring>
#include <new>

#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"

namespace kvodb_utils {

namespace {
constexpr const char* kFile = "Compressor\\kvotypes";
// Room behind the reserved size for the unchecked tail of a column.
constexpr int kSpare = 1008;
// The limit lies this far behind the reserved size.
constexpr int kLimitSlack = 100;

[[noreturn]] void Overflow(int line) { decore::ThrowMessage(decore::SourcePosition(kFile, line), "compressor buffer overflow"); }

using decore::bits::Mask32;
}  // namespace

// Returns null when the allocation fails instead of throwing.
CdfBufStream* CdfBufStream::Create(bool withHeader) { return new (std::nothrow) CdfBufStream(withHeader); }

bool CdfBufferBitStream::Rewind() {
    if (!m_start) return true;
    std::memset(m_start, 0, static_cast<std::size_t>(m_headerReserve));
    m_cur = reinterpret_cast<std::uint32_t*>(m_start + m_headerReserve);
    *m_cur = 0;
    m_pos = 0;
    // The first sum starts at the header, whose zeroed bytes add nothing as long as WriteHeader
    // comes later.
    m_sumMark = m_start;
    return true;
}

// Drops whatever was written before, as it ends in Rewind. The bound on n keeps the int additions
// below from overflowing.
void CdfBufferBitStream::Reserve(int n) {
    if (n < 0 || n > 0x3FFFFFFF) Overflow(__LINE__);
    auto* raw = static_cast<std::uint8_t*>(m_raw.Reserve(n + m_headerReserve + kSpare));
    const auto addr = reinterpret_cast<std::uintptr_t>(raw);
    // Moves up to the next multiple of 4 for the word writes: an address ending in binary 01 moves
    // by 3, an aligned one by 0.
    m_start = raw + ((4 - (addr & 3)) & 3);
    m_end = raw + n + m_headerReserve + kSpare - 4;  // last whole word that fits
    m_limit = raw + n + m_headerReserve + kLimitSlack;
    Rewind();
}

void CdfBufferBitStream::CheckRoom(std::uint64_t endByte) const {
    // Writes that the limit does not watch must still stay inside the buffer.
    if (m_start == nullptr || endByte > static_cast<std::uint64_t>(m_end - m_start)) Overflow(__LINE__);
}

void CdfBufferBitStream::RaiseOverflow() { Overflow(__LINE__); }

void CdfBufferBitStream::WriteBit(std::uint32_t b) { WriteBits(b & 1u, 1); }

void CdfBufferBitStream::WriteWord(std::uint32_t v) { WriteBits(v, 32); }

void CdfBufferBitStream::WriteWordPair(std::uint32_t low, std::uint32_t high) {
    WriteWord(low);
    WriteWord(high);
}

// Example: with m_pos 30 and n 40, 2 bits fill the current word, 32 the next, and 6 go into a
// third, leaving m_pos at 6. An exact fill also takes the long path, so m_pos ends at 0 in a
// cleared word and not at 32.
void CdfBufferBitStream::WriteOnes(std::uint32_t n) {
    if (n == 0) return;
    if (m_pos + n < 32) {
        *m_cur |= Mask32(n) << m_pos;
        m_pos += n;
        return;
    }
    // Whole words of ones: make sure they fit the buffer before writing them.
    const std::uint64_t bitEnd = static_cast<std::uint64_t>(reinterpret_cast<std::uint8_t*>(m_cur) - m_start) * 8 + m_pos + n;
    CheckRoom(bitEnd / 8 + 4);
    *m_cur |= 0xFFFFFFFFu << m_pos;
    n -= 32 - m_pos;
    ++m_cur;
    while (n >= 32) {
        *m_cur++ = 0xFFFFFFFFu;
        n -= 32;
    }
    *m_cur = Mask32(n);
    m_pos = n;
}

// Stores four bytes last to first: 1 2 3 4 goes out as 4 3 2 1.
void CdfBufferBitStream::WriteReversedBytes(const std::uint8_t* p) {
    WriteBits(p[3], 8);
    WriteBits(p[2], 8);
    WriteBits(p[1], 8);
    WriteBits(p[0], 8);
}

// Takes the low n bytes of the one value at p; an n above 4 counts as 4.
void CdfBufferBitStream::WriteBytesOf(const std::int32_t* p, unsigned n) {
    if (n > 4) n = 4;
    WriteBits(static_cast<std::uint32_t>(*p), 8 * n);
}

void CdfBufferBitStream::WriteBytes(const void* p, unsigned n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    for (unsigned i = 0; i < n / 4; ++i, b += 4) {
        std::uint32_t w;
        // Copied through memcpy because b need not be word-aligned.
        std::memcpy(&w, b, 4);
        WriteWord(w);
    }
    for (unsigned i = 0; i < n % 4; ++i) WriteBits(b[i], 8);
}

// Groups of 5 bits, lowest first, with 32 marking that more follow: 100 is written as 36 (4 + 32)
// and then 3. Zero still takes one group.
void CdfBufferBitStream::WriteVar5(std::uint32_t v) {
    while (v >= 32) {
        WriteBits((v & 31u) | 32u, 6);
        v >>= 5;
    }
    WriteBits(v, 6);
}

void CdfBufferBitStream::WriteVar5_64(std::uint64_t v) {
    while (v >= 32) {
        WriteBits(static_cast<std::uint32_t>(v & 31u) | 32u, 6);
        v >>= 5;
    }
    WriteBits(static_cast<std::uint32_t>(v), 6);
}

// The same scheme with 7 bits and the mark 128: 300 gives 172 and then 2.
void CdfBufferBitStream::WriteVar7(std::uint32_t v) {
    while (v >= 128) {
        WriteBits((v & 127u) | 128u, 8);
        v >>= 7;
    }
    WriteBits(v, 8);
}

// Skipped bits stay zero, since the word was cleared beforehand. Position 25 rounds up to 32,
// which means the start of the next word.
void CdfBufferBitStream::AlignByte() {
    m_pos = (m_pos + 7) & ~7u;
    if (m_pos == 32) {
        ++m_cur;
        CheckRoom(static_cast<std::uint64_t>(reinterpret_cast<std::uint8_t*>(m_cur) - m_start) + 4);
        *m_cur = 0;
        m_pos = 0;
    }
}

// Sums the bytes since the previous call, modulo 65536, and moves the mark. Without a header
// reserve it only aligns and returns 0.
std::uint16_t CdfBufferBitStream::AlignAndSum() {
    AlignByte();
    if (!m_headerReserve) return 0;
    std::uint8_t* here = reinterpret_cast<std::uint8_t*>(m_cur) + m_pos / 8;
    std::uint32_t sum = 0;
    for (const std::uint8_t* p = m_sumMark; p < here; ++p) sum += *p;
    m_sumMark = here;
    return static_cast<std::uint16_t>(sum);
}

void CdfBufferBitStream::WriteHeader(std::uint16_t a, std::uint16_t b) {
    // Without a header reserve the first bytes are coded data: leave them.
    if (!m_headerReserve || !m_start) return;
    decore::StoreUInt16(m_start, a);
    decore::StoreUInt16(m_start + 2, b);
}

// Example: 5 bytes at position 6 end at 11, so the cursor goes to the word at 8 with m_pos 24. The
// final mask clears the rest of that word, which the memset did not reach.
void CdfBufferBitStream::WriteZeroBytes(unsigned n) {
    AlignByte();
    const std::uint64_t at = static_cast<std::uint64_t>(GetBytePosition());
    CheckRoom(at + n + 4);
    std::memset(m_start + at, 0, n);
    const std::uint64_t next = at + n;
    m_cur = reinterpret_cast<std::uint32_t*>(m_start + (next & ~std::uint64_t{3}));
    m_pos = static_cast<unsigned>(next & 3) * 8;
    *m_cur &= Mask32(m_pos);
}

// A partly filled byte is not counted; call AlignByte first for an exact end.
int CdfBufferBitStream::GetBytePosition() const {
    if (!m_start) return 0;
    return static_cast<int>(reinterpret_cast<const std::uint8_t*>(m_cur) - m_start) + static_cast<int>(m_pos / 8);
}

// Overwrites bytes at a position as given by GetBytePosition; neither the cursor nor the sum mark
// moves.
int CdfBufferBitStream::WriteAt(int pos, const void* src, int len) {
    if (pos < 0 || len < 0) Overflow(__LINE__);
    CheckRoom(static_cast<std::uint64_t>(pos) + static_cast<std::uint64_t>(len));
    std::memcpy(m_start + pos, src, static_cast<std::size_t>(len));
    return len;
}

void CdfBufferBitStream::Finish() {
    if (!m_start) {
        m_length = 0;
        return;
    }
    AlignByte();
    m_length = static_cast<int>(reinterpret_cast<std::uint8_t*>(m_cur) - m_start) + static_cast<int>((m_pos + 7) / 8);
}

}  // namespace kvodb_utils
