// Line coding: shape columns of polylines, polygons and multipoints on the
// integer grid, points as differences from the previous coded point. One
// machinery serves the plain kinds (Line, Line64), the separated kinds
// (SepLine, SepLine64: every row byte-aligned and found through an offset
// table, its points differences from the base point) and the box kinds
// (BBox, BBox64: the offset table also holds each row's grid extent).
//
// Column (bits LSB first; W = 32, or 64 in the 64-bit kinds, low word first):
//
//   | field            | bits      | when / value                            |
//   |------------------|-----------|-----------------------------------------|
//   | check sums       | 2 x 16    | V9                                      |
//   | offset table     | bytes     | separated kinds, byte-aligned: row      |
//   |                  |           | count, per row {offset [box: xmin ymin  |
//   |                  |           | xmax ymax, W each]}, 32-bit words       |
//   | nullFlag         | 1         | rows are null                           |
//   | nullLineFlag     | 1         | nullFlag: every row null, column ends   |
//   | zFlag            | 1         | V9                                      |
//   | zRleFlag         | 1         | V9, zFlag: 0                            |
//   | mFlag, pointOidFlag, curveFlag | 3 | V9                                  |
//   | curve type width | Var5      | V9, curveFlag: 3                        |
//   | multipatchFlag   | 1         | V9                                      |
//   | firstPrevFlag    | 1         | 0                                       |
//   | firstPointBasedOnFlag | 1    | separated kinds: 1                      |
//   | onePartFlag      | 1         | no row has more than one part           |
//   | base x, base y   | 2 x W     |                                         |
//   | total points     | Var5      |                                         |
//   | largest points   | Var5      | V2                                      |
//   | total parts      | Var5      | onePartFlag 0                           |
//   | largest parts    | Var5      | V2, onePartFlag 0                       |
//   | bit array header | bit coder | V9 with flag kinds                      |
//   | NumLen header    |           | 0, nullFlag [V9: Var5 null leaf], 1,    |
//   |                  |           | Var5(0), 0, [V2: 1]                     |
//   | class tree       | tree      | V2 full, V9 compact shape               |
//   | part-count hdr   |           | onePartFlag 0: NL32 header (table form) |
//   | point-count hdr  |           | NL32 header (table form)                |
//   | Z, M, point-id   |           | V9 when flagged: NL64, double, NL32     |
//   | (align, sum 1)   |           | V9                                      |
//   | bit array        |           | V9: per row {null, Z, M, ids, curves}   |
//   |                  |           | of the kinds that occur                 |
//   | rows             |           | [V2 null bit] [part count] point counts |
//   |                  |           | (dx, dy) per point as NumLen values     |
//   | Z, M, ids        |           | V9: the sections in row and point order |
//   | (align, sum 2)   |           | V9                                      |
//
// Counts: the part count of a row is max(parts, 1), V9: 0 for a row without
// points (then no point count follows); point counts one per part (with
// onePartFlag one per row). Separated rows start on a byte and restart from
// the base point. An empty point (x or y NaN, V9 plain kinds) is the null
// class twice and does not move the running point.
//
// Curves (V9 plain kinds): curveFlag 1 with the type width 3; rows with
// curves carry after their point counts Var5 curve count, the types (3 bits
// each) and per curve, by start point: the start index in bit length of
// (points - 2) bits (at least 1), the raw doubles of the start point and the
// point after it (only the latter when the start is the previous curve's
// end) and the raw parameter block; those points are not coded as
// differences. Multipatch rows (V9 plain kinds, multipatchFlag 1, the part
// types' NL32 header between the M and the point-id headers): behind the
// part count the part types (one per part, NL32 values) and the byte size of
// the extras in 32 bits; behind the curve count the extras as raw bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Compressor/CdfCompressor.h"
#include "engine/Compressor/bitCompr.h"
#include "engine/Compressor/dblCompr.h"
#include "engine/Compressor/hufftree.h"
#include "engine/Compressor/shapeParts.h"

