// Queries of a network table by area: the blocks whose cells meet a
// rectangle, cursors over every record of selected blocks, and cursors
// that keep only the records whose shapes meet the rectangle.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/network/model/Selections.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/model/TableBlocks.h"
#include "engine/network/model/tables/BlockGrid.h"

// The grid of a shape field (logical number `field`): cell size, origin and
// the field's cell range; kind, when given, 2 when the field has a range
// (else 1, and the range is unbounded). False when the field has no
// spatial view.
bool GetFieldGrid(CRoutingTableBase& table, int field, SBlockGrid& out, int* kind = nullptr);

// The blocks whose cells meet rect. An empty stream when rect misses the
// field's grid; false when the field has no spatial index.
bool SpatialQuery(CRoutingTableBase& table, int field, const SGridRect& rect, CMyUnkPtr<ISelectionStream>& out);

// Selections in ascending key order, as they were added.
class CSelectionListStream final : public ISelectionStream {
public:
    void Add(CMyUnkPtr<ISelection> selection) { m_items.push_back(std::move(selection)); }
    void First() override { m_at = 0; }
    bool GetNext(CMyUnkPtr<ISelection>& out) override;
    bool IsAtEnd() const override { return m_at >= m_items.size(); }
    bool SeekTo(std::uint32_t key, CMyUnkPtr<ISelection>& out) override;
    std::size_t GetCount() const { return m_items.size(); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CSelectionListStream> m_member{this, FALSE};
    std::vector<CMyUnkPtr<ISelection>> m_items;
    std::size_t m_at = 0;
};

// The records (ascending table record numbers) as one selection of their
// offsets per block, keeping only the blocks of `within` when it is given
// (a spatial query's stream). False when a record is past the table.
bool RecordsToSelections(CRoutingTableBase& table, IRecordIterator& records, ISelectionStream* within,
                         CMyUnkPtr<ISelectionStream>& out);

// Walks the records of a selection stream: complete selections give every
// offset of their block, others their iterators' offsets.
class CNetworkTableCursor {
public:
    // False when the table gives no block cursor.
    bool Init(const CMyUnkPtr<ISelectionStream>& stream, const CMyUnkPtr<CRoutingTableBase>& table);
    bool First();
    // False at the end.
    bool Next(std::uint32_t* block, std::uint32_t* offset);
    bool IsAtEnd() const { return m_atEnd; }
    // Moves to block b (or the first selected block after it) at the first
    // offset at or above o, gives that position and advances past it.
    bool SeekTo(std::uint32_t b, std::uint32_t o, std::uint32_t* block, std::uint32_t* offset);
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    bool LoadSelection(bool* found);
    bool NextSelection();
    bool Advance();

    CMyUnkMember<CNetworkTableCursor> m_member{this, FALSE};
    CMyUnkPtr<ISelectionStream> m_stream;
    CMyUnkPtr<CTableCursor> m_cursor;
    bool m_wholeBlock = false;
    std::uint32_t m_recordsInBlock = 0;
    std::uint32_t m_block = 0;
    std::uint32_t m_offset = 0;
    CMyUnkPtr<IRecordIterator> m_iterator;
    CMyUnkPtr<ISelection> m_selection;
    bool m_atEnd = true;
};

// Walks the records of a selection stream whose shapes (field `field`)
// meet a closed rectangle: a shape meets it when one of its points lies in
// it, one of its segments crosses it, or (a polygon) the rectangle lies
// inside its area (rings by the even-odd rule, so holes are left out).
class CGeometryFilterCursor {
public:
    // False when the table gives no block cursor or the field no grid.
    bool InitRect(const CMyUnkPtr<ISelectionStream>& stream, const CMyUnkPtr<CRoutingTableBase>& table,
                  const SGridRect& rect, int field);
    bool First();
    // False at the end and when a record cannot be read.
    bool Next(std::uint32_t* block, std::uint32_t* offset);
    bool IsAtEnd() const { return m_atEnd; }
    // The block of the record Next gave last, whose shape was read from
    // it (its other fields are read there without setting the block up
    // again); false before the first record.
    bool GetBlock(CMyUnkPtr<CTableBlock>& out) const {
        if (m_given.IsEmpty()) return false;
        out = m_given;
        return true;
    }
    bool SeekTo(std::uint32_t, std::uint32_t, std::uint32_t*, std::uint32_t*) { return false; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    bool NextSelection();
    bool Step();
    bool Advance();
    bool Qualifies(CShapeCursor& shape);
    // Whether a box (maxima exclusive) tells that its shape misses the
    // rectangle; false for an empty box, which tells nothing.
    bool BoxMisses(const std::int32_t box[4]) const {
        if (!(box[2] > box[0] && box[3] > box[1])) return false;
        if (!m_onGrid) return RealBoxMisses(box);
        return box[2] - 1 < m_gridRect[0] || box[0] > m_gridRect[2] || box[3] - 1 < m_gridRect[1] ||
               box[1] > m_gridRect[3];
    }
    // A box's first and last points' real coordinates.
    SGridRect RealBox(const std::int32_t box[4]) const;
    // BoxMisses through the box's real coordinates.
    bool RealBoxMisses(const std::int32_t box[4]) const;
    // Whether a box that is not empty lies inside the rectangle.
    bool BoxInside(const std::int32_t box[4]) const;

    CMyUnkMember<CGeometryFilterCursor> m_member{this, FALSE};
    CMyUnkPtr<ISelectionStream> m_stream;
    CMyUnkPtr<CTableCursor> m_cursor;
    CMyUnkPtr<CTableBlock> m_current;  // the block being walked
    CMyUnkPtr<CTableBlock> m_given;    // the block of the record given last
    CMyUnkPtr<CShapeCursor> m_shape;
    // The field's spatial index, which keeps the record boxes the cursor
    // finds, so that blocks whose records all miss a rectangle are passed
    // unread; empty when the field has none.
    CMyUnkPtr<CSpatialFieldIndex> m_index;
    // The boxes of the current block's records, once its shapes gave them.
    const std::int32_t* m_boxes = nullptr;
    std::uint32_t m_boxRecords = 0;
    SGridRect m_rect;
    SBlockGrid m_grid;
    // The rectangle on the grid, when its sides and the grid's scale are
    // numbers: the first column and row whose coordinates are not below
    // its left and bottom, the last ones not above its right and top.
    bool m_onGrid = false;
    std::int64_t m_gridRect[4] = {};
    int m_field = -1;
    bool m_wholeBlock = false;
    std::uint32_t m_recordsInBlock = 0;
    std::uint32_t m_block = 0;
    std::uint32_t m_offset = 0;
    CMyUnkPtr<IRecordIterator> m_iterator;
    CMyUnkPtr<ISelection> m_selection;
    std::vector<std::int32_t> m_points;
    std::vector<double> m_real;
    bool m_atEnd = true;
};

// Whether the polyline or polygon ring of points (x, y pairs, `count`
// points; a ring is closed from the last point to the first) meets the
// closed rectangle.
bool ShapeMeetsRect(const double* xy, std::uint32_t count, bool polygon, const SGridRect& rect);
