// The spatial index of a compressed table (.kvi): which blocks of the table
// may hold shapes inside a query box, per indexed field.
//
// File: magic dword ("2IVK" in version 2, "9IVK" in version 9), version
// dword, a 16-byte index identity, a dword, a 15-bit-group directory
// position; section 49 (the table identity, or all 0xFF for any table, a
// second identity, index block count, indexed field count), optional section
// 52 (one 16-byte key per index block, matched against the table's block
// keys), section 53 (field ids), section 54 (list positions). A block list:
// three 64-bit header values, then per index block a 7-bit-group kind: 0
// never inside, 2 four 32-bit bounds, 6 four 64-bit bounds, any other always
// inside. Bounds are grid units; stored upper bounds are raised by 1.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/coordsys/objects/BitSet.h"
#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/model/BlockDirectory.h"
#include "engine/network/model/FieldDictionary.h"
#include "engine/network/model/Selections.h"

// Identity values of a table and its index files; all 0xFF when unknown.
class CTableIdentity {
public:
    CTableIdentity();
    bool GetFirst(BYTE out[16]) const;
    bool GetSecond(BYTE out[16]) const;
    void SetFirst(const BYTE v[16]);
    void SetSecond(const BYTE v[16]);
    const BYTE* First() const { return m_first; }
    // Forwarders to the dictionary (0 without one).
    void SetDictionary(const CFieldDictionary* d) { m_dictionary = d; }
    bool GetLogicalFieldId(int i, GUID* out) const { return m_dictionary && m_dictionary->GetLogicalFieldId(i, out); }
    bool FindLogicalField(const GUID& id, int* out) const { return m_dictionary && m_dictionary->FindLogicalField(id, out); }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CTableIdentity> m_member{this, FALSE};
    BYTE m_first[16];
    BYTE m_second[16];
    const CFieldDictionary* m_dictionary = nullptr;
};

// A box in grid units: x-min, y-min, x-max, y-max.
struct CGridBox {
    std::int64_t v[4] = {};
};

// The operations of an object that answers questions per field.
class CPerFieldObject {
public:
    virtual bool GetFieldIndex(int field, CMyUnkPtr<class CSpatialFieldIndex>& out) = 0;
    virtual bool GetFixedFactor(int field, double* factor) = 0;
    virtual bool GetFixedScale(int field, double* offset, double* factor) = 0;
    // 2 when the field has a range, else 1.
    virtual int GetFixedRange(int field, std::int32_t out[4]) = 0;
    virtual bool HasField(int field) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;

protected:
    ~CPerFieldObject() = default;
};

class CSpatialFieldIndex {
public:
    CSpatialFieldIndex(CMyUnkPtr<CBitStream> stream, std::uint64_t listPosition, std::uint32_t totalBlocks,
                       std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs, std::uint32_t indexBlocks,
                       const BYTE first[16], const BYTE second[16]);
    // An index of one box per table block, in grid cells with inclusive
    // maxima (a bit-coded table's block extents): a block is selected when
    // its cells and the query's cells (exclusive ends) share one.
    explicit CSpatialFieldIndex(const std::vector<CGridBox>& extents);
    // The table blocks whose boxes meet the query box; false when the list
    // cannot be loaded.
    bool Query(const CGridBox& box, CMyUnkPtr<CBitSetSelection>& out, int* flag);
    // kind 0 never, 1 always, 2 box.
    bool GetBlockBox(std::uint32_t tableBlock, CGridBox* box, int* kind);
    // The boxes of every record of a table block (4 per record in grid
    // units, maxima exclusive) as a reader found them: kept as the cells of
    // a grid over their extent that they cover, so that RecordsMiss can
    // tell later queries of the block that none of its records meets them.
    // A block with an empty box among them (a null record's) is not kept.
    void NoteRecordBoxes(std::uint32_t tableBlock, const std::int32_t* boxes, std::uint32_t records);
    // Whether every record box noted for the block misses q (inclusive
    // bounds, grid units); false when the block has none noted.
    bool RecordsMiss(std::uint32_t tableBlock, const CGridBox& q) const;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    bool Load();
    void BuildGroups();

    // Runs of kGroup consecutive pairs under the box of their members'
    // boxes, so that a query tests the members of the runs it meets only.
    static constexpr std::size_t kGroup = 16;
    struct Group {
        CGridBox box;
        bool always = false;  // a member of kind 1
        bool boxed = false;   // a member of kind 2
    };

    CMyUnkMember<CSpatialFieldIndex> m_member{this, FALSE};
    CMyUnkPtr<CBitStream> m_stream;
    std::uint64_t m_position;
    std::uint32_t m_totalBlocks;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_pairs;  // {table block, index block}
    std::uint32_t m_indexBlocks;
    std::vector<CGridBox> m_boxes;
    std::vector<BYTE> m_kinds;
    std::vector<Group> m_groups;
    bool m_loaded = false;
    bool m_halfOpen = false;  // boxes and queries both with exclusive maxima
    std::uint64_t m_header[3] = {};
    CMyUnkPtr<CBitSetSelection> m_result;
    BYTE m_identity[2][16];
    // A block's record boxes as the cells they cover of kCells x kCells
    // over their extent: bit c of row r for the cell of column c, row r.
    static constexpr std::uint32_t kCells = 16;
    struct RecordCells {
        std::int32_t extent[4] = {};  // maxima exclusive
        std::uint16_t rows[kCells] = {};
        bool known = false;
    };
    std::vector<RecordCells> m_recordCells;  // by table block, once a box is noted
};

class CSpatialIndexReader final : public CPerFieldObject {
public:
    CSpatialIndexReader() = default;
    // Without a stream the reader has no indexed fields. Structural
    // mismatches raise the not-supported exception.
    void Open(const CFieldDictionary& dictionary, const CTableBlockDirectory& blocks, const CTableIdentity& identity,
              CMyUnkPtr<CBitStream> stream);

    bool GetFieldIndex(int field, CMyUnkPtr<CSpatialFieldIndex>& out) override;
    bool GetFixedFactor(int field, double* factor) override { return m_dictionary->GetFixedFactor(field, factor); }
    bool GetFixedScale(int field, double* offset, double* factor) override {
        return m_dictionary->GetFixedScale(field, offset, factor);
    }
    int GetFixedRange(int field, std::int32_t out[4]) override { return m_dictionary->GetFixedRange(field, out) ? 2 : 1; }
    bool HasField(int field) override { return m_dictionary->IsFixedPoint(field); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    std::uint32_t IndexBlockCount() const { return m_indexBlocks; }
    bool IsIdentityMap() const { return m_identityMap; }
    bool MapBlock(std::uint32_t tableBlock, std::uint32_t* indexBlock) const;
    int IndexedFieldCount() const { return static_cast<int>(m_fields.size()); }

private:
    CMyUnkMember<CSpatialIndexReader> m_member{this, FALSE};
    const CFieldDictionary* m_dictionary = nullptr;
    std::uint32_t m_totalBlocks = 0;
    std::uint32_t m_indexBlocks = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_pairs;
    bool m_identityMap = true;
    struct Field {
        int number = -1;
        CMyUnkPtr<CSpatialFieldIndex> index;
    };
    std::vector<Field> m_fields;
    BYTE m_identity[2][16];
};