namespace kvodb_utils {

class CdfGenLineCompressor : public CBaseCdfCompressor {
public:
    // The 64-bit kinds refuse V2 with "Line64Compressor in V2 does not supported".
    void Compress(ICdfDataAccessor* values, bool newFormat, CdfBitStream* out) override;

protected:
    CdfGenLineCompressor(bool separated, bool box, bool wide) : m_separated(separated), m_box(box), m_wide(wide) {}

private:
    template <class Int>
    void Run(bool v9);
    // Sums of the first valid point of each row: the base point's input.
    struct FirstPoints {
        long double sumX = 0, sumY = 0;
        std::int64_t firsts = 0;
        bool haveFirst = false;
        double firstX = 0, firstY = 0;
    };
    template <class Int>
    void Analyze(bool v9);
    void ResetAnalysis(std::size_t rows);
    // Row statistics, flags and refusals; the first point of each row.
    void ScanRows(bool v9, FirstPoints& first);
    template <class Int>
    void ChooseBase(bool v9, const FirstPoints& first, double sx);
    // Count lists, coordinate classes (into hist), Z, M and ids.
    template <class Int>
    void CodeRows(bool v9, double sx, double sz, std::uint32_t* hist);
    void EstimateSizes(bool v9, const std::uint32_t* hist, int classes);
    template <class Int>
    void Write(bool v9);
    void Refuse(const char* what, bool v9) const;
    // The curve records of a row of n points, sorted by start point; marks
    // each start point and the point after it (they travel raw).
    void CollectCurves(const decore::shp_t& s, std::int32_t n);
    // Curve count, types and per curve start index, raw endpoints and
    // parameters of the row; row: its index among the rows with curves,
    // first: the index of its first curve record (both advanced).
    void WriteCurves(CdfBitStream* out, const decore::shp_t& s, std::int32_t n, std::size_t& row, std::size_t& first);

    struct CurveRecord {
        std::int32_t start;
        std::int32_t type;
        const BYTE* data;
    };

    bool m_separated, m_box, m_wide;

    CHuffTree m_tree;
    BitCompressor m_bits;
    CdfNL32Base0Compressor m_partCoder;
    CdfNL32Base0Compressor m_pointCoder;
    CZValueCoder m_z;
    CdfDblCompressor m_m;
    CdfNL32compressor m_ids;
    CdfNL32compressor m_partTypeCoder;

    std::vector<decore::shp_t> m_store;
    std::vector<const decore::shp_t*> m_rows;
    std::vector<std::int32_t> m_rowPoints;    // per row: points (-1 null)
    std::vector<std::int32_t> m_partCounts;   // part-count list
    std::vector<std::int32_t> m_pointCounts;  // point-count list
    std::vector<std::uint8_t> m_flags;        // per row: 1 null, 2 Z, 4 M, 8 ids
    std::vector<std::uint8_t> m_bitArray;
    std::vector<std::int64_t> m_dx, m_dy;     // per coded point
    std::vector<std::uint32_t> m_pairs;       // per coded point: x class << 16 | y class
    std::vector<std::int64_t> m_boxes;        // box kinds: per row xmin ymin xmax ymax
    std::vector<std::int64_t> m_zs;
    std::vector<std::uint8_t> m_zNan;
    std::vector<double> m_ms;
    std::vector<std::int32_t> m_idValues;
    std::vector<std::size_t> m_codedPoints;   // per row: coded (non-raw) points
    std::vector<CurveRecord> m_curves;        // rows with curves, sorted per row
    std::vector<std::int32_t> m_rowCurves;    // per row with curves: its count
    std::vector<std::uint8_t> m_skip;         // per point of the current row
    std::vector<std::int32_t> m_partTypes;    // multipatch rows: per part
    struct Extras {
        const BYTE* data;
        std::uint32_t size;
    };
    std::vector<Extras> m_extras;             // multipatch rows: their extras
    std::uint64_t m_curveBits = 0;            // curves and multipatch data

    std::int64_t m_baseX = 0, m_baseY = 0;
    std::uint64_t m_dataBits = 0, m_extraBits = 0;
    std::int64_t m_totalPoints = 0, m_totalParts = 0;
    std::int32_t m_maxPoints = 0, m_maxParts = 0;
    int m_nullCount = 0, m_emptyPoints = 0, m_flagBits = 0;
    bool m_allNull = false, m_onePart = true, m_firstPointBased = false;
    bool m_hasZ = false, m_hasM = false, m_hasId = false, m_hasNanZ = false, m_hasCurves = false, m_hasMultipatch = false;
};

class CdfLineCompressor : public CdfGenLineCompressor {
public:
    CdfLineCompressor() : CdfGenLineCompressor(false, false, false) {}

protected:
    CdfLineCompressor(bool separated, bool box) : CdfGenLineCompressor(separated, box, false) {}
};

class CdfLine64Compressor : public CdfGenLineCompressor {
public:
    CdfLine64Compressor() : CdfGenLineCompressor(false, false, true) {}

protected:
    CdfLine64Compressor(bool separated, bool box) : CdfGenLineCompressor(separated, box, true) {}
};

class CdfSepLineCompressor final : public CdfLineCompressor {
public:
    CdfSepLineCompressor() : CdfLineCompressor(true, false) {}
};
class CdfBBoxCompressor final : public CdfLineCompressor {
public:
    CdfBBoxCompressor() : CdfLineCompressor(true, true) {}
};
class CdfSepLine64Compressor final : public CdfLine64Compressor {
public:
    CdfSepLine64Compressor() : CdfLine64Compressor(true, false) {}
};
class CdfBBox64Compressor final : public CdfLine64Compressor {
public:
    CdfBBox64Compressor() : CdfLine64Compressor(true, true) {}
};

}  // namespace kvodb_utils
