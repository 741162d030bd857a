/*
 * Finds the records of a network table that meet a rectangle and walks them as pairs of block and
 * offset. SpatialQuery uses the field's index to pick blocks, and RecordsToSelections turns
 * table-wide record numbers into selections per block; both yield a stream that a cursor can walk.
 * CNetworkTableCursor returns every selected record, while CGeometryFilterCursor also tests each
 * shape against the rectangle. Both cursors read one record ahead: First finds the first record,
 * and Next returns the one held before it looks for another. First must therefore follow
 * initialisation and come before Next.
 */
#include "engine/network/model/tables/NetworkCursors.h"

#include <algorithm>
#include <cmath>

#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"

namespace {

template <class F>
bool Guard(F&& f) {
    return Guarded(f, [] { return false; });
}

// The borders belong to the rectangle, so a point exactly on an edge is inside.
bool Inside(double x, double y, const SGridRect& r) { return x >= r.left && x <= r.right && y >= r.bottom && y <= r.top; }

// Liang-Barsky clipping of the segment against the closed rectangle.
bool SegmentMeetsRect(double x0, double y0, double x1, double y1, const SGridRect& r) {
    // t0 and t1 bound the piece of the segment still within the borders handled so far, as
    // fractions of its length. For (0,5)-(10,5) against x 4..6, y 0..10, the left border raises t0
    // to 0.4 and the right one lowers t1 to 0.6, so they meet.
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - r.left, r.right - x0, y0 - r.bottom, r.top - y0};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this border: it is either wholly outside, or the border
        // sets no limit. A segment of zero length takes this way four times and is tested as a
        // point.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        // Equal values still count as meeting, so a segment that only touches a corner is found.
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace

namespace {

// Crossings of a ray from (px, py) eastward with the ring's edges, odd when
// the point lies inside the ring (the ring closed from last to first).
bool OddCrossings(const double* xy, std::uint32_t count, double px, double py) {
    bool odd = false;
    // j trails i by one and starts at the last point, so the first edge tested is the closing one.
    for (std::uint32_t i = 0, j = count - 1; i < count; j = i++) {
        const double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
        // The first test counts an endpoint level with the ray as below it, so a vertex on the ray
        // is not counted for both edges passing through it. It also ensures yi differs from yj
        // before the division. In the square (0,0)-(4,4), point (1,1) crosses only the right edge,
        // hence odd.
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) odd = !odd;
    }
    return odd;
}

bool EdgesMeetRect(const double* xy, std::uint32_t count, bool closed, const SGridRect& rect) {
    if (count == 0) return false;
    // Covers a shape of a single point, which has no segment for the loop below.
    if (Inside(xy[0], xy[1], rect)) return true;
    for (std::uint32_t i = 1; i < count; ++i)
        if (SegmentMeetsRect(xy[2 * i - 2], xy[2 * i - 1], xy[2 * i], xy[2 * i + 1], rect)) return true;
    // With only two points the closing edge would repeat the one segment already tested.
    return closed && count > 2 && SegmentMeetsRect(xy[2 * count - 2], xy[2 * count - 1], xy[0], xy[1], rect);
}

}  // namespace

// xy holds count points as alternating x and y, and a polygon is taken as a single ring. Shapes of
// several rings are combined in CGeometryFilterCursor::Qualifies.
bool ShapeMeetsRect(const double* xy, std::uint32_t count, bool polygon, const SGridRect& rect) {
    if (EdgesMeetRect(xy, count, polygon, rect)) return true;
    // No edge meets the rectangle: it meets the polygon only inside it, so
    // one corner tells.
    return polygon && count > 2 && OddCrossings(xy, count, rect.left, rect.bottom);
}

