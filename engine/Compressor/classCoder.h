// Helpers of the codings that write NumLen classes through trees of their
// own (time, fixed-point): payload totals and the write of one number.
#pragma once

#include <cstdint>

#include "Compressor/numlen.h"

namespace kvodb_utils {

// Payload bits of a class histogram (classes 8 .. n-2; the last is null).
inline std::uint64_t ClassPayloadBits(const std::uint32_t* hist, int n) {
    std::uint64_t bits = 0;
    for (int k = 8; k < n - 1; ++k) bits += std::uint64_t{hist[k]} * NumLenPayloadBits(static_cast<std::uint32_t>(k));
    return bits;
}

// The code of cls (an entry of CHuffTree::GetCodeTable) and the payload of d.
template <class Int>
inline void PutClassNumber(CdfBitStream* out, std::uint32_t codeEntry, std::uint32_t cls, Int d) {
    const unsigned c = codeEntry >> 24;
    const unsigned nb = NumLenPayloadBits(cls);
    const std::uint64_t payload = static_cast<std::uint64_t>(NumLenPayload(d));
    if (c + nb <= 32) {
        out->WriteBits((codeEntry & 0xFFFFFFu) | static_cast<std::uint32_t>(payload << c), c + nb);
    } else {
        out->WriteBits(codeEntry & 0xFFFFFFu, c);
        out->WriteBits64(payload, nb);
    }
}

// Reserve of a column: bits / 8 + spare bytes, kept inside what a stream takes.
inline int ReserveFor(std::uint64_t bits, std::uint64_t spare) {
    const std::uint64_t bytes = bits / 8 + spare;
    return bytes > 0x3FFFFFFFu ? 0x40000000 : static_cast<int>(bytes);
}

}  // namespace kvodb_utils
