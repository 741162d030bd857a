/*
 * Decodes shape columns, lines and points, from a bit stream as coordinate steps added to a
 * position. Begin reads the column header, starts the sub-decoders and sets that position; records
 * are then read or skipped in stream order, and End closes the sub-decoders. The line decoder
 * keeps its hot state in a local copy taken before records and given back after them, one record
 * or a whole block at a time. The separated decoder wraps another decoder: its Begin loads a table
 * of offsets, with a box for each entry in some forms, and it seeks to an entry before the inner
 * decoder reads it.
 */
#include "engine/network/weights/coding/ShapeDecoders.h"

#include <algorithm>
#include <type_traits>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/weights/coding/ColumnDecoders.h"
#include "platform/mfc/exceptions.h"

namespace netcoders {

namespace {

// The sum is made in unsigned arithmetic, so a step past the 32-bit range wraps instead of being
// undefined: 2147483647 + 1 gives -2147483648.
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
    // The run is a reference to the caller's local, so after the direct read it is replaced and
    // the caller goes on with a valid one.
    window.Give(run);
    window.Close();
    const std::uint32_t b = s.ReadBitValue();
    window.Open();
    run = window.Take();
    return b;
}

// f(form) with the cursor's form as a compile-time constant.
template <class Cursor, class F>
__attribute__((always_inline)) inline decltype(auto) WithForm(const Cursor& cursor, F&& f) {
    constexpr int kPlain = Cursor::FormOf(false, false), kScaled = Cursor::FormOf(false, true),
                  kBased = Cursor::FormOf(true, false), kBoth = Cursor::FormOf(true, true);
    // Choosing the form here, outside the record work, lets the called code be compiled once for
    // each form, without testing it at every step.
    switch (cursor.Form()) {
    case kPlain: return f(std::integral_constant<int, kPlain>{});
    case kScaled: return f(std::integral_constant<int, kScaled>{});
    case kBased: return f(std::integral_constant<int, kBased>{});
    default: return f(std::integral_constant<int, kBoth>{});
    }
}

}  // namespace

