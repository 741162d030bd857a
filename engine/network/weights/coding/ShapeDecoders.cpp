#include "engine/network/weights/coding/ShapeDecoders.h"

#include <algorithm>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/weights/coding/ColumnDecoders.h"
#include "platform/mfc/exceptions.h"

namespace netcoders {

namespace {

std::int32_t Add(std::int32_t a, std::int32_t d) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(d));
}

// The kind header's null bits: HasNullFlags, [AllNull].
void ReadNullBits(CBitStream& s, bool* hasNulls, bool* allNull) {
    *hasNulls = s.ReadBitValue() != 0;
    *allNull = *hasNulls && s.ReadBitValue() != 0;
}

// The next bit at a run taken from a window open over s: from the run
// when it holds one, else through the stream (the run given back around
// the read and taken again).
std::uint32_t BitAt(CBitReadWindow& window, CBitReadWindow::SRun& run, CBitStream& s) {
    if (run.Ensure(1)) {
        const std::uint32_t b = static_cast<std::uint32_t>(run.bits & 1u);
        run.Drop(1);
        return b;
    }
    window.Give(run);
    window.Close();
    const std::uint32_t b = s.ReadBitValue();
    window.Open();
    run = window.Take();
    return b;
}

// Values from the run (SCursor::BulkLong, in the cursor's form) into out,
// at most count; answers how many.
template <class Cursor>
std::size_t BulkValues(Cursor& cursor, CBitReadWindow::SRun& run, std::uint32_t* out, std::size_t count,
                       const CCodeSource& source) {
    constexpr int kPlain = Cursor::FormOf(false, false), kScaled = Cursor::FormOf(false, true),
                  kBased = Cursor::FormOf(true, false), kBoth = Cursor::FormOf(true, true);
    BYTE* const to = reinterpret_cast<BYTE*>(out);
    switch (cursor.Form()) {
    case kPlain: return cursor.template BulkLong<kPlain>(run, to, 0, count, source);
    case kScaled: return cursor.template BulkLong<kScaled>(run, to, 0, count, source);
    case kBased: return cursor.template BulkLong<kBased>(run, to, 0, count, source);
    default: return cursor.template BulkLong<kBoth>(run, to, 0, count, source);
    }
}

}  // namespace