bool GetFieldGrid(CRoutingTableBase& table, int field, SBlockGrid& out, int* kind) {
    CMyUnkPtr<CBoundFieldView> view;
    if (!table.GetBoundField(field, view)) return false;
    double offset[2] = {}, factor = 0;
    std::int32_t range[4] = {};
    // Written as a negated comparison so that a NaN factor is refused along with 0 and negative
    // ones.
    if (!view->GetFixedScale(offset, &factor) || !(factor > 0)) return false;
    out.cell = factor;
    out.originX = offset[0];
    out.originY = offset[1];
    const int rangeKind = view->GetFixedRange(range);
    if (kind) *kind = rangeKind;
    if (rangeKind == 2) {
        out.firstColumn = range[0];
        out.firstRow = range[1];
        out.endColumn = range[2];
        out.endRow = range[3];
    } else {
        // Without a range of kind 2 the grid is taken as unbounded, over all 32-bit cell numbers.
        out.firstColumn = out.firstRow = INT32_MIN;
        out.endColumn = out.endRow = INT32_MAX;
    }
    return true;
}

namespace {

// The field's spatial index; false when it has none.
bool GetFieldIndex(CRoutingTableBase& table, int field, CMyUnkPtr<CSpatialFieldIndex>& out) {
    CMyUnkPtr<CBoundFieldView> view;
    return table.GetBoundField(field, view) && view->GetFieldIndex(out);
}

}  // namespace

// The answer is by block: a selected block can hold records outside the rectangle, and
// CGeometryFilterCursor can sort them out. False means no grid, no index or a failure, whereas a
// rectangle that misses the grid succeeds with an empty selection.
bool SpatialQuery(CRoutingTableBase& table, int field, const SGridRect& rect, CMyUnkPtr<ISelectionStream>& out) {
    return Guard([&] {
        SBlockGrid grid;
        CMyUnkPtr<CSpatialFieldIndex> index;
        if (!GetFieldGrid(table, field, grid) || !GetFieldIndex(table, field, index)) return false;
        SCellRange cells;
        CMyUnkPtr<CBitSetSelection> blocks;
        if (!QueryCells(grid, rect, cells)) {
            // Misses the grid: no block.
            if (!table.CreateSelection(blocks)) return false;
            blocks->ClearAll();
        } else {
            const CGridBox box{{cells.firstColumn, cells.firstRow, cells.endColumn, cells.endRow}};
            int flag = 0;
            if (!index->Query(box, blocks, &flag)) return false;
        }
        out.AssignFrom(blocks);
        return true;
    });
}

// ---- Selections of records ----------------------------------------------------

bool CSelectionListStream::GetNext(CMyUnkPtr<ISelection>& out) {
    if (m_at >= m_items.size()) return false;
    out = m_items[m_at++];
    return true;
}

// Moves forward only and expects the items in rising key order. With keys 2, 5 and 9, seeking 4
// returns 5 and the next GetNext returns 9; a later seek to 2 finds nothing.
bool CSelectionListStream::SeekTo(std::uint32_t key, CMyUnkPtr<ISelection>& out) {
    for (; m_at < m_items.size(); ++m_at) {
        std::uint32_t k = 0;
        m_items[m_at]->GetKey(&k);
        if (k >= key) return GetNext(out);
    }
    return false;
}

