// The source tables of a network by name, in descriptor order, as the
// time-zone table, the level tables and the attribute expressions find
// them.
#pragma once

#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/model/DbfSourceTable.h"

class CSourceTableList {
public:
    // Appends the pair; false (nothing appended) when the arrays cannot grow.
    bool Add(const std::u16string& name, const CMyUnkPtr<ISourceTable>& table);
    int GetCount() const { return static_cast<int>(m_tables.size()); }
    // False when index is at or past the count.
    bool GetName(int index, std::u16string& out) const;
    bool GetTable(int index, CMyUnkPtr<ISourceTable>& out) const;
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CSourceTableList> m_member{this, FALSE};
    std::vector<CMyUnkPtr<ISourceTable>> m_tables;
    std::vector<std::u16string> m_names;
};

// The first source table of the list whose field named field (any case)
// exists, among the sources named exactly name: its table and field
// index; false when there is none.
bool FindSourceField(const CSourceTableList& list, const std::u16string& name, const std::u16string& field,
                     CMyUnkPtr<ISourceTable>& table, int& index);

namespace netcfg {
class CNetworkDescriptor;
}

class CFieldSourceMaker;

// A compressed routing table at path as a source table, its fields' values
// from sources; the open's error or engine -16 when it gives no blocks.
void OpenKvoSourceTable(const std::u16string& path, const CFieldSourceMaker& sources, CMyUnkPtr<ISourceTable>& out);
class CSourceTableFactory;
// The same through factory, with its settings; spatialIndex, when not
// empty, is the path of the table's spatial index.
void OpenKvoSourceTable(const std::u16string& path, CSourceTableFactory& factory, const std::u16string& spatialIndex,
                        CMyUnkPtr<ISourceTable>& out);

class CSpeedClassTable;

// Opens the sources of a network descriptor by the extension of their
// paths (any case): ".kvo" through a source-table factory over the given
// field sources (without them ".kvo" is refused), ".dbf" as dBASE tables in
// blocks of 1000 records (an empty file is an empty table); other kinds are
// refused with the not-supported exception. A source named "speeds" or "speedskvo" (any
// case) is loaded as the two speed-class tables, the second of which
// stands in the list.
class CNetworkSourceOpener {
public:
    // sources must outlive the opener and the tables it opens.
    explicit CNetworkSourceOpener(const CFieldSourceMaker* sources = nullptr) : m_sources(sources) {}
    virtual ~CNetworkSourceOpener() = default;
    // The list of the descriptor's sources, then its tables; false, out unchanged, with the failure
    // reported to error when any source fails.
    bool OpenAll(const netcfg::CNetworkDescriptor& descriptor, CMyUnkPtr<CSourceTableList>& out, CIMErrorInfo* error);
    // One source; class-library exceptions on failure.
    virtual void OpenSource(const std::u16string& name, const std::u16string& path, CMyUnkPtr<ISourceTable>& out);
    bool GetSpeedTable(CMyUnkPtr<CSpeedClassTable>& out) const;
    bool GetSpeedTable2(CMyUnkPtr<CSpeedClassTable>& out) const;

protected:
    void OpenTable(const std::u16string& path, CMyUnkPtr<ISourceTable>& out);

private:
    const CFieldSourceMaker* m_sources;
    CMyUnkPtr<CSpeedClassTable> m_speeds, m_speeds2;
};