// Reads the header in one of three layouts, then the origin, totals and maxima, and starts the
// sub-decoders. The maxima size the scratch arrays, and LineAt checks each record against them
// before it writes there.
template <class IntCoder, ELineHeader Header>
void CLineFieldCoderT<IntCoder, Header>::Begin() {
    // Cleared first, so a header that throws part way leaves the decoder not begun and later reads
    // are refused.
    m_begun = false;
    if (!m_stream) ThrowIMException(-16);
    CBitStream& s = *m_stream;
    // Two of the header layouts carry no null bits; with these false, LineAt reads no null flag
    // for their records.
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
        // The header of an all-null column ends here. No sub-decoder is started, so End must not
        // end them either.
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
        // A single-part column stores neither parts total nor maximum; the maximum of 1 still
        // gives m_sizes its one entry.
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
    // The sub-decoders share one stream, so the order of these calls matters. Part counts exist
    // only in columns with several parts.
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
    // m_sizes takes the part sizes when the caller gives no array. m_deltas holds an x and a y
    // step for each point of the largest record: a maximum of 5 points needs 10 entries.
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

// Reads one record through a window of its own; ReadAt does the same in a window the caller
// already holds open.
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

// Copies the running position and both cursors into a local for the record loops. Until
// GiveRecords stores them back, the members lag behind the stream.
template <class IntCoder, ELineHeader Header>
typename CLineFieldCoderT<IntCoder, Header>::SRecords CLineFieldCoderT<IntCoder, Header>::TakeRecords() const {
    return SRecords{m_hasNulls, m_singlePart,  m_startFlags, m_noChain, m_maxParts,
                    m_maxPoints, m_x, m_y, m_cursor, m_partSizes.TakeCursor()};
}

// The part size cursor goes back to its decoder here, while the coordinate cursor stays in
// m_cursor until End returns it.
template <class IntCoder, ELineHeader Header>
void CLineFieldCoderT<IntCoder, Header>::GiveRecords(const SRecords& r) {
    m_x = r.x;
    m_y = r.y;
    m_cursor = r.coords;
    m_partSizes.GiveCursor(r.sizes);
}

// Reads one record in stream order: null flag, part count, part sizes, start flag, coordinate
// steps; false for a null one. Without the start flag, a position of (10, 20) and steps (3, -2),
// (1, 5) give the points (13, 18), (14, 23) and the box 13, 18, 15, 24.
template <class IntCoder, ELineHeader Header>
template <int Form>
__attribute__((always_inline)) inline bool CLineFieldCoderT<IntCoder, Header>::LineAt(SRecords& r,
                                                                                    CBitReadWindow& window,
                                                                                    CBitReadWindow::SRun& run,
                                                                                    std::uint32_t* sizes,
                                                                                    std::int32_t* xy,
                                                                                    CLineValue& line) {
    CBitStream& s = *m_stream;
    // The record's sub-columns interleave in the one stream: every part
    // is read at the run, kept in locals.
    if (r.hasNulls && BitAt(window, run, s) != 0) return false;
    const std::uint32_t n = r.singlePart ? 1u : m_partCounts.ReadUInt32At(window, run);
    // Must come before the loop: sizes has room for the maximum part count only, whether it is
    // m_sizes or the caller's array.
    if (n > r.maxParts) {
        window.Give(run);
        ThrowDamaged(s);
    }
    // 64 bits wide, so that a sum of large 32-bit sizes cannot wrap to a small total and pass the
    // check against the maximum.
    std::uint64_t total = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
        if (!r.sizes.Next(run, &sizes[k])) [[unlikely]]
            sizes[k] = m_partSizes.ReadUInt32Slow(window, run, r.sizes);
        total += sizes[k];
    }
    // The first point's start flag comes before all the coordinates.
    const bool keepFirst = r.startFlags && total > 0 && total <= r.maxPoints && BitAt(window, run, s) != 0;
    // Must come before the steps are read, since m_deltas and the caller's xy are sized from this
    // maximum.
    if (total > r.maxPoints) {
        window.Give(run);
        ThrowDamaged(s);
    }
    // With the start flag set, the first point is the running position itself and has no step: 3
    // points then have 2 coded steps, which is 4 values.
    const std::size_t coded = static_cast<std::size_t>(total) - (keepFirst ? 1 : 0);
    // The steps from the run; what it cannot give through the decoder.
    std::uint32_t* const steps = m_deltas.data();
    std::size_t done = 0;
    if (coded) done = r.coords.template BulkLong<Form>(run, reinterpret_cast<BYTE*>(steps), 0, 2 * coded, m_source);
    if (done < 2 * coded) [[unlikely]] {
        // The decoder's own way, with the cursor's running value; the
        // cursor taken again after it (with the look-up table, once the
        // decoder has made one).
        window.Give(run);
        m_coords.GiveCursor(r.coords);
        m_coords.ReadUInt32sAt(window, steps + done, 2 * coded - done);
        r.coords = m_coords.TakeCursor();
        run = window.Take();
    }
    const std::uint32_t* d = steps;
    std::int32_t x = r.x, y = r.y;
    if (total > 0) {
        // Without the flag the first point is one step away from the running position.
        if (!keepFirst) {
            x = Add(x, static_cast<std::int32_t>(d[0]));
            y = Add(y, static_cast<std::int32_t>(d[1]));
            d += 2;
        }
        std::int32_t xmin = x, xmax = x, ymin = y, ymax = y;
        // xy is null when a record is skipped. The steps are still summed, as the next record may
        // start from where this one ends.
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
        line.xmin = xmin;
        line.ymin = ymin;
        line.xmax = Add(xmax, 1);  // the box's end, wrapping as the coordinates do
        line.ymax = Add(ymax, 1);
    }
    // In a chained column the next line continues from this line's last point; otherwise r.x and
    // r.y stay at the column's origin. A null record returned earlier and leaves the position
    // alone.
    if (!r.noChain) {
        r.x = x;
        r.y = y;
    }
    line.parts = n;
    line.points = static_cast<std::uint32_t>(total);
    return true;
}

