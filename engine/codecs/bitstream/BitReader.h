// Bit reader of the codec objects' section files.
//
// Layout: little-endian 32-bit words, each filled from bit 0 upward; a value
// that does not fit into the rest of a word continues at bit 0 of the next.
// Values are read low bits first. Group codes (width k = 5, 7 or 15): groups
// of k bits, lowest first, each followed by one continuation bit (1 = more);
// at k = 7 a group fills one byte, at k = 15 one 16-bit unit.
//
// The reader takes its words from a byte buffer, or from a word source that
// it refills when the words run out. Every read checks the end: a read past
// the last byte the source delivered throws WKVO::KvoException, so a reader of
// outside input never reads beyond it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/types.h"

namespace kvcodec {

// Delivers the words of a long input in pieces.
class CWordSource {
public:
    virtual ~CWordSource() = default;
    // Fetches the next piece; false at the end of the input.
    virtual bool Refill() = 0;
    // The piece just fetched and its size in bytes (only whole words count).
    virtual const BYTE* Words() const = 0;
    virtual std::size_t ByteCount() const = 0;
};

class CBitReader {
public:
    CBitReader() = default;
    // Reads size bytes at data; a last partial word holds size % 4 bytes.
    CBitReader(const BYTE* data, std::size_t size) { Attach(data, size); }
    // Reads the source's pieces one after the other, starting with a refill.
    explicit CBitReader(CWordSource* source) { Attach(source); }

    void Attach(const BYTE* data, std::size_t size);
    void Attach(CWordSource* source);

    // The next n bits (0..32), low bits first; 0 for n = 0.
    std::uint32_t ReadBits(unsigned n);
    std::uint32_t ReadWord() { return ReadBits(32); }
    std::uint32_t ReadByte() { return ReadBits(8); }
    bool ReadBit() { return ReadBits(1) != 0; }
    // 16 bytes in the GUID file form.
    GUID ReadGuid();
    void ReadBytes(BYTE* out, std::size_t len);
    // Group codes of width 7, 15 or k (1..31). Values of more than 64 bits
    // throw.
    std::uint64_t ReadVU7() { return ReadGroupCode(7); }
    std::uint64_t ReadVU15() { return ReadGroupCode(15); }
    std::uint64_t ReadGroupCode(unsigned k);

    // Bits consumed since the start (readers answer differences of two).
    std::uint64_t Position() const { return m_consumed + std::uint64_t{m_word} * 32 + m_bit; }
    // Bits left in the words at hand (a source may deliver more).
    std::uint64_t Available() const { return std::uint64_t{m_size} * 8 - (std::uint64_t{m_word} * 32 + m_bit); }
    // Skips to the next multiple of 8 bits.
    void AlignToByte();

private:
    std::uint32_t Word(std::size_t index) const;
    // Takes the source's next piece; false at the end of the input.
    bool Refill();
    [[noreturn]] static void End();

    const BYTE* m_data = nullptr;
    std::size_t m_size = 0;   // bytes at m_data
    std::size_t m_word = 0;   // current word
    unsigned m_bit = 0;       // 0..31
    std::uint64_t m_consumed = 0;  // bits of earlier pieces
    CWordSource* m_source = nullptr;
};

}  // namespace kvcodec
