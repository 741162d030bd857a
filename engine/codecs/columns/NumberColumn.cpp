#include "engine/codecs/columns/NumberColumn.h"

#include <algorithm>
#include <cstdio>

#include "engine/Compressor/CompressionKinds.h"

namespace kvcodec {

const GUID& CNumberColumn::KindId() {
    return kvodb_utils::CompressionKindOf(kvodb_utils::CdfKind::NL32).guid;
}

CNumberColumn::CNumberColumn(std::uint32_t version) : CColumnCoder(version), m_symbols(version), m_code(version) {
    m_params.version = version;
    m_info.Reset();
    m_info.second = 4;
}

bool CNumberColumn::Check(const std::int32_t* values, std::size_t count) {
    if (m_params.mode != 0) return true;
    if (m_params.useMultBy && m_params.multBy != 1 && m_params.multBy != -1) {
        for (std::size_t i = 0; i < count; ++i) {
            if (m_params.multBy == 0 || values[i] % m_params.multBy != 0) {
                char text[96];
                std::snprintf(text, sizeof text, "Incorrect value of MultBy parameter. Object id = %d.", static_cast<int>(i));
                SetMessage(text);
                return false;
            }
        }
    }
    return true;
}

bool CNumberColumn::RunsPay(const std::int32_t* values, std::size_t count) {
    std::int64_t sum = -static_cast<std::int64_t>(count);
    for (std::size_t i = 1; i < count; ++i) {
        if (values[i] != values[i - 1]) continue;
        std::int32_t v = values[i];
        std::int64_t len = 1;
        if (v != 0 && v != -1) {
            len = 0;
            while (v != 0 && v != -1) {
                v >>= 1;
                ++len;
            }
        }
        sum += len;
        if (sum >= 0) return true;
    }
    return false;
}

bool CNumberColumn::Repeats(std::size_t i) const {
    return m_params.useBase ? m_values[i] == m_values[i - 1] : m_values[i] == 0;
}

int CNumberColumn::Prepare(std::int32_t* values, std::size_t count) {
    m_values = values;
    m_count = count;
    if (m_params.mode != 0) {
        m_params.symbolsInLeaves = 1;
        m_params.useMultBy = 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
        m_info.width = std::max(m_info.width, DecimalWidth(values[i]));
        if (values[i] == m_params.nullValue) m_info.nullSeen = true;
    }
    if (m_params.useMultBy && m_params.multBy != 0)  // in 64 bits: INT32_MIN / -1 wraps
        for (std::size_t i = 0; i < count; ++i)
            values[i] = static_cast<std::int32_t>(static_cast<std::int64_t>(values[i]) / m_params.multBy);
    if (m_params.useBase) {
        if (m_params.mode != 0 && count) {
            std::int64_t sum = 0;
            for (std::size_t i = 0; i < count; ++i) sum += values[i];
            m_params.base = static_cast<std::int32_t>(sum / static_cast<std::int64_t>(count));
        }
        // 32-bit wrap: the reader adds the base back with the same wrap.
        for (std::size_t i = 0; i < count; ++i)
            values[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(values[i]) - static_cast<std::uint32_t>(m_params.base));
    } else {
        for (std::size_t i = count; i-- > 1;)
            values[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(values[i]) - static_cast<std::uint32_t>(values[i - 1]));
    }
    // The run test; the current layout's readers take no repeat flag, so runs
    // are coded only in the first layouts.
    if (m_params.mode != 0) m_params.useRuns = Major() < 2 && RunsPay(values, count) ? 1 : 0;
    // Every value's symbol counts, repeats included.
    m_histogram.Clear();
    for (std::size_t i = 0; i < count; ++i) m_histogram.Add(SymbolOf(values[i]).symbol);
    m_symbols.Assign(m_histogram);
    m_code.Clear();
    return m_code.Build(m_histogram.Pairs(), m_params.symbolsInLeaves != 0);
}

std::uint64_t CNumberColumn::ParamBits() const {
    std::uint64_t bits = 5;
    if (m_params.hasNullValue) bits += Param5Bits(m_params.nullValue);
    if (m_params.useBase) bits += Param5Bits(m_params.base);
    if (m_params.useMultBy) bits += Param5Bits(m_params.multBy);
    return bits;
}

std::int64_t CNumberColumn::GetBitSize() {
    std::uint64_t bits = ParamBits() + static_cast<std::uint64_t>(m_code.GetBitSize());
    if (!m_params.symbolsInLeaves) bits += static_cast<std::uint64_t>(m_symbols.GetBitSize());
    if (m_params.useRuns) {
        // Value 0, every value that does not repeat, one flag each.
        for (std::size_t i = 0; i < m_count; ++i)
            if (i == 0 || !Repeats(i)) bits += SymbolCost(m_code, SymbolOf(m_values[i]).symbol);
        bits += m_count;
    } else {
        bits += m_histogram.Cost(m_code);
    }
    return RoundTo32(bits);
}

std::uint64_t CNumberColumn::WriteBits(CBitWriter& out) {
    const std::uint64_t start = out.Position();
    out.WriteBit(m_params.useRuns != 0);
    out.WriteBit(m_params.hasNullValue != 0);
    if (m_params.hasNullValue) WriteParam5(out, m_params.nullValue);
    out.WriteBit(m_params.useBase != 0);
    if (m_params.useBase) WriteParam5(out, m_params.base);
    out.WriteBit(m_params.useMultBy != 0);
    if (m_params.useMultBy) WriteParam5(out, m_params.multBy);
    out.WriteBit(m_params.symbolsInLeaves != 0);
    m_code.WriteBits(out);
    if (!m_params.symbolsInLeaves) m_symbols.WriteBits(out);
    if (m_params.useRuns) out.WriteBit(false);
    for (std::size_t i = 0; i < m_count; ++i) {
        if (m_params.useRuns && i > 0) {
            const bool rep = Repeats(i);
            out.WriteBit(rep);
            if (rep) continue;
        }
        WriteValue(out, m_code, m_values[i]);
    }
    return out.Position() - start;
}

}  // namespace kvcodec
