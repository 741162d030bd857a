#include "engine/codecs/columns/LineColumn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Compressor/CompressionKinds.h"

namespace kvcodec {

using coordsys::CShapeRecord;

const GUID& CLineColumn::KindId(bool separated) {
    return kvodb_utils::CompressionKindOf(separated ? kvodb_utils::CdfKind::SepLine : kvodb_utils::CdfKind::Line).guid;
}

CLineColumn::CLineColumn(std::uint32_t version, bool separated)
    : CColumnCoder(version), m_separated(separated), m_coordCode(version), m_partCode(version), m_sizeCode(version),
      m_partSymbols(version), m_sizeSymbols(version) {
    m_info.Reset();
    if (separated) m_params.anchored = 1;
}

namespace {

bool IsNull(const CShapeRecord* s) { return !s || s->pointCount <= 0; }

std::int32_t Grid(double v, double origin, double scale) {
    const double q = std::floor((v - origin) / scale + 0.5);
    if (!(q >= -2147483648.0 && q <= 2147483647.0)) WKVO::ThrowKvo(u"coordinate out of the 32-bit grid range");
    return static_cast<std::int32_t>(q);
}

std::int32_t Diff(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The base-form integer block with base 0: runs 0, null 0, base 1 v5(0),
// mult 0, symbols in leaves.
void WriteCodeParams(CBitWriter& out, bool symbolsInLeaves) {
    out.WriteBits(3, 0b100);
    out.WriteGroupCode(0, 5);
    out.WriteBit(false);
    out.WriteBit(symbolsInLeaves);
}
constexpr std::uint64_t kCodeParamBits = 3 + 6 + 2;

}  // namespace

std::string PartStartsFault(const CShapeRecord& s) {
    if (s.pointCount <= 0 || s.partCount <= 0 || !s.partStarts) return {};
    std::int32_t previous = -1;
    for (std::int32_t k = 0; k < s.partCount; ++k) {
        const std::int32_t start = s.partStarts[k];
        char text[128];
        if (k == 0 && start != 0)
            std::snprintf(text, sizeof text, "part 0 starts at point %d, not 0", start);
        else if (start <= previous)
            std::snprintf(text, sizeof text, "part %d starts at point %d, not after part %d's start %d", k, start, k - 1, previous);
        else if (start >= s.pointCount)
            std::snprintf(text, sizeof text, "part %d starts at point %d of %d points", k, start, s.pointCount);
        else {
            previous = start;
            continue;
        }
        return text;
    }
    return {};
}

bool CLineColumn::Check(const CShapeRecord* const* shapes, std::size_t count) {
    bool anyNull = false;
    for (std::size_t i = 0; i < count; ++i) anyNull = anyNull || IsNull(shapes[i]);
    char text[160];
    for (std::size_t i = 0; i < count; ++i) {
        const CShapeRecord* s = shapes[i];
        const int id = static_cast<int>(i);
        if (!s) {
            if (!m_params.hasNullValue && !anyNull) {
                std::snprintf(text, sizeof text, "Shape object id = %d is null, but hasNullFlag = false.", id);
                SetMessage(text);
                return false;
            }
            continue;
        }
        text[0] = 0;
        const int t = s->shapeType;
        if (t != 0 && t != 1 && t != 3 && t != 5 && t != 8)
            std::snprintf(text, sizeof text, "Shape object id = %d. Shape type = %d is incorrect.", id, t);
        if (t == 1 && s->pointCount > 1)
            std::snprintf(text, sizeof text, "Shape object id = %d. Number of points = %d for SHPT_POINT.", id, s->pointCount);
        if (s->pointCount < 0)
            std::snprintf(text, sizeof text, "Shape object id = %d. Number of points = %d is incorrect.", id, s->pointCount);
        if (s->partCount < 0)
            std::snprintf(text, sizeof text, "Shape object id = %d. Number of parts = %d is incorrect.", id, s->partCount);
        if (s->pointCount > 0 && s->partCount > s->pointCount)
            std::snprintf(text, sizeof text, "Shape object id = %d. Number of parts = %d is greater than number of points = %d.",
                          id, s->partCount, s->pointCount);
        if (s->pointCount == 0 && !m_params.hasNullValue && !anyNull)
            std::snprintf(text, sizeof text, "Shape object id = %d is null, but hasNullFlag = false.", id);
        if (!text[0] && s->pointCount > 0) {
            const std::string fault = PartStartsFault(*s);
            if (!fault.empty()) std::snprintf(text, sizeof text, "Shape object id = %d. The %s.", id, fault.c_str());
        }
        if (m_separated && anyNull && !text[0])
            std::snprintf(text, sizeof text, "Shape object id = %d. A separated-line block cannot hold null shapes.", id);
        if (text[0]) {
            SetMessage(text);
            return false;
        }
    }
    return true;
}

int CLineColumn::Prepare(const CShapeRecord* const* shapes, std::size_t count) {
    m_shapes.assign(count, {});
    m_hasNulls = false;
    m_allNull = true;
    m_totalPoints = m_totalParts = 0;
    m_maxPoints = m_maxParts = 0;
    bool single = true;
    std::size_t first = count;
    for (std::size_t i = 0; i < count; ++i) {
        if (IsNull(shapes[i])) {
            m_hasNulls = true;
            continue;
        }
        if (first == count) first = i;
        m_allNull = false;
        if (shapes[i]->partCount > 1) single = false;
    }
    if (m_hasNulls && !m_separated) m_params.hasNullValue = 1;
    m_params.singlePart = single ? 1 : 0;
    m_info.scale = m_params.scale;
    if (m_hasNulls) m_info.nullSeen = true;
    m_coordHist.Clear();
    m_partHist.Clear();
    m_sizeHist.Clear();
    m_firstX = m_firstY = 0;
    if (!m_allNull) {
        const CShapeRecord* f = shapes[first];
        m_firstX = Grid(f->x[0], m_params.originX, m_params.scale);
        m_firstY = Grid(f->y[0], m_params.originY, m_params.scale);
    }
    std::int32_t lastX = m_firstX, lastY = m_firstY;
    for (std::size_t i = 0; i < count; ++i) {
        const CShapeRecord* s = shapes[i];
        if (IsNull(s)) continue;
        SShapeCode& c = m_shapes[i];
        c.null = false;
        const std::int32_t n = s->pointCount;
        const std::int32_t parts = std::max(s->partCount, 1);
        for (std::int32_t k = 0; k < parts; ++k) {
            const std::int32_t start = s->partCount > 0 ? s->partStarts[k] : 0;
            const std::int32_t end = k + 1 < s->partCount ? s->partStarts[k + 1] : n;
            c.partSizes.push_back(end - start);
        }
        m_totalPoints += static_cast<std::uint64_t>(n);
        m_totalParts += static_cast<std::uint64_t>(parts);
        m_maxPoints = std::max(m_maxPoints, static_cast<std::uint32_t>(n));
        m_maxParts = std::max(m_maxParts, static_cast<std::uint32_t>(parts));
        std::int32_t px = m_params.anchored ? m_firstX : lastX, py = m_params.anchored ? m_firstY : lastY;
        for (std::int32_t k = 0; k < n; ++k) {
            const std::int32_t gx = Grid(s->x[k], m_params.originX, m_params.scale);
            const std::int32_t gy = Grid(s->y[k], m_params.originY, m_params.scale);
            c.deltas.push_back(Diff(gx, px));
            c.deltas.push_back(Diff(gy, py));
            px = gx;
            py = gy;
            m_info.extent.xmin = std::min(m_info.extent.xmin, s->x[k]);
            m_info.extent.ymin = std::min(m_info.extent.ymin, s->y[k]);
            m_info.extent.xmax = std::max(m_info.extent.xmax, s->x[k]);
            m_info.extent.ymax = std::max(m_info.extent.ymax, s->y[k]);
        }
        lastX = px;
        lastY = py;
        for (std::int32_t d : c.deltas) m_coordHist.Add(SymbolOf(d).symbol);
        if (!single) m_partHist.Add(SymbolOf(parts).symbol);
        for (std::int32_t sz : c.partSizes) m_sizeHist.Add(SymbolOf(sz).symbol);
    }
    m_info.maxParts = std::max(m_info.maxParts, m_maxParts);
    m_info.maxPoints = std::max(m_info.maxPoints, m_maxPoints);
    if (m_allNull) {
        m_coordHist.Add(0);
        m_partHist.Add(0);
        m_sizeHist.Add(0);
    }
    if (m_partHist.Counts().empty()) m_partHist.Add(0);
    m_coordCode.Build(m_coordHist.Pairs(), true);
    m_partCode.Build(m_partHist.Pairs(), false);
    m_partSymbols.Assign(m_partHist);
    m_sizeSymbols.Assign(m_sizeHist);
    return m_sizeCode.Build(m_sizeHist.Pairs(), false);
}

std::uint64_t CLineColumn::HeaderBits() const {
    std::uint64_t bits = 1;
    if (m_hasNulls) {
        ++bits;
        if (m_allNull) return bits;
    }
    bits += 3 + 64 + CBitWriter::GroupCodeBits(m_totalPoints, 5) + CBitWriter::GroupCodeBits(m_maxPoints, 5);
    if (!m_params.singlePart) bits += CBitWriter::GroupCodeBits(m_totalParts, 5) + CBitWriter::GroupCodeBits(m_maxParts, 5);
    bits += kCodeParamBits + static_cast<std::uint64_t>(const_cast<CHuffmanCoder&>(m_coordCode).GetBitSize());
    if (!m_params.singlePart)
        bits += kCodeParamBits + static_cast<std::uint64_t>(const_cast<CHuffmanCoder&>(m_partCode).GetBitSize()) +
                static_cast<std::uint64_t>(const_cast<CSymbolList&>(m_partSymbols).GetBitSize());
    bits += kCodeParamBits + static_cast<std::uint64_t>(const_cast<CHuffmanCoder&>(m_sizeCode).GetBitSize()) +
            static_cast<std::uint64_t>(const_cast<CSymbolList&>(m_sizeSymbols).GetBitSize());
    return bits;
}

std::uint64_t CLineColumn::ShapeBits(const SShapeCode& s) const {
    std::uint64_t bits = m_hasNulls ? 1 : 0;
    if (s.null) return bits;
    if (!m_params.singlePart) bits += SymbolCost(m_partCode, SymbolOf(static_cast<std::int32_t>(s.partSizes.size())).symbol);
    for (std::int32_t sz : s.partSizes) bits += SymbolCost(m_sizeCode, SymbolOf(sz).symbol);
    for (std::int32_t d : s.deltas) bits += SymbolCost(m_coordCode, SymbolOf(d).symbol);
    return bits;
}

std::int64_t CLineColumn::GetBitSize() {
    std::uint64_t bits = HeaderBits();
    if (m_separated) bits += 32 + 32 * m_shapes.size();
    if (!(m_hasNulls && m_allNull))
        for (const SShapeCode& s : m_shapes) bits += ShapeBits(s) + (m_separated ? 7 : 0);
    return RoundTo32(bits);
}

void CLineColumn::WriteShape(CBitWriter& out, const SShapeCode& s) {
    if (m_hasNulls) out.WriteBit(s.null);
    if (s.null) return;
    if (!m_params.singlePart) WriteValue(out, m_partCode, static_cast<std::int32_t>(s.partSizes.size()));
    for (std::int32_t sz : s.partSizes) WriteValue(out, m_sizeCode, sz);
    for (std::int32_t d : s.deltas) WriteValue(out, m_coordCode, d);
}

std::uint64_t CLineColumn::WriteBits(CBitWriter& out) {
    if (m_separated && Major() < 2) NoRealization();
    const std::uint64_t start = out.Position();
    const std::uint64_t table = out.Position();
    if (m_separated) {
        out.WriteWord(static_cast<std::uint32_t>(m_shapes.size()));
        for (std::size_t i = 0; i < m_shapes.size(); ++i) out.WriteWord(0);
    }
    out.WriteBit(m_hasNulls);
    if (m_hasNulls) {
        out.WriteBit(m_allNull);
        if (m_allNull) return out.Position() - start;
    }
    out.WriteBit(m_params.connected != 0);
    out.WriteBit(m_params.anchored != 0);
    out.WriteBit(m_params.singlePart != 0);
    out.WriteWord(static_cast<std::uint32_t>(m_firstX));
    out.WriteWord(static_cast<std::uint32_t>(m_firstY));
    out.WriteGroupCode(m_totalPoints, 5);
    out.WriteGroupCode(m_maxPoints, 5);
    if (!m_params.singlePart) {
        out.WriteGroupCode(m_totalParts, 5);
        out.WriteGroupCode(m_maxParts, 5);
    }
    WriteCodeParams(out, true);
    m_coordCode.WriteBits(out);
    if (!m_params.singlePart) {
        WriteCodeParams(out, false);
        m_partCode.WriteBits(out);
        m_partSymbols.WriteBits(out);
    }
    WriteCodeParams(out, false);
    m_sizeCode.WriteBits(out);
    m_sizeSymbols.WriteBits(out);
    std::vector<std::uint32_t> offsets;
    for (const SShapeCode& s : m_shapes) {
        if (m_separated) {
            out.AlignToByte();
            offsets.push_back(static_cast<std::uint32_t>((out.Position() - table) / 8));
        }
        WriteShape(out, s);
    }
    const std::uint64_t end = out.Position();
    // The offsets go into the table written first.
    for (std::size_t i = 0; i < offsets.size(); ++i) out.PatchBits(table + 32 * (i + 1), 32, offsets[i]);
    return end - start;
}

}  // namespace kvcodec