// Decodes one record into out, or only moves past it when out is null. Arrays given in out need
// room for the column's maxima of parts and points, not just for this record.
template <class IntCoder, ELineHeader Header>
void CLineFieldCoderT<IntCoder, Header>::DecodeAt(CLineValue* out, CBitReadWindow& window) {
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
    // The sizes go straight to the caller's array when it gives one.
    std::uint32_t* const sizes = out && out->partSizes ? out->partSizes : m_sizes.data();
    std::int32_t* const xy = out ? out->xy : nullptr;
    CLineValue line;
    SRecords r = TakeRecords();
    CBitReadWindow::SRun run = window.Take();
    const bool isLine = WithForm(r.coords, [&](auto form) {
        return LineAt<decltype(form)::value>(r, window, run, sizes, xy, line);
    });
    // The run goes back to the window before anything returns, for null records too, so that the
    // next read starts after this record.
    window.Give(run);
    GiveRecords(r);
    if (!isLine) {
        setNull();
        return;
    }
    if (!out) return;
    if (line.points > 0) {
        out->xmin = line.xmin;
        out->ymin = line.ymin;
        out->xmax = line.xmax;
        out->ymax = line.ymax;
    }
    out->isNull = 0;
    out->parts = line.parts;
    out->points = line.points;
}

// Decodes records lines into the block's arrays. partStarts must already hold its first entry,
// normally 0. Two lines with parts of 3 + 2 and 4 points give partStarts 0, 3, 5, 9 and starts 0,
// 2, 3; in a single-part column starts holds point offsets directly.
template <class IntCoder, ELineHeader Header>
template <int Form>
void CLineFieldCoderT<IntCoder, Header>::LinesAt(std::uint32_t records, CLineBlock& block, CBitReadWindow& window) {
    CBitStream& s = *m_stream;
    // One run and the record state in locals for all the records.
    SRecords r = TakeRecords();
    CBitReadWindow::SRun run = window.Take();
    std::uint32_t* const sizes = m_sizes.data();
    const std::uint32_t totalPoints = m_totalPoints;
    std::int32_t* const xy = block.xy;
    std::int32_t* const boxes = block.boxes;
    std::uint32_t* const starts = block.starts;
    std::vector<std::uint32_t>& partStarts = *block.partStarts;
    std::uint32_t used = 0;
    for (std::uint32_t k = 0; k < records; ++k) {
        // Set before the null test, so a null record has the same start as the record after it and
        // thus a length of zero.
        starts[k] = r.singlePart ? used : static_cast<std::uint32_t>(partStarts.size() - 1);
        CLineValue line;
        // LineAt writes the points before they are checked against the total, so xy needs room for
        // m_maxPoints points beyond those already used.
        if (!LineAt<Form>(r, window, run, sizes, xy + 2 * static_cast<std::size_t>(used), line)) {
            // The box of a null record is not written; it keeps what the caller put there.
            block.nulls->push_back(k);
            continue;
        }
        // This check keeps used at or below totalPoints, so the unsigned subtraction cannot wrap.
        // With 10 points in total and 7 used, a line of 4 is refused.
        if (line.points < 1 || line.points > totalPoints - used || line.parts < 1) {
            window.Give(run);
            GiveRecords(r);
            ThrowDamaged(s);
        }
        std::int32_t* const box = boxes + 4 * static_cast<std::size_t>(k);
        box[0] = line.xmin;
        box[1] = line.ymin;
        box[2] = line.xmax;
        box[3] = line.ymax;
        // The part sizes add up to the points.
        if (!r.singlePart)
            for (std::uint32_t p = 0; p < line.parts; ++p) partStarts.push_back(partStarts.back() + sizes[p]);
        used += line.points;
    }
    window.Give(run);
    GiveRecords(r);
    // The closing entry lets the last record's length be found by subtraction like the others.
    starts[records] = r.singlePart ? used : static_cast<std::uint32_t>(partStarts.size() - 1);
    block.points = used;
}