template <class IntCoder, ELineHeader Header>
void CLineFieldCoderT<IntCoder, Header>::Begin() {
    m_begun = false;
    if (!m_stream) ThrowIMException(-16);
    CBitStream& s = *m_stream;
    m_hasNulls = m_allNull = false;
    if constexpr (Header == ELineHeader::StartFlags) {
        CLineCoderParams p;
        p.Read(s);
        m_startFlags = p.StartFlags != 0;
        m_noChain = p.NoChain != 0;
    } else if constexpr (Header == ELineHeader::Plain) {
        CPlainLineCoderParams p;
        p.Read(s);
        if (p.Flag1 || p.Flag2) AfxThrowNotSupportedException();
        m_startFlags = false;
        m_noChain = p.NoChain != 0;
    } else {
        ReadNullBits(s, &m_hasNulls, &m_allNull);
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
    // Coordinate steps mostly carry raw bits past the look-up table: their
    // runs take the branch-free bulk form.
    m_coords.SetBulk(true);
    m_coords.Begin();
    if (!m_singlePart) m_partCounts.Begin();
    m_partSizes.Begin();
    // Coordinate steps mostly carry more raw bits than a look-up holds: a
    // table of up to 8 bits (built once per column, a quarter of the
    // request) holds most of their codes; with 5 bits about a quarter of
    // them were longer than the table.
    m_coords.Expect(std::min<std::size_t>(2 * static_cast<std::size_t>(m_totalPoints), 1024));
    // One part size per line: at least total / largest lines.
    m_partSizes.Expect(m_singlePart ? m_totalPoints / std::max(1u, m_maxPoints) : m_totalParts);
    m_sizes.resize(m_maxParts);
    m_deltas.resize(2 * static_cast<std::size_t>(m_maxPoints));
    // The coordinate decoder is read only through this cursor (and the
    // decoder's own way around it) until End.
    m_cursor = m_coords.TakeCursor();
    m_source = m_coords.Source();
    m_x = m_x0;
    m_y = m_y0;
    m_begun = true;
}

template <class IntCoder, ELineHeader Header>
void CLineFieldCoderT<IntCoder, Header>::Decode(CLineValue* out) {
    if (!m_begun) ThrowIMException(-16);
    CBitReadWindow window(*m_stream);
    DecodeAt(out, window);
}

template <class IntCoder, ELineHeader Header>
void CLineFieldCoderT<IntCoder, Header>::ReadAt(CLineValue& line, CBitReadWindow& window) {
    if (!m_begun) ThrowIMException(-16);
    DecodeAt(&line, window);
}

template <class IntCoder, ELineHeader Header>
void CLineFieldCoderT<IntCoder, Header>::DecodeAt(CLineValue* out, CBitReadWindow& window) {
    CBitStream& s = *m_stream;
    // Only the fields a line sets are written to out (a null line: the
    // flag and no parts or points; no points: the box as it was).
    const auto setNull = [out] {
        if (!out) return;
        out->isNull = 1;
        out->parts = out->points = 0;
    };
    if (m_allNull) {
        setNull();
        return;
    }
    // The record's sub-columns interleave in the one stream: every part
    // is read at the open window, the head's from a run of its bits kept
    // in locals.
    CBitReadWindow::SRun run = window.Take();
    if (m_hasNulls && BitAt(window, run, s) != 0) {
        window.Give(run);
        setNull();
        return;
    }
    const std::uint32_t n = m_singlePart ? 1u : m_partCounts.ReadUInt32At(window, run);
    if (n > m_maxParts) {
        window.Give(run);
        ThrowDamaged(s);
    }
    // The sizes go straight to the caller's array when it gives one.
    std::uint32_t* const sizes = out && out->partSizes ? out->partSizes : m_sizes.data();
    std::uint64_t total = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
        sizes[k] = m_partSizes.ReadUInt32At(window, run);
        total += sizes[k];
    }
    // The first point's start flag comes before all the coordinates.
    const bool keepFirst = m_startFlags && total > 0 && total <= m_maxPoints && BitAt(window, run, s) != 0;
    if (total > m_maxPoints) {
        window.Give(run);
        ThrowDamaged(s);
    }
    const std::size_t coded = static_cast<std::size_t>(total) - (keepFirst ? 1 : 0);
    // The steps from the run; what it cannot give through the decoder.
    std::size_t done = 0;
    if (coded) done = BulkValues(m_cursor, run, m_deltas.data(), 2 * coded, m_source);
    window.Give(run);
    if (done < 2 * coded) {
        // The decoder's own way, with the cursor's running value; the
        // cursor taken again after it (with the look-up table, once the
        // decoder has made one).
        m_coords.GiveCursor(m_cursor);
        m_coords.ReadUInt32sAt(window, m_deltas.data() + done, 2 * coded - done);
        m_cursor = m_coords.TakeCursor();
    }
    const std::uint32_t* d = m_deltas.data();
    std::int32_t x = m_x, y = m_y;
    if (total > 0) {
        std::int32_t* const xy = out ? out->xy : nullptr;
        if (!keepFirst) {
            x = Add(x, static_cast<std::int32_t>(d[0]));
            y = Add(y, static_cast<std::int32_t>(d[1]));
            d += 2;
        }
        std::int32_t xmin = x, xmax = x, ymin = y, ymax = y;
        if (xy) {
            xy[0] = x;
            xy[1] = y;
        }
        for (std::uint64_t i = 1; i < total; ++i, d += 2) {
            x = Add(x, static_cast<std::int32_t>(d[0]));
            y = Add(y, static_cast<std::int32_t>(d[1]));
            xmin = std::min(xmin, x);
            xmax = std::max(xmax, x);
            ymin = std::min(ymin, y);
            ymax = std::max(ymax, y);
            if (xy) {
                xy[2 * i] = x;
                xy[2 * i + 1] = y;
            }
        }
        if (out) {
            out->xmin = xmin;
            out->ymin = ymin;
            out->xmax = Add(xmax, 1);  // the box's end, wrapping as the coordinates do
            out->ymax = Add(ymax, 1);
        }
    }
    if (!m_noChain) {
        m_x = x;
        m_y = y;
    }
    if (out) {
        out->isNull = 0;
        out->parts = n;
        out->points = static_cast<std::uint32_t>(total);
    }
}

