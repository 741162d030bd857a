// Column block decoding: the columns of one block of a routing table,
// decoded on first use into one buffer each, and the position of a record's
// value in them.
//
// A fixed column holds rows x size bytes; a variable column (texts) the
// values back to back with one 32-bit running end offset per row, its
// buffer cut to the bytes used + 4.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/network/model/BitStream.h"
#include "engine/network/model/BlockDirectory.h"
#include "engine/network/model/FieldDictionary.h"
#include "engine/network/model/coders/FieldCoders.h"
#include "engine/network/weights/coding/ShapeAccess.h"

namespace netcoders {

// Where a block's columns start in the table's stream.
class CColumnPositions {
public:
    virtual ~CColumnPositions() = default;
    // False when the column has no position in the block.
    virtual bool GetColumnPosition(std::uint32_t block, std::uint32_t column, std::uint32_t* position) = 0;
    // The column's byte count (needed by V9 columns); false when unknown.
    virtual bool GetColumnSize(std::uint32_t, std::uint32_t, std::uint32_t*) { return false; }
};

// One physical column: its value size and its coding (a legacy code, or a
// kind GUID when the code is 0; neither: no decoder).
struct CColumnSpec {
    std::uint32_t size = 0;
    std::uint32_t code = 0;
    bool hasGuid = false;
    GUID guid{};
};

// A table's block directory as the column positions.
class CBlockDirectoryPositions final : public CColumnPositions {
public:
    explicit CBlockDirectoryPositions(CTableBlockDirectory& blocks) : m_blocks(&blocks) {}
    bool GetColumnPosition(std::uint32_t block, std::uint32_t column, std::uint32_t* position) override {
        return m_blocks->GetCell(block, column, position);
    }
    bool GetColumnSize(std::uint32_t block, std::uint32_t column, std::uint32_t* size) override {
        return m_blocks->GetCellSize(block, column, size);
    }

private:
    CTableBlockDirectory* m_blocks;
};

// The selected physical column holding logical field's values; -1 for a
// field without one (the table's virtual name field).
int PhysicalColumnOf(const CFieldDictionary& dictionary, int field);

class CColumnTable {
public:
    // Columns of V9 tables (set before Init) are decoded by the table
    // format's own decoders (V9Columns.h); a column without a known byte
    // count is not supported.
    void SetV9(bool v9) { m_v9 = v9; }
    // Columns of no specs: CNotSupportedException. A table set up again for
    // the next block keeps the decoders of columns of the same coding (their
    // trees and tables only grow). Shape columns get a shape access object
    // (ShapeAccess.h), made when the column is first used, whose cursors
    // hold a reference on owner.
    void Init(std::uint32_t block, std::vector<CColumnSpec> columns, CColumnPositions& positions, CBitStream& stream,
              std::uint32_t rows, CMyUnknownI* owner = nullptr);
    // The dictionary's physical columns, by their compression GUIDs; a shape
    // field's column without a coding gets the empty shape store.
    void Init(std::uint32_t block, const CFieldDictionary& dictionary, CColumnPositions& positions, CBitStream& stream,
              std::uint32_t rows, CMyUnknownI* owner = nullptr);
    // Decodes the column unless decoded. No position or no decoder:
    // CNotSupportedException; a decoder whose End refuses: the archive
    // exception (cause 5). A failure leaves the column undecoded.
    void DecodeColumn(std::uint32_t column);
    // The value of record r in column c (decoded first); false without a
    // buffer (shape columns) or for r beyond the rows.
    bool Locate(std::uint32_t r, std::uint32_t c, const BYTE** start, std::uint32_t* length) {
        if (c >= m_columns.size() || r >= m_rows || m_columns[c].shapeColumn) return false;
        if (!m_columns[c].decoded) DecodeColumn(c);
        const Column& col = m_columns[c];
        if (col.variable) {
            if (m_rows == 0) return false;
            const std::uint32_t begin = r == 0 ? 0 : col.offsets[r - 1];
            *start = col.data.data() + begin;
            *length = col.offsets[r] - begin;
        } else {
            if (col.data.empty()) return false;
            *start = col.data.data() + static_cast<std::size_t>(r) * col.size;
            *length = col.size;
        }
        return true;
    }
    // The geometry of record r of shape column c (opened first); false for
    // other columns and null records.
    bool GetShape(std::uint32_t r, std::uint32_t c, CMyUnkPtr<CShapeCursor>& out);
    bool IsShapeColumn(std::uint32_t c) const { return c < m_columns.size() && m_columns[c].shapeColumn; }
    bool IsVariable(std::uint32_t c) const { return c < m_columns.size() && m_columns[c].variable; }
    bool IsDecoded(std::uint32_t c) const { return c < m_columns.size() && m_columns[c].decoded; }
    // Whether record r of decoded column c is null in the column itself (V9
    // null rows, texts the decoder calls null; V2 numbers mark nulls by
    // their values).
    bool IsNull(std::uint32_t r, std::uint32_t c) const {
        return c < m_columns.size() && r < m_columns[c].nulls.size() && m_columns[c].nulls[r];
    }
    std::uint32_t Rows() const { return m_rows; }
    std::uint32_t ColumnCount() const { return static_cast<std::uint32_t>(m_columns.size()); }
    // Bytes of the column's buffer and its offsets (empty when fixed).
    const std::vector<BYTE>& Buffer(std::uint32_t c) const { return m_columns.at(c).data; }
    const std::vector<std::uint32_t>& Offsets(std::uint32_t c) const { return m_columns.at(c).offsets; }
    void Free();

private:
    struct Column {
        CColumnSpec spec;
        std::uint32_t size = 0;  // bytes per value of a fixed column
        bool decoded = false;
        bool variable = false;
        bool shapeCoding = false;  // the coding's kind is a shape kind
        bool shapeColumn = false;  // shape access, made on first use
        std::vector<BYTE> data;
        std::vector<std::uint32_t> offsets;
        std::vector<bool> nulls;  // V9: empty without null rows
        std::unique_ptr<CFieldCoder> coder;
        std::unique_ptr<CShapeAccess> shape;
    };
    std::unique_ptr<CFieldCoder> MakeCoder(std::uint32_t column) const;
    void DecodeV9Column(Column& c, std::uint32_t column, std::uint32_t position);
    void InitColumns(std::uint32_t block, std::vector<CColumnSpec> columns, const std::vector<bool>& emptyShapes,
                     CColumnPositions& positions, CBitStream& stream, std::uint32_t rows, CMyUnknownI* owner);

    std::uint32_t m_block = 0;
    CColumnPositions* m_positions = nullptr;
    CBitStream* m_stream = nullptr;
    CMyUnknownI* m_owner = nullptr;
    std::uint32_t m_rows = 0;
    bool m_v9 = false;
    std::vector<Column> m_columns;
};

}  // namespace netcoders