// An all-null column is refused because its coordinate decoder was never started. The cursor's
// form is chosen once for the whole block.
template <class IntCoder, ELineHeader Header>
void CLineFieldCoderT<IntCoder, Header>::ReadLinesAt(std::uint32_t records, CLineBlock& block, CBitReadWindow& window) {
    if (!m_begun || m_allNull) ThrowIMException(-16);
    WithForm(m_cursor, [&](auto form) { LinesAt<decltype(form)::value>(records, block, window); });
}

// value.dest must point to a CLineValue whose partSizes and xy are already set, to arrays or to
// null, because DecodeAt reads both.
template <class IntCoder, ELineHeader Header>
void CLineFieldCoderT<IntCoder, Header>::Read(CCodedValue& value) {
    CLineValue* out = static_cast<CLineValue*>(value.dest);
    Decode(out);
    value.bits = 8 * sizeof(CLineValue);
    value.isNull = out->isNull != 0;
}

// The record is decoded in full: its length is known only by reading it, and its steps may move
// the start of the next line.
template <class IntCoder, ELineHeader Header>
void CLineFieldCoderT<IntCoder, Header>::Skip() {
    Decode(nullptr);
}

// False when not begun. Each End call stands before "&& ok", so a failure in one sub-decoder does
// not keep the others from being ended.
template <class IntCoder, ELineHeader Header>
bool CLineFieldCoderT<IntCoder, Header>::End() {
    if (!m_begun) return false;
    m_begun = false;
    if (m_allNull) return true;
    // The decoder must have its cursor back before its End, or it would finish from the state it
    // had at Begin.
    m_coords.GiveCursor(m_cursor);
    bool ok = m_coords.End();
    if (!m_singlePart) ok = m_partCounts.End() && ok;
    return m_partSizes.End() && ok;
}

// The member bodies are in this source file, so other units can link only to the combinations
// instantiated here.
template class CLineFieldCoderT<CPackedFieldCoder, ELineHeader::Kind>;
template class CLineFieldCoderT<CDeltaFieldCoder, ELineHeader::StartFlags>;
template class CLineFieldCoderT<CDeltaFieldCoder, ELineHeader::Plain>;


// Reads the header and sets both the origin (m_px, m_py) and the running point (m_x, m_y) to the
// same start; m_fixedOrigin decides which of them Decode adds to.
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