template <class IntCoder, ELineHeader Header>
void CLineFieldCoderT<IntCoder, Header>::Read(CCodedValue& value) {
    CLineValue* out = static_cast<CLineValue*>(value.dest);
    Decode(out);
    value.bits = 8 * sizeof(CLineValue);
    value.isNull = out->isNull != 0;
}

template <class IntCoder, ELineHeader Header>
void CLineFieldCoderT<IntCoder, Header>::Skip() {
    Decode(nullptr);
}

template <class IntCoder, ELineHeader Header>
bool CLineFieldCoderT<IntCoder, Header>::End() {
    if (!m_begun) return false;
    m_begun = false;
    if (m_allNull) return true;
    m_coords.GiveCursor(m_cursor);
    bool ok = m_coords.End();
    if (!m_singlePart) ok = m_partCounts.End() && ok;
    return m_partSizes.End() && ok;
}

template class CLineFieldCoderT<CPackedFieldCoder, ELineHeader::Kind>;
template class CLineFieldCoderT<CDeltaFieldCoder, ELineHeader::StartFlags>;
template class CLineFieldCoderT<CDeltaFieldCoder, ELineHeader::Plain>;


template <class IntCoder, bool FirstVersion>
void CPointFieldCoderT<IntCoder, FirstVersion>::Begin() {
    m_begun = false;
    if (!m_stream) ThrowIMException(-16);
    CBitStream& s = *m_stream;
    m_hasNulls = m_allNull = false;
    if constexpr (FirstVersion) {
        CPointCoderParams p;
        p.Read(s);
        m_fixedOrigin = p.FixedOrigin != 0;
    } else {
        ReadNullBits(s, &m_hasNulls, &m_allNull);
        if (m_allNull) {
            m_begun = true;
            return;
        }
        m_fixedOrigin = s.ReadBitValue() != 0;
    }
    m_px = m_x = static_cast<std::int32_t>(s.ReadUInt32());
    m_py = m_y = static_cast<std::int32_t>(s.ReadUInt32());
    m_coords.Begin();
    m_begun = true;
}

template <class IntCoder, bool FirstVersion>
bool CPointFieldCoderT<IntCoder, FirstVersion>::Decode(CPointValue* out) {
    if (!m_begun) ThrowIMException(-16);
    if (m_allNull || (m_hasNulls && m_stream->ReadBitValue() != 0)) {
        if (out) *out = CPointValue{};
        return true;
    }
    const std::int32_t dx = static_cast<std::int32_t>(m_coords.ReadUInt32());
    const std::int32_t dy = static_cast<std::int32_t>(m_coords.ReadUInt32());
    const std::int32_t x = Add(m_fixedOrigin ? m_px : m_x, dx);
    const std::int32_t y = Add(m_fixedOrigin ? m_py : m_y, dy);
    if (!m_fixedOrigin) {
        m_x = x;
        m_y = y;
    }
    if (out) *out = CPointValue{x, y};
    return false;
}

template <class IntCoder, bool FirstVersion>
void CPointFieldCoderT<IntCoder, FirstVersion>::Read(CCodedValue& value) {
    value.isNull = Decode(static_cast<CPointValue*>(value.dest));
    value.bits = 64;
}

template <class IntCoder, bool FirstVersion>
void CPointFieldCoderT<IntCoder, FirstVersion>::Skip() {
    Decode(nullptr);
}

template <class IntCoder, bool FirstVersion>
bool CPointFieldCoderT<IntCoder, FirstVersion>::End() {
    if (!m_begun) return false;
    m_begun = false;
    return m_allNull || m_coords.End();
}

template class CPointFieldCoderT<CPackedFieldCoder, false>;
template class CPointFieldCoderT<CDeltaFieldCoder, true>;

