#include "engine/network/model/tables/SourceTableList.h"

#include <new>

#include "engine/core/text/CaseCompare.h"

bool CSourceTableList::Add(const std::u16string& name, const CMyUnkPtr<ISourceTable>& table) {
    try {
        m_names.push_back(name);
    } catch (const std::bad_alloc&) {
        return false;
    }
    try {
        m_tables.push_back(table);
    } catch (const std::bad_alloc&) {
        m_names.pop_back();
        return false;
    }
    return true;
}

bool CSourceTableList::GetName(int index, std::u16string& out) const {
    if (index < 0 || index >= GetCount()) return false;
    out = m_names[static_cast<std::size_t>(index)];
    return true;
}

bool CSourceTableList::GetTable(int index, CMyUnkPtr<ISourceTable>& out) const {
    if (index < 0 || index >= GetCount()) return false;
    out = m_tables[static_cast<std::size_t>(index)];
    return true;
}

bool FindSourceField(const CSourceTableList& list, const std::u16string& name, const std::u16string& field,
                     CMyUnkPtr<ISourceTable>& table, int& index) {
    for (int i = 0; i < list.GetCount(); ++i) {
        std::u16string n;
        CMyUnkPtr<ISourceTable> t;
        if (!list.GetName(i, n) || n != name || !list.GetTable(i, t) || !t) continue;
        for (int f = 0; f < t->GetFieldCount(); ++f) {
            CMyUnkPtr<CSourceField> sf;
            if (t->GetField(f, sf) && WideStrCompareNoCase(sf->Name().c_str(), field.c_str()) == 0) {
                table = t;
                index = f;
                return true;
            }
        }
    }
    return false;
}
