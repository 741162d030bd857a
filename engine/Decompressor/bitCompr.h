// Reader of the bit coding (layout: Compressor/bitCompr.h).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Decompressor/refDecompressor.h"

namespace kvodb_utils {

class CBitDecompressor {
public:
    // The coded flag and, for the coded form, the single-bit flag ("multibit
    // not supported" on 0), the first value and the run coder's V9 header.
    void ReadHeader(CBitReader& r);
    // n bytes, each 0 or 1. Runs past n raise "Extra repeats in BitCompressorStream".
    void Decode(CBitReader& r, std::int32_t n);
    const std::uint8_t* GetBuffer(std::int32_t* ones) const {
        if (ones) *ones = m_ones;
        return m_bytes.data();
    }
    bool IsCoded() const { return m_coded; }

private:
    CRefDecompressor m_runs;
    std::vector<std::uint8_t> m_bytes;
    bool m_coded = false;
    std::uint8_t m_first = 0;
    std::int32_t m_ones = 0;
};

}  // namespace kvodb_utils