bool RecordsToSelections(CRoutingTableBase& table, IRecordIterator& records, ISelectionStream* within,
                         CMyUnkPtr<ISelectionStream>& out) {
    // firstRecord[b] is the table-wide number of block b's first record. Blocks of 3, 0 and 4 rows
    // give 0, 3, 3 and a total of 7.
    std::vector<std::uint32_t> firstRecord;
    std::uint32_t total = 0, rows = 0;
    for (std::uint32_t b = 0; table.GetBlockRecords(&rows, b); ++b) {
        firstRecord.push_back(total);
        total += rows;
    }
    std::vector<bool> allowed;
    // Only the keys of within count: a block named there is allowed whole, even if its selection
    // covers just some records. Keys past the last block are ignored, and the stream is left at
    // its end.
    if (within) {
        allowed.assign(firstRecord.size(), false);
        within->First();
        CMyUnkPtr<ISelection> s;
        while (within->GetNext(s)) {
            std::uint32_t key = 0;
            s->GetKey(&key);
            if (key < allowed.size()) allowed[key] = true;
        }
    }
    CMyUnkPtr<ISelectionStream> made;
    auto* list = CreateCounted<CSelectionListStream>(made);
    std::uint32_t block = 0, record = 0;
    std::vector<std::uint32_t> offsets;
    // Closes the run of offsets gathered for the current block as one selection, or drops it if
    // within does not name the block. Records are expected in rising order; coming back to an
    // earlier block would produce a second selection for it.
    const auto flush = [&] {
        if (offsets.empty()) return;
        if (!within || allowed[block]) {
            CMyUnkPtr<IRecordIterator> it;
            CreateCounted<CIdListIterator>(it, std::move(offsets));
            CMyUnkPtr<ISelection> s;
            CreateCounted<CRecordSelection>(s, block, it);
            list->Add(s);
        }
        // The offsets may have been moved away, so clear puts the vector into a known state for
        // the next block.
        offsets.clear();
    };
    if (!records.Reset()) return false;
    while (records.Next(&record)) {
        // A number past the table's end fails the whole call, and out is left unset.
        if (record >= total) return false;
        // upper_bound finds the first block starting after the record, and the one before it holds
        // the record. With starts 0, 3, 3, record 5 gives 3 - 1 = 2 and offset 5 - 3 = 2; the
        // empty block 1 is never chosen.
        const std::uint32_t b =
            static_cast<std::uint32_t>(std::upper_bound(firstRecord.begin(), firstRecord.end(), record) - firstRecord.begin() - 1);
        // Flushes before block changes, because the lambda files the offsets under the old number.
        // At the first record there are no offsets yet and it does nothing.
        if (b != block) flush();
        block = b;
        offsets.push_back(record - firstRecord[b]);
    }
    flush();
    out = made;
    return true;
}

// ---- CNetworkTableCursor -------------------------------------------------------

bool CNetworkTableCursor::Init(const CMyUnkPtr<ISelectionStream>& stream, const CMyUnkPtr<CRoutingTableBase>& table) {
    if (!table || !table->CreateCursor(1, m_cursor)) return false;
    m_stream = stream;
    m_wholeBlock = false;
    m_iterator.Reset();
    return true;
}

// Two answers are kept apart: the return value is false on a failure, while found is false when
// the selection was read but holds no record.
bool CNetworkTableCursor::LoadSelection(bool* found) {
    *found = false;
    m_selection->GetKey(&m_block);
    m_wholeBlock = m_selection->IsComplete() != 0;
    if (m_wholeBlock) {
        CMyUnkPtr<CTableBlock> block;
        if (!m_cursor->GetBlock(m_block, block, nullptr)) return false;
        m_recordsInBlock = block->GetRowCount();
        m_offset = 0;
        *found = m_recordsInBlock > 0;
        return true;
    }
    if (!m_selection->GetIterator(m_iterator) || !m_iterator->Reset()) return false;
    if (!m_iterator->IsEnd() && m_iterator->Next(&m_offset)) *found = true;
    return true;
}

bool CNetworkTableCursor::NextSelection() {
    // Loops past selections without records. The end of the stream and a failure both answer
    // false, so either one ends the cursor.
    for (;;) {
        if (m_stream->IsAtEnd()) return false;
        m_selection.Reset();
        m_iterator.Reset();
        if (!m_stream->GetNext(m_selection)) return false;
        bool found = false;
        if (!LoadSelection(&found)) return false;
        if (found) return true;
    }
}

bool CNetworkTableCursor::Advance() {
    // First drops the selection, so the first Advance after it starts on the stream's first one.
    if (!m_selection) return NextSelection();
    if (m_wholeBlock) {
        if (m_recordsInBlock == 0 || m_offset + 1 >= m_recordsInBlock) return NextSelection();
        ++m_offset;
        return true;
    }
    if (!m_iterator || m_iterator->IsEnd()) return NextSelection();
    if (m_iterator->Next(&m_offset)) return true;
    return NextSelection();
}

