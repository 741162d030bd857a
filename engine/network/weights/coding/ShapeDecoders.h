// Shape columns of the routing tables: points and polylines on the table's
// integer grid, stored in column order or separated (one directory entry
// per record, so that records can be read in any order).
//
// Point header (kind Point; the first version, code 71, reads a
// CPointCoderParams for FixedOrigin and has no null bits):
//   HasNullFlags bit, [AllNull bit], (AllNull: nothing more)
//   FixedOrigin bit, P.x, P.y (32 bits each), then the coordinate head.
// Per record: [null bit], dx, dy; the point is P + d with FixedOrigin, else
// the running position (P at first) + d, which becomes the new position.
//
// Line header (kind Line; the first version, code 72, reads a
// CLineCoderParams for the two flags, code 73 a CPlainLineCoderParams for
// NoChain; neither has null bits):
//   HasNullFlags bit, [AllNull bit], (AllNull: nothing more)
//   StartFlags bit, NoChain bit, SinglePart bit, origin x0, y0 (32 bits
//   each), V5 TotalPoints, V5 MaxPoints, [V5 TotalParts, V5 MaxParts unless
//   SinglePart]; then the heads of the coordinate column, the part-count
//   column (unless SinglePart) and the part-size column.
// Per record: [null bit], [part count], the part sizes, [start bit], then
// (dx, dy) per point from the running position (the origin at first; unless
// NoChain a line's last point carries to the next).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/network/model/coders/FieldCoders.h"
#include "engine/network/weights/coding/CoderParams.h"

namespace netcoders {

// One decoded line; the caller's arrays hold MaxParts part sizes and
// MaxPoints points (x, y pairs). Maxima are exclusive (one above the
// largest coordinate).
struct CPointValue {
    std::int32_t x = 0, y = 0;
};

template <class IntCoder, bool FirstVersion>
class CPointFieldCoderT final : public CFieldCoder {
public:
    void SetStream(CBitStream* stream) override {
        m_coords.SetStream(stream);
        CFieldCoder::SetStream(stream);
    }
    void Begin() override;
    // value.dest is a CPointValue; the null flag goes to value.isNull.
    void Read(CCodedValue& value) override;
    void Skip() override;
    bool End() override;
    std::uint32_t GetMaxValueBytes() const override { return sizeof(CPointValue); }
    bool AllNull() const { return m_allNull; }

private:
    bool Decode(CPointValue* out);

    IntCoder m_coords;
    bool m_begun = false, m_hasNulls = false, m_allNull = false, m_fixedOrigin = false;
    std::int32_t m_px = 0, m_py = 0, m_x = 0, m_y = 0;
};
using CPointFieldCoder = CPointFieldCoderT<CPackedFieldCoder, false>;
using CPointFieldCoderV1 = CPointFieldCoderT<CDeltaFieldCoder, true>;

// Header forms of the line decoders.
enum class ELineHeader { Kind, StartFlags, Plain };

struct CLineValue {
    std::int32_t isNull = 0;
    std::int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    std::uint32_t parts = 0, points = 0;
    std::uint32_t* partSizes = nullptr;
    std::int32_t* xy = nullptr;
};

// A whole column of lines read at once (ReadLinesAt): the points of the
// records one after the other at xy (room for TotalPoints() + MaxPoints()
// points), 4 box values per record at boxes (maxima exclusive; a null
// record's left as they were), records + 1 starts (the first point of a
// record when single part, else its first part), and for lines of several
// parts the running part starts (from {0}). Null records are added to
// nulls; points answers the points used.
struct CLineBlock {
    std::int32_t* xy = nullptr;
    std::int32_t* boxes = nullptr;
    std::uint32_t* starts = nullptr;
    std::vector<std::uint32_t>* partStarts = nullptr;
    std::vector<std::uint32_t>* nulls = nullptr;
    std::uint32_t points = 0;
};

template <class IntCoder, ELineHeader Header>
class CLineFieldCoderT final : public CFieldCoder {
public:
    void SetStream(CBitStream* stream) override {
        m_coords.SetStream(stream);
        m_partCounts.SetStream(stream);
        m_partSizes.SetStream(stream);
        CFieldCoder::SetStream(stream);
    }
    void Begin() override;
    // value.dest is a CLineValue.
    void Read(CCodedValue& value) override;
    void Skip() override;
    bool End() override;
    std::uint32_t GetMaxValueBytes() const override { return sizeof(CLineValue); }
    // Read at a window open over this coder's stream, which stays open: a
    // run of records read one after the other, with no other read of the
    // stream between them, costs one window.
    void ReadAt(CLineValue& line, CBitReadWindow& window);
    // The next records lines at the window into block, as that many ReadAt
    // would; lines of no points, or more than TotalPoints() in all, raise
    // the archive exception (cause 5). Not for an all-null column.
    void ReadLinesAt(std::uint32_t records, CLineBlock& block, CBitReadWindow& window);

