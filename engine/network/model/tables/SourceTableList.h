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
