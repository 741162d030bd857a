// Output bit streams of the column compressors.
//
// Stream layout (what every decoder reads):
//
//   byte 0                                               byte 4k
//   +--------------+--------------+--------------+-----+--------------+
//   |   word 0     |   word 1     |   word 2     | ... |   word k     |
//   +--------------+--------------+--------------+-----+--------------+
//   each word: 32 bits, little-endian, filled from bit 0 upwards
//
//   A value of n bits is stored least significant bit first: its bit j lands
//   at stream bit p + j. Var5 numbers are 6-bit groups {5 value bits, bit 5 =
//   more groups follow}, lowest group first; Var7 the same with 8-bit groups
//   {7 value bits, bit 7 = more}.
//
//   Stream created with a header (V9 columns): bytes 0-3 hold two 16-bit
//   little-endian byte sums {header sum, body sum} written last by
//   WriteHeader; the coded bits start at byte 4.
#pragma once

#include <cstdint>

#include "engine/core/io/Bits.h"
#include "engine/core/io/RawBuffer.h"
#include "engine/core/runtime/RefCounted.h"

namespace kvodb_utils {

// Bit sink of a compressor. Writes require a preceding Reserve of an upper
// bound of what will be written; passing the bound raises
// decore::Exception "compressor buffer overflow".
class CdfBitStream {
public:
    virtual ~CdfBitStream() = default;
    virtual long AddRef() = 0;
    virtual long Release() = 0;
    // Back to the first coded bit (after the header reserve); always true.
    virtual bool Rewind() = 0;
    // Room for n bytes of coded data; old contents are dropped.
    virtual void Reserve(int n) = 0;
    virtual void WriteOnes(std::uint32_t n) = 0;
    virtual void WriteBit(std::uint32_t b) = 0;
    // The low n bits of v, 0 <= n <= 32 (n = 0 writes nothing).
    virtual void WriteBits(std::uint32_t v, unsigned n) = 0;
    // p[3], p[2], p[1], p[0], 8 bits each.
    virtual void WriteReversedBytes(const std::uint8_t* p) = 0;
    virtual void WriteWord(std::uint32_t v) = 0;
    virtual void WriteWordPair(std::uint32_t low, std::uint32_t high) = 0;
    // The low n bits of v, 0 <= n <= 64.
    virtual void WriteBits64(std::uint64_t v, unsigned n) = 0;
    // The low 8n bits of *p, n <= 4.
    virtual void WriteBytesOf(const std::int32_t* p, unsigned n) = 0;
    virtual void WriteBytes(const void* p, unsigned n) = 0;
    virtual void WriteVar5(std::uint32_t v) = 0;
    virtual void WriteVar7(std::uint32_t v) = 0;
    virtual void WriteVar5_64(std::uint64_t v) = 0;
    virtual void AlignByte() = 0;
    // AlignByte, then (header streams only) the 16-bit sum of the bytes since
    // the previous mark; 0 without header.
    virtual std::uint16_t AlignAndSum() = 0;
    virtual void WriteHeader(std::uint16_t a, std::uint16_t b) = 0;
    // At a byte position: n cleared bytes to be filled later by WriteAt.
    virtual void WriteZeroBytes(unsigned n) = 0;
    virtual int GetBytePosition() const = 0;
    virtual int WriteAt(int pos, const void* src, int len) = 0;
    virtual void Finish() = 0;
};

// Reserve of a column: bits / 8 + spare bytes, kept inside what a stream takes.
inline int ReserveFor(std::uint64_t bits, std::uint64_t spare) {
    const std::uint64_t bytes = bits / 8 + spare;
    return bytes > 0x3FFFFFFFu ? 0x40000000 : static_cast<int>(bytes);
}

// The buffered stream: one owned buffer, reserved once per column.
class CdfBufferBitStream : public decore::CRefCounted<CdfBitStream> {
public:

    bool Rewind() override;
    void Reserve(int n) override;
    void WriteOnes(std::uint32_t n) override;
    void WriteBit(std::uint32_t b) override;
    // Inline and final: coders that hold a CdfBufferBitStream* call them
    // without a virtual dispatch in their row loops.
    void WriteBits(std::uint32_t v, unsigned n) final {
        if (n == 0) return;
        const std::uint32_t spill = decore::bits::Deposit(*m_cur, m_pos, v & decore::bits::Mask32(n));
        m_pos += n;
        if (m_pos >= 32) {
            m_pos -= 32;
            StepWord();
            *m_cur = spill;
        }
    }
    void WriteReversedBytes(const std::uint8_t* p) override;
    void WriteWord(std::uint32_t v) override;
    void WriteWordPair(std::uint32_t low, std::uint32_t high) override;
    void WriteBits64(std::uint64_t v, unsigned n) final {
        if (n <= 32) {
            WriteBits(static_cast<std::uint32_t>(v), n);
            return;
        }
        WriteBits(static_cast<std::uint32_t>(v), 32);
        WriteBits(static_cast<std::uint32_t>(v >> 32), n - 32);
    }
    void WriteBytesOf(const std::int32_t* p, unsigned n) override;
    void WriteBytes(const void* p, unsigned n) override;
    void WriteVar5(std::uint32_t v) override;
    void WriteVar7(std::uint32_t v) override;
    void WriteVar5_64(std::uint64_t v) override;
    void AlignByte() override;
    std::uint16_t AlignAndSum() override;
    void WriteHeader(std::uint16_t a, std::uint16_t b) override;
    void WriteZeroBytes(unsigned n) override;
    int GetBytePosition() const override;
    int WriteAt(int pos, const void* src, int len) override;
    void Finish() override;

    // The coded bytes (header included) and their count after Finish.
    const std::uint8_t* GetData() const { return m_start; }
    int GetLength() const { return m_length; }
    bool HasHeader() const { return m_headerReserve != 0; }

protected:
    explicit CdfBufferBitStream(bool withHeader) : m_headerReserve(withHeader ? 4 : 0) {}

private:
    // To the next word, with the limit check.
    void StepWord() {
        ++m_cur;
        if (reinterpret_cast<const std::uint8_t*>(m_cur) > m_limit) RaiseOverflow();
    }
    [[noreturn]] static void RaiseOverflow();
    void CheckRoom(std::uint64_t endByte) const;  // hard end of the buffer

    std::uint32_t* m_cur = nullptr;
    unsigned m_pos = 0;  // bits used in *m_cur, 0..31
    const std::uint8_t* m_limit = nullptr;
    CRawBuffer m_raw;
    std::uint8_t* m_start = nullptr;
    std::uint8_t* m_end = nullptr;  // end of usable buffer
    int m_length = 0;
    int m_headerReserve;
    std::uint8_t* m_sumMark = nullptr;
};

class CdfBufStream final : public CdfBufferBitStream {
public:
    // A new stream with one reference and no buffer; null when out of memory.
    static CdfBufStream* Create(bool withHeader);

private:
    explicit CdfBufStream(bool withHeader) : CdfBufferBitStream(withHeader) {}
};

// Bytes needed for n bits.
inline constexpr std::uint32_t BytesForBits(std::uint64_t n) { return static_cast<std::uint32_t>((n + 7) / 8); }

// Number of 6-bit groups WriteVar5 uses for v.
inline constexpr unsigned Var5Groups(std::uint64_t v) {
    unsigned g = 1;
    while (v >= 32) {
        v >>= 5;
        ++g;
    }
    return g;
}

}  // namespace kvodb_utils
