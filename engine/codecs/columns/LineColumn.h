// Line column coders (compression kinds Line and SepLine): the shapes of a
// block on the integer grid g = floor((v - origin) / scale + 0.5), every
// point as the difference from the previous grid point.
//
// Layout (current):
//   [SepLine: 32-bit shape count | one 32-bit byte offset per shape, from
//    the table's start]
//   has nulls 1 [all null 1: both set, the column ends]
//   | connected 1 | anchored 1 | single part 1 | first x 32 | first y 32
//   | total points v5 | largest point count v5
//   | [!single part: total parts v5 | largest part count v5]
//   | coordinate code: integer block (base form, base 0, symbols in leaves)
//     and Huffman table
//   | [!single part: part-count code: integer block (base form, base 0),
//     table, symbol list] | part-size code: the same
//   | per shape [SepLine: on a byte boundary]: [has nulls: 1 null, else 0]
//     [!single part: part count] part sizes, then dx dy per point
// The first point of a shape is relative to the previous shape's last point
// (the block's first point for the first shape, and for every shape when
// anchored, as SepLine always is). Connected is never set here.
#pragma once

#include <cstdint>
#include <vector>

#include <string>

#include "engine/codecs/columns/ColumnCoder.h"
#include "engine/codecs/columns/NumberColumn.h"
#include "engine/coordsys/geometry/ShapeRecord.h"

namespace kvcodec {

struct SLineParams {
    double originX = 0, originY = 0;
    double scale = 1.0 / 1100000;
    std::uint8_t hasNullValue = 0;
    std::uint8_t connected = 0;
    std::uint8_t anchored = 0;
    std::uint8_t singlePart = 0;
};

struct SLineInfo : SValueInfo {
    std::uint32_t maxParts = 0;
    std::uint32_t maxPoints = 0;
    coordsys::SShapeExtent extent{};
    double scale = 0;
    void Reset() override {
        SValueInfo::Reset();
        maxParts = 0;
        maxPoints = 0;
        extent = {2, 1.7976931348623157e308, 1.7976931348623157e308, -1.7976931348623157e308, -1.7976931348623157e308};
    }
};

// Empty when the shape's part starts begin at point 0 and rise, each below
// its point count (every part has a point); else what is wrong.
std::string PartStartsFault(const coordsys::CShapeRecord& s);

class CLineColumn : public CColumnCoder {
public:
    explicit CLineColumn(std::uint32_t version, bool separated = false);
    static const GUID& KindId(bool separated);
    const GUID* GetId() const override { return &KindId(m_separated); }

    SLineParams& Params() { return m_params; }
    SValueInfo& Info() override { return m_info; }
    const SLineInfo& LineInfo() const { return m_info; }

    // shapes[i] null or without points: a null shape.
    bool Check(const coordsys::CShapeRecord* const* shapes, std::size_t count);
    // Throws WKVO::KvoException when a grid value leaves 32 bits.
    int Prepare(const coordsys::CShapeRecord* const* shapes, std::size_t count);
    std::int64_t GetBitSize() override;
    std::uint64_t WriteBits(CBitWriter& out) override;

    // The block's grid box (valid when the block has points).
    bool HasPoints() const { return !m_allNull; }

private:
    struct SShapeCode {
        bool null = true;
        std::vector<std::int32_t> partSizes;
        std::vector<std::int32_t> deltas;  // x, y pairs
    };
    std::uint64_t HeaderBits() const;
    void WriteShape(CBitWriter& out, const SShapeCode& s);
    std::uint64_t ShapeBits(const SShapeCode& s) const;

    bool m_separated;
    SLineParams m_params;
    SLineInfo m_info;
    std::vector<SShapeCode> m_shapes;
    bool m_hasNulls = false, m_allNull = true;
    std::int32_t m_firstX = 0, m_firstY = 0;
    std::uint64_t m_totalPoints = 0, m_totalParts = 0;
    std::uint32_t m_maxPoints = 0, m_maxParts = 0;
    CSymbolHistogram m_coordHist, m_partHist, m_sizeHist;
    CHuffmanCoder m_coordCode, m_partCode, m_sizeCode;
    CSymbolList m_partSymbols, m_sizeSymbols;
};

}  // namespace kvcodec
