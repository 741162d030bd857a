/*
 * Expands a bit array into one byte per bit, from raw bits or from alternating runs. ReadHeader
 * selects the form and must precede Decode, which counts the ones as it writes so that GetBuffer
 * can return both.
 */
#include "engine/Decompressor/bitCompr.h"

#include <cstring>

namespace kvodb_utils {

namespace {
constexpr const char* kFile = "Decompressor\\bitCompr";
}

void CBitDecompressor::ReadHeader(CBitReader& r) {
    m_coded = r.ReadBit() != 0;
    if (!m_coded) return;
    if (!r.ReadBit()) decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "multibit not supported");
    m_first = static_cast<std::uint8_t>(r.ReadBit());
    m_runs.ReadHeader(r, true, false);
}

void CBitDecompressor::Decode(CBitReader& r, std::int32_t n) {
    if (n < 0) n = 0;
    m_ones = 0;
    if (!m_coded) {
        // Checked before the resize, so n cannot allocate more than the stream has bits for.
        if (std::uint64_t(n) > r.Remaining()) CBitReader::Fail(__LINE__);
        m_bytes.resize(std::size_t(n));
        std::int32_t i = 0;
        for (; i + 32 <= n; i += 32) {
            const std::uint32_t w = r.ReadBits(32);
            for (int k = 0; k < 32; ++k) m_bytes[std::size_t(i + k)] = static_cast<std::uint8_t>((w >> k) & 1u);
            m_ones += __builtin_popcount(w);
        }
        if (i < n) {
            const unsigned rest = static_cast<unsigned>(n - i);
            const std::uint32_t w = r.ReadBits(rest);
            for (unsigned k = 0; k < rest; ++k) m_bytes[std::size_t(i) + k] = static_cast<std::uint8_t>((w >> k) & 1u);
            m_ones += __builtin_popcount(w);
        }
        return;
    }
    m_bytes.resize(std::size_t(n));
    m_runs.ResetPrevious();
    std::uint8_t value = m_first;
    std::int32_t at = 0;
    while (at < n) {
        // Runs are stored less one, so each pass advances. With m_first 1 and n 5, stored 1 and 2
        // give two ones, then three zeros. The 64-bit sum keeps a stored 0xFFFFFFFF from wrapping
        // to 0.
        const std::uint64_t len = std::uint64_t{m_runs.Next(r)} + 1;
        if (len > std::uint64_t(n - at))
            decore::ThrowMessage(decore::SourcePosition(kFile, __LINE__), "Extra repeats in BitCompressorStream");
        std::memset(m_bytes.data() + at, value, static_cast<std::size_t>(len));
        if (value) m_ones += static_cast<std::int32_t>(len);
        at += static_cast<std::int32_t>(len);
        value ^= 1u;
    }
}

}  // namespace kvodb_utils
