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
#include <optional>
#include <vector>

#include "engine/network/model/BitStream.h"
#include "engine/network/model/BlockDirectory.h"
#include "engine/network/model/FieldDictionary.h"
#include "engine/network/model/TableBlocks.h"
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

// How a column's values are read: by a shape access (shapeColumn; its
// coding a shape kind or none at all), as values of varying length, or as
// fixed values.
struct CColumnForm {
    CColumnSpec spec;
    bool shapeCoding = false;  // the coding's kind is a shape kind
    bool shapeColumn = false;
    bool variable = false;
};
// The forms of the columns; emptyShapes flags the columns of shape fields
// without a coding; v9: the table format's own codings.
std::vector<CColumnForm> ColumnFormsOf(const std::vector<CColumnSpec>& columns, const std::vector<bool>& emptyShapes,
                                       bool v9);

// A decoded column as kept across blocks: a value column's buffer, offsets
// and null flags with its value size, or a loaded shape column's arrays.
struct CDecodedColumn {
    std::uint32_t size = 0;
    std::vector<BYTE> data;
    std::vector<std::uint32_t> offsets;
    std::vector<bool> nulls;
    std::shared_ptr<const CShapeArrays> arrays;  // a shape column's
    std::size_t Bytes() const {
        return data.size() + 4 * offsets.size() + nulls.size() / 8 + (arrays ? arrays->Bytes() : 0) + sizeof *this;
    }
};

// Decoded columns by block and column, up to a byte budget; the least
// recently used go first. Not safe for concurrent use (as the table's
// stream is not).
class CDecodedColumnCache {
public:
    explicit CDecodedColumnCache(std::size_t budget) : m_budget(budget) {}
    std::shared_ptr<const CDecodedColumn> Find(std::uint32_t block, std::uint32_t column);
    // Keeps the column unless it alone exceeds the budget.
    void Add(std::uint32_t block, std::uint32_t column, std::shared_ptr<const CDecodedColumn> decoded);
    std::size_t Bytes() const { return m_bytes; }
    std::size_t Count() const { return m_count; }
    std::uint64_t Hits() const { return m_hits; }
    // Shape arrays and value columns the cache let go while nobody else
    // held them, for the next decode to fill in their room; null when none.
    std::shared_ptr<CShapeArrays> TakeSpareArrays();
    std::shared_ptr<CDecodedColumn> TakeSpareValues();

private:
    // Spares kept of each sort, and the largest column kept as one.
    static constexpr std::size_t kSpares = 4;
    std::size_t SpareLimit() const { return m_budget / 64; }
    void KeepSpare(std::shared_ptr<const CDecodedColumn> decoded, std::size_t bytes);

    // Blocks past this are not kept (their slot lists would be too long).
    static constexpr std::uint32_t kMaxBlocks = 1u << 24;
    // Entries in a list by use, most recent first, linked by index; a
    // free entry is on the free list.
    struct Entry {
        std::uint32_t block = 0, column = 0;
        std::shared_ptr<const CDecodedColumn> decoded;
        std::size_t bytes = 0;
        std::int32_t prev = -1, next = -1;
    };
    std::int32_t* Slot(std::uint32_t block, std::uint32_t column);
    void Unlink(std::int32_t e);
    void PushFront(std::int32_t e);

    std::size_t m_budget;
    std::size_t m_bytes = 0;
    std::size_t m_count = 0;
    std::uint64_t m_hits = 0;
    std::vector<Entry> m_entries;
    std::int32_t m_first = -1, m_last = -1, m_free = -1;
    // Per block, per column: the entry, -1 when none.
    std::vector<std::vector<std::int32_t>> m_slots;
    std::vector<std::shared_ptr<CShapeArrays>> m_spareArrays;
    std::vector<std::shared_ptr<CDecodedColumn>> m_spareValues;
};

// The column decoders and loaded shape stores of a table's blocks, given
// back when a block goes for the next blocks to take, with their trees,
// tables and arrays (columns of the layout's forms: a column's coding is
// the same in every block). A few are kept per column. Not safe for
// concurrent use.
class CColumnPool {
public:
    std::unique_ptr<CFieldCoder> TakeCoder(std::uint32_t column);
    void GiveCoder(std::uint32_t column, std::unique_ptr<CFieldCoder> coder);
    // A store handed out has no cursors; SetOwner gives it its block.
    std::unique_ptr<CShapeStore> TakeStore(std::uint32_t column);
    // Kept only when closed without cursors.
    void GiveStore(std::uint32_t column, std::unique_ptr<CShapeStore> store);

private:
    static constexpr std::size_t kPerColumn = 4;
    struct Spares {
        std::vector<std::unique_ptr<CFieldCoder>> coders;
        std::vector<std::unique_ptr<CShapeStore>> stores;
    };
    Spares* Of(std::uint32_t column, bool make);
    std::vector<Spares> m_columns;
};

// What every block of a table shares: its columns' forms, each logical
// field's column and the cache of decoded columns.
class CColumnLayout final : public CTableBlockLayout {
public:
    // Bytes of decoded columns a table keeps by default.
    static constexpr std::size_t kDecodedBudget = std::size_t{8} << 20;
    // budget 0: no cache.
    CColumnLayout(const CFieldDictionary& dictionary, bool v9, std::size_t budget = 0);
    CDecodedColumnCache* Cache() { return m_cache ? &*m_cache : nullptr; }
    CColumnPool* Pool() { return &m_pool; }
    const std::vector<CColumnForm>& Forms() const { return m_forms; }
    // Per logical field, -1 without a column.
    const std::vector<int>& FieldColumns() const { return m_fieldColumns; }
    int ObjectIdField() const { return m_objectIdField; }
    // Record readers of lookups gone, kept with their value holders for the
    // next lookups of the table's blocks (a few); null when none. Not safe
    // for concurrent use.
    std::unique_ptr<CRecordValues> TakeReader();
    void GiveReader(std::unique_ptr<CRecordValues> reader);
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    static constexpr std::size_t kSpareReaders = 8;
    CMyUnkMember<CColumnLayout> m_member{this, FALSE};
    std::vector<std::unique_ptr<CRecordValues>> m_spareReaders;
    std::vector<CColumnForm> m_forms;
    std::vector<int> m_fieldColumns;
    int m_objectIdField = -1;
    std::optional<CDecodedColumnCache> m_cache;
    CColumnPool m_pool;
};

