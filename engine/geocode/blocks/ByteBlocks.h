// Byte blocks of the lookup index: an LZ coder whose match distances and
// lengths are two packed integer columns, and the wrapper that keeps the
// compressed form only when it is shorter.
//
// Byte block: bit 1 and the compressed form, or bit 0, VU(7) n and n bytes.
// Compressed form: VU(5) n; the offset and the length column heads (kind 1,
// base 1: settled: S5, see design/geocoding.md); per token a flag bit, then
// a copy's distance and length codes or a literal's 8 bits; the end token is
// a copy of distance 0.
//
// The match search takes the longest earlier match of 3 to 255 bytes, the
// nearest of equally long ones, through a hash chain of 3-byte prefixes
// walked from the nearest position; its output equals the exhaustive search
// (FindLongestMatch, kept as the reference).
//
// Failures: a damaged block (a count beyond what the stream can hold, a copy
// from before the first byte, output past or short of the declared count)
// raises the archive exception, cause 5; stream errors pass through.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/network/model/BitStream.h"
#include "platform/win32/types.h"

namespace geocode {

class CByteBlockCompressorI {
public:
    virtual ~CByteBlockCompressorI() = default;
    virtual void Compress(const BYTE* data, std::uint32_t n, CBitStream& stream) = 0;
};

class CByteBlockDecompressorI {
public:
    virtual ~CByteBlockDecompressorI() = default;
    // The byte count of the coded block at the stream's position.
    virtual std::uint32_t ReadSize(CBitStream& stream) = 0;
    // The n decoded bytes (n from ReadSize) into out.
    virtual void Decompress(CBitStream& stream, BYTE* out, std::uint32_t n) = 0;
};

class CLzBlockCompressor final : public CByteBlockCompressorI {
public:
    // Exhaustive search in place of the hash chain (the reference).
    explicit CLzBlockCompressor(bool exhaustive = false) : m_exhaustive(exhaustive) {}
    void Compress(const BYTE* data, std::uint32_t n, CBitStream& stream) override;

private:
    bool m_exhaustive;
};

class CLzBlockDecompressor final : public CByteBlockDecompressorI {
public:
    std::uint32_t ReadSize(CBitStream& stream) override;
    void Decompress(CBitStream& stream, BYTE* out, std::uint32_t n) override;
};

// The start of the longest match of current[0 .. limit) among the starts
// begin .. current - 1 (a match may run on into current), the nearest of
// equally long ones; *length its length (0: none).
const BYTE* FindLongestMatch(const BYTE* begin, const BYTE* current, std::uint32_t limit, std::uint32_t* length);

// One token of the LZ coder (a match is at most 255 bytes long).
struct SLzToken {
    std::uint32_t distance = 0;
    std::uint8_t length = 0;
    BYTE literal = 0;
    bool match = false;
};
// The tokens of a block (without the end token).
std::vector<SLzToken> Tokenize(const BYTE* data, std::uint32_t n, bool exhaustive);

void WriteByteBlock(const BYTE* data, std::uint32_t n, CByteBlockCompressorI& compressor, CBitStream& stream);
// Reads one byte block into buffer (grown to at least the byte count in
// 16-bit units); the byte count.
std::uint32_t ReadByteBlock(CBitStream& stream, CByteBlockDecompressorI& decompressor,
                            std::vector<char16_t>& buffer);

}  // namespace geocode
