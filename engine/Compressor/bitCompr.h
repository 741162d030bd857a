// Bit coding: an array of n bits (bit i = bit i%8 of byte i/8) inside the
// stream of a host coding, raw or as alternating runs of equal bits.
//
//   raw form:    | 0 (1 bit) | the n bits in array order |
//   coded form:  | 1 | 1 | first bit |  -- one 3-bit write of 4*first + 3
//                | run coder's V9 reference header (every table version) |
//                | per run: length - 1 as a run coder value |
//
// The coded form is chosen when its estimate d + 3 is below n (ties: raw).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Compressor/numlen.h"

namespace kvodb_utils {

class BitCompressor {
public:
    // Splits the bits into runs and returns the estimated size in bits of the
    // chosen form: n + 1 raw, else the run coder's estimate + 3.
    std::uint64_t Analyze(const std::uint8_t* bits, int n);
    void WriteHeader(CdfBitStream* out);
    void WriteBody(CdfBitStream* out);
    bool IsCoded() const { return m_coded; }

private:
    std::uint64_t m_estimate = 0;
    int m_runs = 0;
    int m_n = 0;
    std::uint32_t m_first = 0;
    bool m_coded = false;
    CdfNL32compressor m_runCoder;
    std::vector<std::int32_t> m_runValues;
    const std::uint8_t* m_bits = nullptr;
};

}  // namespace kvodb_utils