class CColumnTable {
public:
    // Columns of V9 tables (set before Init) are decoded by the table
    // format's own decoders (V9Columns.h); a column without a known byte
    // count is not supported.
    void SetV9(bool v9) { m_v9 = v9; }
    // Decoders and shape stores are taken from the pool when it has them,
    // and given back to it by GiveBack; the pool must outlive the table.
    void SetPool(CColumnPool* pool) { m_pool = pool; }
    // Hands the columns' decoders and loaded shape stores to the pool
    // (none set: keeps them); the columns are left undecoded. Called when
    // nothing holds a cursor of the table's shapes any longer.
    void GiveBack();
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
    // The columns of the given forms (ColumnFormsOf, set up with the same
    // V9 setting). Columns are taken from the cache when it holds them, and
    // kept there once decoded.
    void Init(std::uint32_t block, const std::vector<CColumnForm>& forms, CColumnPositions& positions,
              CBitStream& stream, std::uint32_t rows, CMyUnknownI* owner = nullptr,
              CDecodedColumnCache* cache = nullptr);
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
        if (!col.values) return false;
        const CDecodedColumn& v = *col.values;
        if (col.variable) {
            if (m_rows == 0 || v.offsets.size() < m_rows) return false;
            const std::uint32_t begin = r == 0 ? 0 : v.offsets[r - 1];
            *start = v.data.data() + begin;
            *length = v.offsets[r] - begin;
        } else {
            if (v.data.empty()) return false;
            *start = v.data.data() + static_cast<std::size_t>(r) * col.size;
            *length = col.size;
        }
        return true;
    }
    // The geometry of record r of shape column c (opened first); false for
    // other columns and null records.
    bool GetShape(std::uint32_t r, std::uint32_t c, CMyUnkPtr<CShapeCursor>& out);
    bool IsShapeColumn(std::uint32_t c) const { return c < m_columns.size() && m_columns[c].shapeColumn; }
    // Whether shape column c is decoded into a loaded store's arrays.
    bool IsLoadedShapes(std::uint32_t c) const {
        return c < m_columns.size() && m_columns[c].decoded && m_columns[c].loadedShapes;
    }
    bool IsVariable(std::uint32_t c) const { return c < m_columns.size() && m_columns[c].variable; }
    bool IsDecoded(std::uint32_t c) const { return c < m_columns.size() && m_columns[c].decoded; }
    // Whether record r of decoded column c is null in the column itself (V9
    // null rows, texts the decoder calls null; V2 numbers mark nulls by
    // their values).
    bool IsNull(std::uint32_t r, std::uint32_t c) const {
        return c < m_columns.size() && m_columns[c].decoded && m_columns[c].values &&
               r < m_columns[c].values->nulls.size() && m_columns[c].values->nulls[r];
    }
    std::uint32_t Rows() const { return m_rows; }
    CDecodedColumnCache* Cache() const { return m_cache; }
    std::uint32_t ColumnCount() const { return static_cast<std::uint32_t>(m_columns.size()); }
    // Bytes of the column's buffer and its offsets (empty when fixed).
    const std::vector<BYTE>& Buffer(std::uint32_t c) const { return Values(c).data; }
    const std::vector<std::uint32_t>& Offsets(std::uint32_t c) const { return Values(c).offsets; }
    void Free();

private:
    struct Column {
        CColumnSpec spec;
        std::uint32_t size = 0;  // bytes per value of a fixed column
        bool decoded = false;
        bool variable = false;
        bool shapeCoding = false;  // the coding's kind is a shape kind
        bool shapeColumn = false;  // shape access, made on first use
        bool loadedShapes = false;  // the access is a loaded store
        // A value column's buffer, offsets and null flags (V9: empty
        // without null rows), once decoded; shared with the cache.
        std::shared_ptr<const CDecodedColumn> values;
        std::unique_ptr<CFieldCoder> coder;
        std::unique_ptr<CShapeAccess> shape;
    };
    std::unique_ptr<CFieldCoder> MakeCoder(std::uint32_t column) const;
    void DecodeV9Column(Column& c, std::uint32_t column, std::uint32_t position);
    bool TakeCached(Column& c, std::uint32_t column);
    // A loaded store of the pool, given this table's owner; null when none.
    std::unique_ptr<CShapeAccess> PooledStore(std::uint32_t column);
    const CDecodedColumn& Values(std::uint32_t c) const;
    void KeepDecoded(const Column& c, std::uint32_t column);
    // Seeks the stream to a column; a read from the file starts at the
    // block's first column, so that it buffers the columns before too.
    void SeekColumn(std::uint32_t position);


    std::uint32_t m_block = 0;
    CColumnPositions* m_positions = nullptr;
    CBitStream* m_stream = nullptr;
    CMyUnknownI* m_owner = nullptr;
    CDecodedColumnCache* m_cache = nullptr;
    CColumnPool* m_pool = nullptr;
    std::uint32_t m_rows = 0;
    bool m_v9 = false;
    std::optional<std::uint32_t> m_blockStart;  // the block's first column position, once asked
    std::vector<Column> m_columns;
};

}  // namespace netcoders
