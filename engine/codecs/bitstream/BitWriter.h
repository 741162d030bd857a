// Bit writer of the codec objects' section files: the mirror of
// BitReader.h, same layout (little-endian 32-bit words filled from bit 0,
// values low bits first, group codes of k bits each followed by a
// continuation bit).
//
// The writer fills either a caller's buffer of fixed size (sized beforehand
// from an object's size in bits; a write past it throws) or a byte vector
// that grows as bits are written. A word is assigned when its first bit is
// written and further bits are OR-ed into it, so a fixed buffer need not be
// zeroed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win32/types.h"

namespace kvcodec {

class CBitWriter {
public:
    CBitWriter() = default;
    // Writes into size bytes at buffer, first bit at bitPos.
    CBitWriter(BYTE* buffer, std::size_t size, std::uint64_t bitPos = 0) { Start(buffer, size, bitPos); }
    // Appends to out (bits written so far are kept; the writer starts at the
    // vector's end).
    explicit CBitWriter(std::vector<BYTE>& out) { Start(out); }

    void Start(BYTE* buffer, std::size_t size, std::uint64_t bitPos = 0);
    void Start(std::vector<BYTE>& out);

    // The low n bits (0..32) of value.
    void WriteBits(unsigned n, std::uint32_t value);
    void WriteBit(bool bit) { WriteBits(1, bit ? 1u : 0u); }
    void WriteWord(std::uint32_t value) { WriteBits(32, value); }
    void WriteByte(std::uint32_t value) { WriteBits(8, value); }
    // Word by word when the position is a multiple of 32, else byte by byte.
    void WriteBytes(const BYTE* data, std::size_t len);
    void WriteGuid(const GUID& guid);
    // Group codes; width k from 1 to 31.
    void WriteVU7(std::uint64_t value) { WriteGroupCode(value, 7); }
    void WriteVU15(std::uint64_t value) { WriteGroupCode(value, 15); }
    void WriteGroupCode(std::uint64_t value, unsigned k);
    // Zero bits up to the next multiple of 8.
    void AlignToByte();

    // Bits from the start of the buffer (or vector) to the position.
    std::uint64_t Position() const { return std::uint64_t{m_word} * 32 + m_bit; }
    // Bytes that hold the bits written so far.
    std::size_t ByteLength() const { return static_cast<std::size_t>((Position() + 7) / 8); }

    // Size in bits of the group code of value at width k: (k + 1) per group,
    // at least one group.
    static std::uint64_t GroupCodeBits(std::uint64_t value, unsigned k);
    static std::uint64_t VU7Bits(std::uint64_t value) { return GroupCodeBits(value, 7); }
    static std::uint64_t VU15Bits(std::uint64_t value) { return GroupCodeBits(value, 15); }

private:
    // Makes the bytes of word index up to the limit writable.
    void Reserve(std::size_t index, unsigned bitsInWord);
    std::uint32_t LoadWord(std::size_t index) const;
    void StoreWord(std::size_t index, std::uint32_t w);

    BYTE* m_buffer = nullptr;
    std::size_t m_size = 0;  // writable bytes
    std::vector<BYTE>* m_vector = nullptr;
    std::size_t m_word = 0;
    unsigned m_bit = 0;  // 0..31
};

}  // namespace kvcodec
