#include "engine/network/weights/coding/ShapeDecoders.h"

#include <cstring>

#include "engine/core/runtime/Exceptions.h"

namespace netcoders {

template <class IntCoder, bool FirstVersion>
void CLineFieldCoderT<IntCoder, FirstVersion>::Begin() {
    m_begun = false;
    if (!m_stream) ThrowIMException(-16);
    CBitStream& s = *m_stream;
    m_hasNulls = m_allNull = false;
    if constexpr (FirstVersion) {
        CLineCoderParams p;
        p.Read(s);
        m_startFlags = p.StartFlags != 0;
        m_noChain = p.NoChain != 0;
    } else {
        m_hasNulls = s.ReadBitValue() != 0;
        if (m_hasNulls) m_allNull = s.ReadBitValue() != 0;
        if (m_allNull) {
            m_begun = true;
            return;
        }
        m_startFlags = s.ReadBitValue() != 0;
        m_noChain = s.ReadBitValue() != 0;
    }
    m_singlePart = s.ReadBitValue() != 0;
    m_x0 = static_cast<std::int32_t>(s.ReadUInt32());
    m_y0 = static_cast<std::int32_t>(s.ReadUInt32());
    m_totalPoints = ReadV5(s);
    m_maxPoints = ReadV5(s);
    if (m_singlePart) {
        m_totalParts = 0;
        m_maxParts = 1;
    } else {
        m_totalParts = ReadV5(s);
        m_maxParts = ReadV5(s);
    }
    // The caller's arrays are sized from the maxima: a point costs at least
    // two bits, a part size one.
    RequireBits(s, m_maxPoints, 2);
    RequireBits(s, m_maxParts, 1);
    m_coords.Begin();
    if (!m_singlePart) m_partCounts.Begin();
    m_partSizes.Begin();
    m_sizes.resize(m_maxParts);
    m_x = m_x0;
    m_y = m_y0;
    m_begun = true;
}

template <class IntCoder, bool FirstVersion>
std::int32_t CLineFieldCoderT<IntCoder, FirstVersion>::NextInt(CFieldCoder& c) {
    std::int32_t v = 0;
    CCodedValue value;
    value.dest = &v;
    c.Read(value);
    return v;
}

template <class IntCoder, bool FirstVersion>
void CLineFieldCoderT<IntCoder, FirstVersion>::Decode(CLineValue* out) {
    if (!m_begun) ThrowIMException(-16);
    CBitStream& s = *m_stream;
    CLineValue line;
    if (out) line = *out;
    line.isNull = 0;
    line.parts = line.points = 0;
    if (m_allNull || (m_hasNulls && s.ReadBitValue() != 0)) {
        line.isNull = 1;
        if (out) *out = line;
        return;
    }
    const std::uint32_t n = m_singlePart ? 1u : static_cast<std::uint32_t>(NextInt(m_partCounts));
    if (n > m_maxParts) ThrowDamaged(s);
    std::uint64_t total = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
        m_sizes[k] = static_cast<std::uint32_t>(NextInt(m_partSizes));
        total += m_sizes[k];
    }
    if (total > m_maxPoints) ThrowDamaged(s);
    std::int32_t x = m_x, y = m_y;
    for (std::uint64_t i = 0; i < total; ++i) {
        const bool keep = i == 0 && m_startFlags && s.ReadBitValue() != 0;
        if (!keep) {
            x = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(NextInt(m_coords)));
            y = static_cast<std::int32_t>(static_cast<std::uint32_t>(y) + static_cast<std::uint32_t>(NextInt(m_coords)));
        }
        if (i == 0) {
            line.xmin = line.xmax = x;
            line.ymin = line.ymax = y;
        } else {
            if (x < line.xmin) line.xmin = x;
            else if (x > line.xmax) line.xmax = x;
            if (y < line.ymin) line.ymin = y;
            else if (y > line.ymax) line.ymax = y;
        }
        if (out && out->xy) {
            out->xy[2 * i] = x;
            out->xy[2 * i + 1] = y;
        }
    }
    if (total > 0) {
        line.xmax += 1;
        line.ymax += 1;
    }
    if (!m_noChain) {
        m_x = x;
        m_y = y;
    }
    line.parts = n;
    line.points = static_cast<std::uint32_t>(total);
    if (out) {
        if (out->partSizes) std::memcpy(out->partSizes, m_sizes.data(), sizeof(std::uint32_t) * n);
        line.partSizes = out->partSizes;
        line.xy = out->xy;
        *out = line;
    }
}

template <class IntCoder, bool FirstVersion>
void CLineFieldCoderT<IntCoder, FirstVersion>::Read(CCodedValue& value) {
    CLineValue* out = static_cast<CLineValue*>(value.dest);
    Decode(out);
    value.bits = 8 * sizeof(CLineValue);
    value.isNull = out->isNull != 0;
}

template <class IntCoder, bool FirstVersion>
void CLineFieldCoderT<IntCoder, FirstVersion>::Skip() {
    Decode(nullptr);
}

template <class IntCoder, bool FirstVersion>
bool CLineFieldCoderT<IntCoder, FirstVersion>::End() {
    if (!m_begun) return false;
    m_begun = false;
    if (m_allNull) return true;
    bool ok = m_coords.End();
    if (!m_singlePart) ok = m_partCounts.End() && ok;
    return m_partSizes.End() && ok;
}

template class CLineFieldCoderT<CPackedFieldCoder, false>;
template class CLineFieldCoderT<CDeltaFieldCoder, true>;

}  // namespace netcoders