bool CNetworkTableCursor::First() {
    if (!m_stream) return false;
    m_stream->First();
    m_iterator.Reset();
    m_selection.Reset();
    // The result stays true even when there is no record; that shows only in the next call of
    // Next, which answers false.
    m_atEnd = !Guard([&] { return Advance(); });
    return true;
}

bool CNetworkTableCursor::Next(std::uint32_t* block, std::uint32_t* offset) {
    if (m_atEnd) return false;
    *block = m_block;
    *offset = m_offset;
    // Reads ahead after the position was copied out, since Advance overwrites it. If this fails,
    // the current record is still returned and the cursor ends behind it.
    m_atEnd = !Guard([&] { return Advance(); });
    return true;
}

// Moves only forward and returns the first record at or after (b, o). When the position already
// lies beyond the target, the current record is returned unchanged.
bool CNetworkTableCursor::SeekTo(std::uint32_t b, std::uint32_t o, std::uint32_t* block, std::uint32_t* offset) {
    if (m_atEnd) return false;
    const bool ok = Guard([&] {
        // The selection held is of a lower block, so the wanted one is still ahead in the stream.
        // If the stream lands on a block beyond b, the offset loop below does not run.
        if (m_block < b) {
            m_iterator.Reset();
            if (!m_stream->SeekTo(b, m_selection)) return false;
            bool found = false;
            if (!LoadSelection(&found)) return false;
            if (!found && !NextSelection()) return false;
        }
        while (m_block == b && m_offset < o && !m_atEnd) m_atEnd = !Advance();
        return true;
    });
    if (!ok) {
        m_atEnd = true;
        return false;
    }
    // Next hands out the record reached and reads ahead again; it answers false if the loop ran to
    // the end.
    return Next(block, offset);
}

// ---- CGeometryFilterCursor -----------------------------------------------------

namespace {

// The first grid coordinate i (from INT32_MIN, INT32_MAX + 1 when none)
// whose value i * cell + origin is not below v, or with above the last
// one not above v (INT32_MIN - 1 when none); the values rise with i.
std::int64_t GridBound(double v, double origin, double cell, bool above) {
    // Both limits lie one outside the 32-bit range, which is why they are 64-bit. mid is always
    // strictly between them, so the cast below loses nothing.
    std::int64_t lo = std::int64_t{INT32_MIN} - 1, hi = std::int64_t{INT32_MAX} + 1;
    // The bound lies in (lo, hi] for below, [lo, hi) for above.
    while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        // The same formula that converts the points. Searching with it, instead of dividing v by
        // cell, keeps rounding from putting a grid line on different sides of the bound in the two
        // tests.
        const double x = static_cast<double>(static_cast<std::int32_t>(mid)) * cell + origin;
        if (above ? !(x > v) : x < v) lo = mid;
        else hi = mid;
    }
    return above ? lo : hi;
}

}  // namespace

bool CGeometryFilterCursor::InitRect(const CMyUnkPtr<ISelectionStream>& stream,
                                     const CMyUnkPtr<CRoutingTableBase>& table, const SGridRect& rect, int field) {
    if (!table || !table->CreateCursor(5, m_cursor) || !GetFieldGrid(*table, field, m_grid)) {
        // Without the cursor First answers false, so a failed set-up cannot be walked.
        m_cursor.Reset();
        return false;
    }
    m_stream = stream;
    m_rect = rect;
    m_field = field;
    m_wholeBlock = false;
    m_iterator.Reset();
    // The index is optional here: without it no block is skipped, but the same records are found.
    if (!GetFieldIndex(*table, field, m_index)) m_index.Reset();
    const SBlockGrid& g = m_grid;
    // The bounds are searched on coordinates that rise with the grid
    // number, so only a grid of positive cells takes this way.
    m_onGrid = std::isfinite(g.cell) && g.cell > 0 && std::isfinite(g.originX) && std::isfinite(g.originY) &&
               !std::isnan(rect.left) && !std::isnan(rect.right) && !std::isnan(rect.bottom) && !std::isnan(rect.top);
    // Both ends are inclusive. With cell 0.5 and origin 0, a left of 1.2 gives 3 (1.5) and a right
    // of 4.9 gives 9 (4.5).
    if (m_onGrid) {
        m_gridRect[0] = GridBound(rect.left, g.originX, g.cell, false);
        m_gridRect[1] = GridBound(rect.bottom, g.originY, g.cell, false);
        m_gridRect[2] = GridBound(rect.right, g.originX, g.cell, true);
        m_gridRect[3] = GridBound(rect.top, g.originY, g.cell, true);
    }
    return true;
}

