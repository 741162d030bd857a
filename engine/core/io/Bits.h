// Bit fields in byte buffers.
//
// Least significant bit first (the table codings, index pages, catalogue
// streams): stream bit p is bit p % 8 of byte p / 8, that is bit p % 32 of
// the little-endian 32-bit word p / 32; bit j of an n-bit value is stream
// bit p + j.
//
// Most significant bit first (the sound keys): the first bit of a byte is
// its bit 7, and a value's highest bit comes first.
//
// The unchecked forms touch the 8 bytes from byte p / 8 on; the Within and
// Checked forms never touch a byte at or past size and report an overrun
// by returning false (nothing read or written).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/io/Coding.h"

namespace decore::bits {

// The low n bits set, n <= 32 (Mask32) or n <= 64 (Mask64).
constexpr std::uint32_t Mask32(unsigned n) { return n >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << n) - 1u; }
constexpr std::uint64_t Mask64(unsigned n) { return n ? ~std::uint64_t{0} >> (64 - n) : 0; }

// ---- least significant bit first -------------------------------------------

// The bits from pos on; at least 57 of them are stream bits.
inline std::uint64_t Peek64(const std::uint8_t* data, std::uint64_t pos) {
    return LoadUInt64(data + (pos >> 3)) >> (pos & 7);
}

// As Peek64, with zeros for the bytes at and past size.
inline std::uint64_t Peek64Within(const std::uint8_t* data, std::size_t size, std::uint64_t pos) {
    const std::uint64_t byte = pos >> 3;
    if (byte + 8 <= size) return LoadUInt64(data + byte) >> (pos & 7);
    std::uint64_t w = 0;
    for (std::uint64_t k = byte; k < size; ++k) w |= std::uint64_t{data[k]} << (8 * (k - byte));
    return w >> (pos & 7);
}

// The n bits at pos, n <= 57.
inline std::uint64_t Read(const std::uint8_t* data, std::uint64_t pos, unsigned n) {
    return Peek64(data, pos) & Mask64(n);
}

// The n bits at pos, n <= 57; false when they pass the end of size bytes.
inline bool ReadChecked(const std::uint8_t* data, std::size_t size, std::uint64_t pos, unsigned n,
                        std::uint64_t* out) {
    const std::uint64_t bits = std::uint64_t{size} * 8;
    if (pos > bits || bits - pos < n) return false;
    *out = n ? Peek64Within(data, size, pos) & Mask64(n) : 0;
    return true;
}

// Sets the n bits at pos to the low n bits of v, n <= 57; other bits keep
// their values.
inline void Write(std::uint8_t* data, std::uint64_t pos, std::uint64_t v, unsigned n) {
    const unsigned at = static_cast<unsigned>(pos & 7);
    const std::uint64_t mask = Mask64(n) << at;
    std::uint8_t* p = data + (pos >> 3);
    StoreUInt64(p, (LoadUInt64(p) & ~mask) | ((v << at) & mask));
}

// As Write; false when the bits pass the end of size bytes.
inline bool WriteChecked(std::uint8_t* data, std::size_t size, std::uint64_t pos, std::uint64_t v, unsigned n) {
    const std::uint64_t bits = std::uint64_t{size} * 8;
    if (n > 57 || pos > bits || bits - pos < n) return false;
    v &= Mask64(n);
    for (std::uint64_t k = pos >> 3; n > 0; ++k) {
        const unsigned at = static_cast<unsigned>(pos & 7);
        const unsigned take = n < 8 - at ? n : 8 - at;
        const unsigned mask = Mask32(take) << at;
        data[k] = static_cast<std::uint8_t>((data[k] & ~mask) | ((static_cast<unsigned>(v) << at) & mask));
        v >>= take;
        pos += take;
        n -= take;
    }
    return true;
}

// One 32-bit word of a stream being filled or drained, at bit `at` < 32.
// Deposit ORs v (no bits above its width) in at `at` and returns the bits
// that pass the word's end, for bit 0 of the next word.
constexpr std::uint32_t Deposit(std::uint32_t& word, unsigned at, std::uint32_t v) {
    word |= v << at;
    return at ? v >> (32 - at) : 0;
}
// The n bits of word from bit `at` on, n <= 32 - at.
constexpr std::uint32_t Extract(std::uint32_t word, unsigned at, unsigned n) { return (word >> at) & Mask32(n); }

// Appends to a byte sequence: bytes complete as bits arrive.
class LsbAccumulator {
public:
    // The low n bits of v, n <= 32.
    void Put(std::uint64_t v, unsigned n) {
        m_acc |= (v & Mask64(n)) << m_held;
        m_held += n;
    }
    // The next complete byte; false when fewer than 8 bits are held.
    bool TakeByte(std::uint8_t* out) {
        if (m_held < 8) return false;
        *out = static_cast<std::uint8_t>(m_acc);
        m_acc >>= 8;
        m_held -= 8;
        return true;
    }
    // The last, partial byte (zero bits above the held ones); false when
    // nothing is held.
    bool TakeRest(std::uint8_t* out) {
        if (m_held == 0) return false;
        *out = static_cast<std::uint8_t>(m_acc);
        m_acc >>= 8;
        m_held = m_held > 8 ? m_held - 8 : 0;
        return true;
    }
    unsigned Held() const { return m_held; }

private:
    std::uint64_t m_acc = 0;
    unsigned m_held = 0;
};

// ---- most significant bit first --------------------------------------------

// Packs values into bytes, highest bit first. The pending byte holds its
// bits from bit 7 down.
class MsbPacker {
public:
    void Reset() {
        m_partial = 0;
        m_held = 0;
    }
    // The low n bits of code, n <= 32; emit(byte) takes each completed byte
    // and stops the packing by returning false (Put then returns false, the
    // byte still pending).
    template <class Emit>
    bool Put(std::uint32_t code, unsigned n, Emit&& emit) {
        while (n > 0) {
            const unsigned take = n < 8 - m_held ? n : 8 - m_held;
            n -= take;
            m_partial = static_cast<std::uint8_t>(m_partial | (((code >> n) & Mask32(take)) << (8 - m_held - take)));
            m_held += take;
            if (m_held == 8) {
                if (!emit(m_partial)) return false;
                m_partial = 0;
                m_held = 0;
            }
        }
        return true;
    }
    // The pending byte and its count of bits (0 to 7; 8 after a refused
    // byte).
    std::uint8_t Partial() const { return m_partial; }
    unsigned Held() const { return m_held; }

private:
    std::uint8_t m_partial = 0;
    unsigned m_held = 0;
};

}  // namespace decore::bits