template <class InnerT, bool Boxes, bool Legacy>
void CSepFieldCoderT<InnerT, Boxes, Legacy>::Clear() {
    m_begun = m_sequential = false;
    m_count = m_next = 0;
    m_offsets = {};
    m_boxes = {};
}

template <class InnerT, bool Boxes, bool Legacy>
void CSepFieldCoderT<InnerT, Boxes, Legacy>::Begin() {
    Clear();
    if (!m_separate || !m_stream) ThrowIMException(-16);
    CBitStream& s = *m_separate;
    if (s.GetPendingBits() % 8 != 0) AfxThrowNotSupportedException();
    try {
        m_base = s.GetBytePosition();
        const std::uint32_t n = s.ReadUInt32();
        const std::uint64_t entries = std::uint64_t{n} + (Legacy ? 1 : 0);
        RequireBits(s, entries, Boxes ? 160 : 32);
        m_offsets.resize(entries);
        if (Boxes) m_boxes.resize(4 * entries);
        for (std::uint64_t i = 0; i < entries; ++i) {
            m_offsets[i] = s.ReadUInt32();
            if (Boxes)
                for (int k = 0; k < 4; ++k) m_boxes[4 * i + k] = static_cast<std::int32_t>(s.ReadUInt32());
        }
        m_count = n;
        m_inner.Begin();
    } catch (...) {
        Clear();
        throw;
    }
    m_begun = m_sequential = true;
}

template <class InnerT, bool Boxes, bool Legacy>
void CSepFieldCoderT<InnerT, Boxes, Legacy>::SeekEntry(std::uint32_t index) {
    const std::uint64_t at = std::uint64_t{m_base} + m_offsets[index];
    const std::uint64_t length = m_separate->GetFileLength();
    if (at > UINT32_MAX || (length > 0 && at >= length)) ThrowDamaged(*m_separate);
    m_separate->Seek(static_cast<std::uint32_t>(at));
}

template <class InnerT, bool Boxes, bool Legacy>
void CSepFieldCoderT<InnerT, Boxes, Legacy>::Read(CCodedValue& value) {
    if (!m_begun || !m_sequential || m_next >= m_count) ThrowIMException(-16);
    SeekEntry(m_next++);
    m_inner.Read(value);
}

template <class InnerT, bool Boxes, bool Legacy>
void CSepFieldCoderT<InnerT, Boxes, Legacy>::Skip() {
    if (!m_begun || !m_sequential || m_next >= m_count) ThrowIMException(-16);
    SeekEntry(m_next++);
    m_inner.Skip();
}

template <class InnerT, bool Boxes, bool Legacy>
void CSepFieldCoderT<InnerT, Boxes, Legacy>::ReadAt(std::uint32_t index, CCodedValue& value) {
    if (!m_begun || index >= m_count) ThrowIMException(-16);
    m_sequential = false;
    SeekEntry(index);
    m_inner.Read(value);
}

template <class InnerT, bool Boxes, bool Legacy>
bool CSepFieldCoderT<InnerT, Boxes, Legacy>::GetBox(std::uint32_t index, std::int32_t box[4]) const {
    if (!Boxes || !m_begun || index >= m_count) return false;
    for (int k = 0; k < 4; ++k) box[k] = m_boxes[4 * std::size_t{index} + k];
    return true;
}

template <class InnerT, bool Boxes, bool Legacy>
bool CSepFieldCoderT<InnerT, Boxes, Legacy>::End() {
    if (!m_begun) return false;
    const bool ok = m_inner.End();
    Clear();
    return ok;
}

template class CSepFieldCoderT<CLineFieldCoderV1, false, true>;
template class CSepFieldCoderT<CLineFieldCoder, false, false>;
template class CSepFieldCoderT<CPlainLineFieldCoderV1, false, true>;
template class CSepFieldCoderT<CLineFieldCoderV1, true, true>;
template class CSepFieldCoderT<CLineFieldCoder, true, false>;
template class CSepFieldCoderT<CPlainLineFieldCoderV1, true, true>;
template class CSepFieldCoderT<CSymbolFieldCoderV1, false, true>;
template class CSepFieldCoderT<CSymbolFieldCoder, false, false>;

}  // namespace netcoders