    bool AllNull() const { return m_allNull; }
    bool SinglePart() const { return m_singlePart; }
    // About records lines follow, once begun (sizes the part decoders'
    // look-up tables).
    void ExpectRecords(std::size_t records) {
        if (m_allNull) return;
        if (!m_singlePart) m_partCounts.Expect(records);
        m_partSizes.Expect(m_singlePart ? records : m_totalParts);
    }
    std::uint32_t TotalPoints() const { return m_totalPoints; }
    std::uint32_t MaxPoints() const { return m_maxPoints; }
    std::uint32_t TotalParts() const { return m_totalParts; }
    std::uint32_t MaxParts() const { return m_maxParts; }

private:
    using SCursor = typename IntCoder::SCursor;
    // What a run of records reads with, in locals: the header's flags and
    // maxima, the running point and the cursors of the coordinates and
    // part sizes (taken from their decoders, given back after the run).
    struct SRecords {
        bool hasNulls, singlePart, startFlags, noChain;
        std::uint32_t maxParts, maxPoints;
        std::int32_t x, y;
        SCursor coords, sizes;
    };
    SRecords TakeRecords() const;
    void GiveRecords(const SRecords& r);
    void Decode(CLineValue* out);
    void DecodeAt(CLineValue* out, CBitReadWindow& window);
    // One record's line at the run, its points to xy (unless null) and
    // its part sizes to sizes; false for a null record. Form: the
    // coordinate cursor's.
    template <int Form>
    bool LineAt(SRecords& r, CBitReadWindow& window, CBitReadWindow::SRun& run, std::uint32_t* sizes,
                std::int32_t* xy, CLineValue& line);
    template <int Form>
    void LinesAt(std::uint32_t records, CLineBlock& block, CBitReadWindow& window);

    IntCoder m_coords, m_partCounts, m_partSizes;
    bool m_begun = false;
    bool m_hasNulls = false, m_allNull = false, m_startFlags = false, m_noChain = false, m_singlePart = false;
    std::int32_t m_x0 = 0, m_y0 = 0, m_x = 0, m_y = 0;
    std::uint32_t m_totalPoints = 0, m_maxPoints = 0, m_totalParts = 0, m_maxParts = 1;
    std::vector<std::uint32_t> m_sizes;
    std::vector<std::uint32_t> m_deltas;  // one record's coordinate steps
    // The coordinate decoder's cursor and source, taken at Begin.
    SCursor m_cursor;
    CCodeSource m_source;
};
using CLineFieldCoder = CLineFieldCoderT<CPackedFieldCoder, ELineHeader::Kind>;
using CLineFieldCoderV1 = CLineFieldCoderT<CDeltaFieldCoder, ELineHeader::StartFlags>;
using CPlainLineFieldCoderV1 = CLineFieldCoderT<CDeltaFieldCoder, ELineHeader::Plain>;

// A separated column. Attach keeps the separate stream; the owner hands the
// same stream to SetStream. Begin (the stream at a byte boundary, else the
// not-supported exception): base = the byte position, a 32-bit record count
// n, then n + e directory entries (e = 1 for the legacy codes, 0 for the
// kinds), each a 32-bit offset from base, or {offset, xmin, ymin, xmax,
// ymax} for the box forms; then the inner decoder's header. Read and Skip
// go through the entries in order; ReadAt reads any entry and ends the
// sequential reading. Misuse (before Begin, past the last entry, Read
// after ReadAt) raises the engine exception -16.
class CSeparatedFieldCoder : public CFieldCoder {
public:
    virtual void Attach(CBitStream* separate) = 0;
    virtual void SetSeparateStream(CBitStream* separate) = 0;
    virtual std::uint32_t GetRecordCount() const = 0;
    virtual void ReadAt(std::uint32_t index, CCodedValue& value) = 0;
    // The directory box {xmin, ymin, xmax, ymax} of entry index; false for
    // the offset-only forms.
    virtual bool GetBox(std::uint32_t index, std::int32_t box[4]) const = 0;
    virtual CFieldCoder& Inner() = 0;
};

template <class InnerT, bool Boxes, bool Legacy>
class CSepFieldCoderT final : public CSeparatedFieldCoder {
public:
    void SetStream(CBitStream* stream) override {
        m_inner.SetStream(stream);
        CFieldCoder::SetStream(stream);
    }
    void Begin() override;
    void Read(CCodedValue& value) override;
    void Skip() override;
    bool End() override;
    std::uint32_t GetMaxValueBytes() const override { return m_inner.GetMaxValueBytes(); }

    void Attach(CBitStream* separate) override { m_separate = separate; }
    void SetSeparateStream(CBitStream* separate) override { m_separate = separate; }
    std::uint32_t GetRecordCount() const override { return m_count; }
    void ReadAt(std::uint32_t index, CCodedValue& value) override;
    bool GetBox(std::uint32_t index, std::int32_t box[4]) const override;
    InnerT& Inner() override { return m_inner; }

private:
    void SeekEntry(std::uint32_t index);
    void Clear();

    InnerT m_inner;
    CBitStream* m_separate = nullptr;
    bool m_begun = false, m_sequential = false;
    std::uint32_t m_base = 0, m_count = 0, m_next = 0;
    std::vector<std::uint32_t> m_offsets;
    std::vector<std::int32_t> m_boxes;  // 4 per entry
};
using CSepLineFieldCoderV1 = CSepFieldCoderT<CLineFieldCoderV1, false, true>;
using CSepLineFieldCoder = CSepFieldCoderT<CLineFieldCoder, false, false>;
using CSepPlainLineFieldCoderV1 = CSepFieldCoderT<CPlainLineFieldCoderV1, false, true>;
using CBoxLineFieldCoderV1 = CSepFieldCoderT<CLineFieldCoderV1, true, true>;
using CBoxLineFieldCoder = CSepFieldCoderT<CLineFieldCoder, true, false>;
using CBoxPlainLineFieldCoderV1 = CSepFieldCoderT<CPlainLineFieldCoderV1, true, true>;
// Separated symbol texts (the inner decoders of ColumnDecoders.h).
class CSymbolFieldCoderV1;
class CSymbolFieldCoder;
using CSepSymbolFieldCoderV1 = CSepFieldCoderT<CSymbolFieldCoderV1, false, true>;
using CSepSymbolFieldCoder = CSepFieldCoderT<CSymbolFieldCoder, false, false>;

}  // namespace netcoders
