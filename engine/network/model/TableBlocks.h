// Decoded blocks of a routing table and the block cursor that hands them
// out. The decoding itself lives above this folder (engine/network/weights):
// whoever opens a table hands it a block maker through its field source
// maker; without one the table has no cursor.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/model/BitStream.h"
#include "engine/network/model/BlockDirectory.h"
#include "engine/network/model/FieldDictionary.h"

class CFieldValue;

// One record's geometry on the table's integer grid. Boxes are {xmin, ymin,
// xmax, ymax} with exclusive maxima; points {x, y}. Every query answers
// false when the record or part does not exist.
class CShapeCursor {
public:
    virtual ~CShapeCursor() = default;
    virtual CMyUnknownI* GetCountedMember() = 0;
    // 0 for points, else lines.
    virtual int GetShapeType() = 0;
    virtual bool GetBox(std::int32_t box[4]) = 0;
    virtual bool GetMiddle(std::int32_t point[2]) = 0;
    virtual int GetPartCount() = 0;
    virtual bool GetPartSize(int part, std::uint32_t* count) = 0;
    virtual bool GetPoint(int part, std::uint32_t index, std::int32_t point[2]) = 0;
    // count points (x, y pairs) of the part from its first point.
    virtual bool GetPartPoints(int part, std::uint32_t count, std::int32_t* points) = 0;
    virtual bool GetPartPointsRange(int part, std::uint32_t first, std::uint32_t count, std::int32_t* points) = 0;
    // The boxes of every record of the cursor's column when its block holds
    // them decoded (4 per record, as GetBox gives them for records with a
    // shape; a null record's box is empty), and their record count; null
    // otherwise. Valid while the block is held.
    virtual const std::int32_t* GetColumnBoxes(std::uint32_t* records) {
        *records = 0;
        return nullptr;
    }
};

// The values of chosen fields of one record of a block.
class CRecordValues {
public:
    virtual ~CRecordValues() = default;
    // The record the values are read from.
    virtual std::uint32_t Record() const = 0;
    // The value of wanted field i (an index into the lookup's field list);
    // valid until the next read of the same field. i out of range: engine
    // exception -16.
    virtual const CFieldValue& Read(int i) = 0;
    // The geometry of wanted field i when it is a shape field; false for a
    // null record or another kind.
    virtual bool GetShape(int i, CMyUnkPtr<CShapeCursor>& out) = 0;
};

// Reads chosen fields of a block record by record.
class CRecordLookup {
public:
    virtual ~CRecordLookup() = default;
    // The block's row count.
    virtual std::uint32_t GetCount() = 0;
    // Positions a reader on record (its index in the block); a record at or
    // past the row count reports -9 to the sink and answers false.
    virtual bool Find(std::uint32_t record, CRecordValues** out, CIMErrorInfo* error) = 0;
    virtual bool FindValue(std::uint32_t record, std::uint32_t* outRecord, CRecordValues** out, CIMErrorInfo* error) {
        if (!Find(record, out, error)) return false;
        *outRecord = record;
        return true;
    }
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// One block of a table with its columns decoded on first use.
class CTableBlock {
public:
    virtual ~CTableBlock() = default;
    virtual std::uint32_t GetRowCount() = 0;
    virtual bool GetBlockNumber(std::uint32_t* out) = 0;
    // A lookup of the logical fields listed (count of them); a field at or
    // past the field count reports -9 and answers false.
    virtual bool CreateRecordLookup(const int* fields, int count, CMyUnkPtr<CRecordLookup>& out,
                                    CIMErrorInfo* error) = 0;
    // Where record's value of logical field lies in its decoded column;
    // false for a field out of range, a shape field or a column that cannot
    // be decoded.
    virtual bool LocateFieldValue(std::uint32_t record, int field, const BYTE** start, std::uint32_t* length) = 0;
    // The geometry of a shape field's record; false for other fields, a
    // null record or a record out of range.
    virtual bool GetShape(std::uint32_t record, int field, CMyUnkPtr<CShapeCursor>& out) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// What a block maker derives from a table's dictionary alone (how its
// columns are coded): made once per table and handed to every block.
class CTableBlockLayout {
public:
    virtual ~CTableBlockLayout() = default;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// What a block maker reads a block from. The owner handle keeps the table
// (its stream, dictionary and directory) alive while a block lives.
struct CTableBlockSource {
    CMyUnkPtr<CMyUnknownI> owner;
    CBitStream* stream = nullptr;
    const CFieldDictionary* dictionary = nullptr;
    CTableBlockDirectory* blocks = nullptr;
    // Passed on to the record value readers (the table's option word).
    std::uint32_t textMode = 0;
    // A version 9 table (its columns in the table format's V9 layout).
    bool v9 = false;
    // The table's record numbering (record ids of the block's rows).
    const CBlockRecordIndex* numbering = nullptr;
    // The maker's layout of the table (empty: derived per block).
    CMyUnkPtr<CTableBlockLayout> layout;
};

class CTableBlockMaker {
public:
    virtual ~CTableBlockMaker() = default;
    // Sets up block number (rows records) of the source; a failure is
    // reported to the sink and answers false.
    virtual bool MakeBlock(const CTableBlockSource& source, std::uint32_t block, std::uint32_t rows,
                           CMyUnkPtr<CTableBlock>& out, CIMErrorInfo* error) const = 0;
    // The layout of the source's table; false when the maker keeps none.
    virtual bool MakeLayout(const CTableBlockSource&, CMyUnkPtr<CTableBlockLayout>&) const { return false; }
};

// Hands out the blocks of a table, keeping up to limit of them loaded, most
// recently used first. When the list is full, the oldest block that nobody
// else holds is dropped first; when every block is held, the list grows.
class CTableCursor {
public:
    CTableCursor(CTableBlockSource source, const CBlockRecordIndex& numbering, const CTableBlockMaker& maker,
                 std::uint32_t limit)
        : m_source(std::move(source)), m_numbering(&numbering), m_maker(&maker), m_limit(limit) {}
    // A block number at or past the block count reports -5 (or the code
    // SetPastEndCode set); other failures as the maker reports them. False
    // on failure.
    bool GetBlock(std::uint32_t block, CMyUnkPtr<CTableBlock>& out, CIMErrorInfo* error);
    void SetPastEndCode(LONG code) { m_pastEndCode = code; }
    std::uint32_t LoadedCount() const { return static_cast<std::uint32_t>(m_loaded.size()); }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    struct Loaded {
        std::uint32_t block;
        CMyUnkPtr<CTableBlock> handle;
    };
    CMyUnkMember<CTableCursor> m_member{this, FALSE};
    CTableBlockSource m_source;
    const CBlockRecordIndex* m_numbering;
    const CTableBlockMaker* m_maker;
    std::uint32_t m_limit;
    LONG m_pastEndCode = 0;
    std::vector<Loaded> m_loaded;  // most recently used first
};
