/*
 * Splits a bit array into runs of equal bits and writes it raw or as coded run lengths, whichever
 * is estimated smaller. Analyze has to run first, because both write methods depend on the form,
 * first bit and runs it leaves behind. Even the raw form is rebuilt from the runs, so the source
 * bits are not read again.
 */
#include "engine/Compressor/bitCompr.h"

namespace kvodb_utils {

namespace {
inline std::uint32_t BitAt(const std::uint8_t* bits, int i) { return (bits[i >> 3] >> (i & 7)) & 1u; }
}  // namespace

std::uint64_t BitCompressor::Analyze(const std::uint8_t* bits, int n) {
    m_bits = bits;
    m_n = n > 0 ? n : 0;
    m_runValues.clear();
    m_first = m_n ? BitAt(bits, 0) : 0;
    int i = 0;
    while (i < m_n) {
        const std::uint32_t b = BitAt(bits, i);
        int j = i + 1;
        while (j < m_n && BitAt(bits, j) == b) ++j;
        // A run has at least one bit, so length - 1 is kept: bits 0,0,0,1,1 give 2 and 1.
        m_runValues.push_back(j - i - 1);
        i = j;
    }
    m_runs = static_cast<int>(m_runValues.size());
    m_runCoder.AnalyzeArray(m_runValues.data(), m_runs);
    const std::uint64_t d = m_runCoder.EstimatedBits(true);
    // With n = 0 this is false, leaving the raw form at 1 bit.
    m_coded = d + 3 < static_cast<std::uint64_t>(m_n);
    m_estimate = m_coded ? d + 3 : static_cast<std::uint64_t>(m_n) + 1;
    return m_estimate;
}

void BitCompressor::WriteHeader(CdfBitStream* out) {
    if (!m_coded) {
        out->WriteBit(0);
        return;
    }
    out->WriteBits(4 * m_first + 3, 3);
    m_runCoder.SetStream(out);
    m_runCoder.WriteNumLenHeader(true);
}

void BitCompressor::WriteBody(CdfBitStream* out) {
    if (m_coded) {
        m_runCoder.SetStream(out);
        m_runCoder.ResetPrevious();
        for (int r = 0; r < m_runs; ++r) m_runCoder.WriteValue(m_runValues[static_cast<std::size_t>(r)], r);
        return;
    }
    // Raw: each run as its length of equal bits.
    std::uint32_t b = m_first;
    for (int r = 0; r < m_runs; ++r, b ^= 1u) {
        std::uint32_t len = static_cast<std::uint32_t>(m_runValues[static_cast<std::size_t>(r)]) + 1;
        if (b) {
            out->WriteOnes(len);
            continue;
        }
        // 70 zero bits become two zero words and a final write of 6 bits.
        while (len >= 32) {
            out->WriteWord(0);
            len -= 32;
        }
        out->WriteBits(0, len);
    }
}

}  // namespace kvodb_utils