// Returns true for a null record. From (100, 200), steps (5, -3) and (2, 1) give (105, 197) and
// (102, 201) with a fixed origin, but (105, 197) and (107, 198) when each point starts from the
// one before.
template <class IntCoder, bool FirstVersion>
bool CPointFieldCoderT<IntCoder, FirstVersion>::Decode(CPointValue* out) {
    if (!m_begun) ThrowIMException(-16);
    // An all-null column has no flag for each record, so nothing may be read from the stream for
    // it.
    if (m_allNull || (m_hasNulls && m_stream->ReadBitValue() != 0)) {
        if (out) *out = CPointValue{};
        return true;
    }
    // x and y come from the same decoder, so they must be read in this order, in separate
    // statements.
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

// The steps are still read and added, as a running column needs them for the next point.
template <class IntCoder, bool FirstVersion>
void CPointFieldCoderT<IntCoder, FirstVersion>::Skip() {
    Decode(nullptr);
}

// The coordinate decoder was not started for an all-null column, so it is not ended there.
template <class IntCoder, bool FirstVersion>
bool CPointFieldCoderT<IntCoder, FirstVersion>::End() {
    if (!m_begun) return false;
    m_begun = false;
    return m_allNull || m_coords.End();
}

template class CPointFieldCoderT<CPackedFieldCoder, false>;
template class CPointFieldCoderT<CDeltaFieldCoder, true>;

// Back to the state before Begin: with the count at 0 and m_begun false, reads are refused.
template <class InnerT, bool Boxes, bool Legacy>
void CSepFieldCoderT<InnerT, Boxes, Legacy>::Clear() {
    m_begun = m_sequential = false;
    m_count = m_next = 0;
    m_offsets = {};
    m_boxes = {};
}

// Loads the whole entry table, then starts the inner decoder. The table must begin on a byte
// boundary, because the offsets are counted in bytes from m_base, the position of the record
// count.
template <class InnerT, bool Boxes, bool Legacy>
void CSepFieldCoderT<InnerT, Boxes, Legacy>::Begin() {
    Clear();
    if (!m_separate || !m_stream) ThrowIMException(-16);
    CBitStream& s = *m_separate;
    if (s.GetPendingBits() % 8 != 0) AfxThrowNotSupportedException();
    try {
        m_base = s.GetBytePosition();
        const std::uint32_t n = s.ReadUInt32();
        // Legacy tables hold one entry more than there are records. The sum is 64 bits wide so
        // that the largest count plus one does not wrap to 0.
        const std::uint64_t entries = std::uint64_t{n} + (Legacy ? 1 : 0);
        // An entry is one 32-bit offset, plus four 32-bit box values in the forms with boxes,
        // making 160 bits. The check comes before the resizes, so a damaged count does not lead to
        // a huge allocation.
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
        // A failure part way through the table or in the inner Begin drops what was loaded before
        // the exception goes on.
        Clear();
        throw;
    }
    m_begun = m_sequential = true;
}

// Moves the stream to an entry; the callers check the index. A base of 1000 and an offset of 24
// give position 1024. The 64-bit sum shows positions past 32 bits, and a file length of 0 turns
// off the check against the end.
template <class InnerT, bool Boxes, bool Legacy>
void CSepFieldCoderT<InnerT, Boxes, Legacy>::SeekEntry(std::uint32_t index) {
    const std::uint64_t at = std::uint64_t{m_base} + m_offsets[index];
    const std::uint64_t length = m_separate->GetFileLength();
    if (at > UINT32_MAX || (length > 0 && at >= length)) ThrowDamaged(*m_separate);
    m_separate->Seek(static_cast<std::uint32_t>(at));
}

// Reads the next entry in table order. m_next moves on before the seek, so a record that throws is
// not tried again by the next call.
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

// Reads any entry by index. It ends sequential reading: Read and Skip throw from then on until
// another Begin.
template <class InnerT, bool Boxes, bool Legacy>
void CSepFieldCoderT<InnerT, Boxes, Legacy>::ReadAt(std::uint32_t index, CCodedValue& value) {
    if (!m_begun || index >= m_count) ThrowIMException(-16);
    m_sequential = false;
    SeekEntry(index);
    m_inner.Read(value);
}

// Answers from the table without moving the stream, so it can be called between reads. Entry 3 has
// its box at values 12 to 15.
template <class InnerT, bool Boxes, bool Legacy>
bool CSepFieldCoderT<InnerT, Boxes, Legacy>::GetBox(std::uint32_t index, std::int32_t box[4]) const {
    if (!Boxes || !m_begun || index >= m_count) return false;
    for (int k = 0; k < 4; ++k) box[k] = m_boxes[4 * std::size_t{index} + k];
    return true;
}

// The inner decoder is ended before Clear, and its result is kept to be returned.
template <class InnerT, bool Boxes, bool Legacy>
bool CSepFieldCoderT<InnerT, Boxes, Legacy>::End() {
    if (!m_begun) return false;
    const bool ok = m_inner.End();
    Clear();
    return ok;
}

// The legacy table layout, with its extra entry, goes with the V1 inner decoders here; the second
// argument selects entries with boxes.
template class CSepFieldCoderT<CLineFieldCoderV1, false, true>;
template class CSepFieldCoderT<CLineFieldCoder, false, false>;
template class CSepFieldCoderT<CPlainLineFieldCoderV1, false, true>;
template class CSepFieldCoderT<CLineFieldCoderV1, true, true>;
template class CSepFieldCoderT<CLineFieldCoder, true, false>;
template class CSepFieldCoderT<CPlainLineFieldCoderV1, true, true>;
template class CSepFieldCoderT<CSymbolFieldCoderV1, false, true>;
template class CSepFieldCoderT<CSymbolFieldCoder, false, false>;

}  // namespace netcoders