bool CGeometryFilterCursor::NextSelection() {
    for (;;) {
        if (m_stream->IsAtEnd()) return false;
        m_selection.Reset();
        m_iterator.Reset();
        m_current.Reset();
        // The boxes belong to the block just let go. A record count of 0 keeps Advance from using
        // them until the new block's boxes are fetched.
        m_boxes = nullptr;
        m_boxRecords = 0;
        if (!m_stream->GetNext(m_selection)) return false;
        m_selection->GetKey(&m_block);
        // A block whose records' boxes were found to miss the rectangle
        // is passed unread.
        if (m_onGrid && m_index &&
            m_index->RecordsMiss(m_block, CGridBox{{m_gridRect[0], m_gridRect[1], m_gridRect[2], m_gridRect[3]}}))
            continue;
        // The block is loaded for partial selections too, since Advance reads the shapes from it
        // and checks offsets against its row count.
        if (!m_cursor->GetBlock(m_block, m_current, nullptr)) return false;
        m_wholeBlock = m_selection->IsComplete() != 0;
        m_recordsInBlock = m_current->GetRowCount();
        if (m_wholeBlock) {
            m_offset = 0;
            if (m_recordsInBlock > 0) return true;
            continue;
        }
        if (!m_selection->GetIterator(m_iterator) || !m_iterator->Reset()) return false;
        if (!m_iterator->IsEnd() && m_iterator->Next(&m_offset)) return true;
    }
}

// Moves to the next record of the selection, whether it qualifies or not.
bool CGeometryFilterCursor::Step() {
    if (!m_selection) return NextSelection();
    if (m_wholeBlock) {
        if (m_offset + 1 < m_recordsInBlock) {
            ++m_offset;
            return true;
        }
        return NextSelection();
    }
    if (m_iterator && !m_iterator->IsEnd() && m_iterator->Next(&m_offset)) return true;
    return NextSelection();
}

SGridRect CGeometryFilterCursor::RealBox(const std::int32_t box[4]) const {
    // Maxima are exclusive; converted as the points are, so the tests agree
    // with theirs (the bounds on the grid are found so too).
    SGridRect r;
    // For the box 2, 3, 5, 7 with cell 0.5 and origin 0 this gives x from 1 to 2 and y from 1.5 to
    // 3.
    r.left = box[0] * m_grid.cell + m_grid.originX;
    r.right = (box[2] - 1) * m_grid.cell + m_grid.originX;
    r.bottom = box[1] * m_grid.cell + m_grid.originY;
    r.top = (box[3] - 1) * m_grid.cell + m_grid.originY;
    return r;
}

bool CGeometryFilterCursor::RealBoxMisses(const std::int32_t box[4]) const {
    const SGridRect b = RealBox(box);
    // The comparisons are strict, so a box that only touches the rectangle does not miss it, in
    // line with the closed test in Inside.
    return b.right < m_rect.left || b.left > m_rect.right || b.top < m_rect.bottom || b.bottom > m_rect.top;
}

// On the grid the test is done in whole numbers: with grid bounds 3 to 9, a box from 3 to the
// exclusive 10 is inside, because 10 - 1 = 9.
bool CGeometryFilterCursor::BoxInside(const std::int32_t box[4]) const {
    if (m_onGrid)
        return box[0] >= m_gridRect[0] && box[2] - 1 <= m_gridRect[2] && box[1] >= m_gridRect[1] &&
               box[3] - 1 <= m_gridRect[3];
    const SGridRect b = RealBox(box);
    return b.left >= m_rect.left && b.right <= m_rect.right && b.bottom >= m_rect.bottom && b.top <= m_rect.top;
}

