// Element-id tables: rows of EID, Level, Start, Stop and Value written
// beside a network (".kvr"), searched by element id and level.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/network/model/DbfSourceTable.h"

class CFieldSourceMaker;
namespace netcfg {
class CNetworkDescriptor;
}

struct SEidRecord {
    std::int32_t start = 0;
    std::int32_t stop = 0;
    float value = 0;
};

struct SEidRow {
    std::uint32_t block = 0, offset = 0;
};

// The five columns' places among the table's fields, in the order EID,
// Level, Start, Stop, Value.
struct SEidColumns {
    int eid = -1, level = -1, start = -1, stop = -1, value = -1;
};

// The rows of one element id on one level.
class CEidCursor {
public:
    CEidCursor(const CMyUnkPtr<ISourceTable>& table, const SEidColumns& columns) : m_table(table), m_columns(columns) {}
    // Positions on the first matching row of rows; exact: every row carries
    // the element id. Engine code -16 when a value is no integer.
    void Start(std::int64_t eid, std::int64_t level, std::vector<SEidRow> rows, bool exact);
    // False at the end (out untouched) and when a value is no integer.
    bool Next(SEidRecord& out);
    bool IsAtEnd() const { return m_atEnd; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    bool Advance();
    bool Read(const SEidRow& row, int slot, std::int64_t& out);

    CMyUnkMember<CEidCursor> m_member{this, FALSE};
    CMyUnkPtr<ISourceTable> m_table;
    SEidColumns m_columns;
    std::int64_t m_eid = 0, m_level = 0;
    std::vector<SEidRow> m_rows;
    bool m_exact = false;
    std::size_t m_next = 0;
    SEidRow m_row;
    bool m_atEnd = true;
    // The block of the five columns last read.
    std::int64_t m_blockNumber = -1;
    CMyUnkPtr<CSourceBlock> m_block;
};

class CEidIndex {
public:
    // Opens the table at path with the fields' value sources, finds its
    // columns and indexes its element ids. The archive exception (cause 5)
    // for a missing column, the open's own error or engine -16 otherwise.
    void Load(const std::u16string& path, const CFieldSourceMaker& sources);
    // The same over an open table.
    void Load(const CMyUnkPtr<ISourceTable>& table);
    // False, no cursor, when the element id has no row or the cursor
    // cannot start.
    bool Query(std::int64_t eid, std::int64_t level, CMyUnkPtr<CEidCursor>& out);
    bool IsLoaded() const { return m_loaded; }
    const SEidColumns& Columns() const { return m_columns; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CEidIndex> m_member{this, FALSE};
    bool m_loaded = false;
    CMyUnkPtr<ISourceTable> m_table;
    SEidColumns m_columns;
    std::map<std::int64_t, std::vector<SEidRow>> m_rows;
};

// A table of a network: name, path and kind (0, 1 or 2).
struct SEidSource {
    std::u16string name, path;
    int kind = 0;
};

// The descriptor's tables, each of kind 0, then the tables of its time
// domains not listed among them, of their element type's kind.
std::vector<SEidSource> DescriptorEidSources(const netcfg::CNetworkDescriptor& descriptor);

class CEidIndexSet {
public:
    // Loads the ".kvr" tables (extension in any case) of the list in its
    // order, their kinds mapped 0 -> 1, 1 -> 0, 2 -> 2 (another kind: engine
    // -16). Stops at the first failure with its exception; the indexes
    // loaded before stay.
    void Load(const std::vector<SEidSource>& sources, const CFieldSourceMaker& values);
    // The first index of the name (any case) and kind.
    bool Has(const std::u16string& name, int kind) const;
    bool Get(const std::u16string& name, int kind, CMyUnkPtr<CEidIndex>& out) const;
    bool IsLoaded() const { return m_loaded; }
    std::size_t GetCount() const { return m_entries.size(); }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    struct SEntry {
        std::u16string name;
        int kind;
        CMyUnkPtr<CEidIndex> index;
    };
    const SEntry* Find(const std::u16string& name, int kind) const;

    CMyUnkMember<CEidIndexSet> m_member{this, FALSE};
    bool m_loaded = false;
    std::vector<SEntry> m_entries;
};
