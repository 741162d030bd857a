// Columns of version 9 tables.
//
// settled: the table format's own codings hold for V9 columns. A V9 column
// (two 16-bit byte sums, the column header, null bit arrays, compact trees)
// is decoded by the Kvo reader's decompressor with its V9 flag; this file
// turns what it delivers into the routing column forms of ColumnBlocks.h:
// fixed values row by row (integers 4 or 8 bytes, doubles, four or two
// 32-bit words), texts back to back without their closing zero atom, and
// shapes on the table's grid, with a null flag per row.
//
// A column the decompressor refuses raises the archive exception, cause 5,
// naming the stream's file; a coding it does not know the engine exception
// -9 with the GUID in its text.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/network/model/BitStream.h"
#include "engine/network/weights/coding/ShapeAccess.h"

namespace netcoders {

// How the decompressor delivers a coding's rows.
enum class V9ColumnForm { Fixed, Texts, Shapes };

// The form of a V9 coding; the engine exception -9 for a GUID that is no
// coding of the table format.
V9ColumnForm V9FormOf(const GUID& kind);

// One decoded V9 column of a block in the routing forms.
struct CV9Column {
    std::uint32_t size = 0;               // bytes per value of a fixed column
    std::vector<BYTE> data;               // fixed: rows x size; texts: the texts
    std::vector<std::uint32_t> offsets;   // texts: running end offsets, one a row
    std::vector<bool> nulls;              // empty: no null row
};

// Reads size bytes at the stream's position (they must lie in the file) and
// decodes them as rows rows of the fixed or text coding kind.
void DecodeV9Column(const GUID& kind, CBitStream& stream, std::uint32_t size, std::uint32_t rows, CV9Column& out);

// A shape column of a V9 table: the whole column decoded at Open, whose
// byte count is given first.
class CV9ShapeStore final : public CShapeArrayStore {
public:
    CV9ShapeStore(const GUID& kind, CMyUnknownI* owner);
    ~CV9ShapeStore() override;
    void SetColumnBytes(std::uint32_t size) { m_size = size; }
    void Open(std::uint32_t records, CBitStream& stream) override;

private:
    GUID m_kind;
    std::uint32_t m_size = 0;
};

}  // namespace netcoders