bool CGeometryFilterCursor::Qualifies(CShapeCursor& shape) {
    // A shape whose box misses the rectangle meets it nowhere.
    std::int32_t box[4];
    // A shape without a box, or with an empty one, is not judged by it and goes on to the exact
    // test below.
    if (shape.GetBox(box) && box[2] > box[0] && box[3] > box[1]) {
        if (BoxMisses(box)) return false;
        // A box inside the rectangle: every point lies in it.
        if (BoxInside(box) && shape.GetPartCount() > 0) return true;
    }
    const bool polygon = shape.GetShapeType() == 2;
    bool inside = false;  // the rectangle's corner, by the even-odd rule over every ring
    std::vector<double>& xy = m_real;
    for (int part = 0; part < shape.GetPartCount(); ++part) {
        std::uint32_t n = 0;
        ThrowNotSupportedIfZero(shape.GetPartSize(part, &n));
        if (n == 0) continue;
        m_points.resize(2 * static_cast<std::size_t>(n));
        ThrowNotSupportedIfZero(shape.GetPartPoints(part, n, m_points.data()));
        xy.resize(2 * static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < xy.size(); i += 2) {
            xy[i] = m_points[i] * m_grid.cell + m_grid.originX;
            xy[i + 1] = m_points[i + 1] * m_grid.cell + m_grid.originY;
        }
        // One edge that meets the rectangle settles the answer. The corner test counts only once
        // no ring has such an edge, because then the whole rectangle lies on one side of every
        // ring.
        if (EdgesMeetRect(xy.data(), n, polygon, m_rect)) return true;
        // Each ring around the corner flips the answer. A rectangle inside a hole lies in the
        // outer ring and in the hole, so it flips twice and the polygon does not qualify.
        if (polygon && n > 2 && OddCrossings(xy.data(), n, m_rect.left, m_rect.bottom)) inside = !inside;
    }
    return inside;
}

bool CGeometryFilterCursor::Advance() {
    for (;;) {
        // The loop goes on until a record qualifies or the selections end; an offset beyond the
        // block's rows raises, which ends the cursor through Guard.
        if (!Step()) return false;
        // The shape straight from the block: a null shape meets nothing.
        if (m_offset >= m_recordsInBlock) AfxThrowNotSupportedException();
        // Once the block's boxes are known, a record whose box misses the
        // rectangle is passed without its shape.
        if (m_offset < m_boxRecords && BoxMisses(m_boxes + 4 * static_cast<std::size_t>(m_offset))) continue;
        if (!m_current->GetShape(m_offset, m_field, m_shape)) continue;
        // Fetched through the first shape read in a block, then used for the records after it. If
        // there are none, the next shape is asked again.
        if (!m_boxes) {
            m_boxes = m_shape->GetColumnBoxes(&m_boxRecords);
            if (m_boxes && m_index && m_boxRecords == m_recordsInBlock)
                m_index->NoteRecordBoxes(m_block, m_boxes, m_boxRecords);
        }
        if (Qualifies(*m_shape)) return true;
    }
}

bool CGeometryFilterCursor::First() {
    if (!m_stream || !m_cursor) return false;
    m_stream->First();
    m_iterator.Reset();
    m_selection.Reset();
    // Drops the block kept for the record returned last, so a block reached through it must not be
    // used after a restart without a reference of its own.
    m_given.Reset();
    m_atEnd = !Guard([&] { return Advance(); });
    return true;
}

bool CGeometryFilterCursor::Next(std::uint32_t* block, std::uint32_t* offset) {
    if (m_atEnd) return false;
    *block = m_block;
    *offset = m_offset;
    // Keeps the block of the returned record alive, because the Advance below may replace
    // m_current with the next block. It has to happen before that call.
    if (m_given.Object() != m_current.Object()) m_given = m_current;
    m_atEnd = !Guard([&] { return Advance(); });
    return true;
}
