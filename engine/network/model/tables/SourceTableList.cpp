/*
 * Opens the tables a network descriptor names and keeps them in a list searchable by name. OpenAll
 * walks the descriptor and hands each pair of name and path to OpenSource, which lets OpenTable
 * pick the reader by file extension and then replaces speed sources with a speed-class table.
 * Steps below OpenAll raise class-library exceptions; OpenAll turns them into a false result with
 * a filled error. FindSourceField then looks up a field across the finished list.
 */
#include "engine/network/model/tables/SourceTableList.h"

#include <new>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "engine/network/model/tables/KvoSourceTable.h"
#include "platform/mfc/exceptions.h"

// Names and tables are parallel arrays: index i in one belongs to index i in the other.
bool CSourceTableList::Add(const std::u16string& name, const CMyUnkPtr<ISourceTable>& table) {
    try {
        m_names.push_back(name);
    } catch (const std::bad_alloc&) {
        return false;
    }
    try {
        m_tables.push_back(table);
    } catch (const std::bad_alloc&) {
        // Takes the name back out, or every later name would sit one place away from its table.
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

// Source names must match exactly, field names in any case. A source of the right name without the
// field does not end the search, so a later one of the same name can still supply it. table and
// index are written only on a match.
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

namespace {

bool EndsWithNoCase(const std::u16string& text, const char16_t* suffix) {
    const std::u16string s(suffix);
    // The size test comes first, because the unsigned subtraction would wrap for a text shorter
    // than the suffix.
    return text.size() >= s.size() && WideStrCompareNoCase(text.substr(text.size() - s.size()).c_str(), s.c_str()) == 0;
}

}  // namespace

bool CNetworkSourceOpener::OpenAll(const netcfg::CNetworkDescriptor& descriptor, CMyUnkPtr<CSourceTableList>& out,
                                   CIMErrorInfo* error) {
    try {
        CMyUnkPtr<CSourceTableList> list;
        CreateCounted<CSourceTableList>(list);
        // The sources, then the other tables the descriptor lists.
        const int sources = descriptor.GetSourceCount();
        // One index runs over both lists: with 3 sources and 2 tables, i = 3 asks for table 0 and
        // i = 4 for table 1.
        for (int i = 0; i < sources + descriptor.GetTableCount(); ++i) {
            LPCWSTR name = nullptr, path = nullptr;
            const bool listed = i < sources ? descriptor.GetSource(i, &name, &path)
                                            : descriptor.GetTable(i - sources, &name, &path);
            // The pointers are checked here because both become strings in the next call, and a
            // string cannot be built from null.
            if (!listed || !name || !path) AfxThrowNotSupportedException();
            CMyUnkPtr<ISourceTable> table;
            // Virtual, so a derived opener can supply its own tables while this loop and its error
            // handling stay the same.
            OpenSource(name, path, table);
            if (!list->Add(name, table)) AfxThrowMemoryException();
        }
        // Assigned only when every entry has opened; a failure drops the partial list.
        out = list;
        return true;
    } catch (CException* e) {
        CIMExceptionEx::ReportTo(e, error);
        e->Delete();
        return false;
    }
}

void OpenKvoSourceTable(const std::u16string& path, const CFieldSourceMaker& sources, CMyUnkPtr<ISourceTable>& out) {
    // The factory lives only for this call, and the empty path leaves the spatial index unset.
    CSourceTableFactory factory(sources);
    OpenKvoSourceTable(path, factory, {}, out);
}

// Works in a fixed order: open the file, set the spatial index path, build the routing table from
// it, wrap that as a source table. The index path has to be in place before Build. Errors of
// opening and building are raised with their own code and texts, while a failure to wrap becomes
// -16 with the path as first text.
void OpenKvoSourceTable(const std::u16string& path, CSourceTableFactory& factory, const std::u16string& spatialIndex,
                        CMyUnkPtr<ISourceTable>& out) {
    CMyUnkPtr<CTableSource> opened;
    CMyUnkPtr<CRoutingTableBase> table;
    CIMErrorInfo error;
    if (!factory.Open(path.c_str(), opened, &error)) ThrowIMException(error.Code(), error.Text1(), error.Text2());
    if (!spatialIndex.empty() && !opened->SetSpatialIndexPath(spatialIndex.c_str())) AfxThrowMemoryException();
    if (!opened->Build(table, &error)) ThrowIMException(error.Code(), error.Text1(), error.Text2());
    CMyUnkPtr<CKvoSourceTable> source;
    CreateCounted<CKvoSourceTable>(source);
    if (!source->Open(table, &error)) ThrowIMException(-16, path.c_str(), error.Text2());
    out.AssignFrom(source);
}

void CNetworkSourceOpener::OpenTable(const std::u16string& path, CMyUnkPtr<ISourceTable>& out) {
    // ".kvr": a compressed table too (the EID tables the descriptor lists).
    if ((EndsWithNoCase(path, u".kvo") || EndsWithNoCase(path, u".kvr")) && m_sources) {
        OpenKvoSourceTable(path, *m_sources, out);
        return;
    }
    if (!EndsWithNoCase(path, u".dbf")) AfxThrowNotSupportedException();
    CMyUnkPtr<CDbfSourceTable> dbf;
    CreateCounted<CDbfSourceTable>(dbf);
    CIMErrorInfo error;
    if (!dbf->Open(path.c_str(), 1000, &error)) ThrowIMException(-16, path.c_str(), error.Text2());
    out.AssignFrom(dbf);
}

void CNetworkSourceOpener::OpenSource(const std::u16string& name, const std::u16string& path,
                                      CMyUnkPtr<ISourceTable>& out) {
    CMyUnkPtr<ISourceTable> table;
    OpenTable(path, table);
    // Any other name gets the opened table unchanged.
    if (WideStrCompareNoCase(name.c_str(), u"speeds") != 0 && WideStrCompareNoCase(name.c_str(), u"speedskvo") != 0) {
        out = table;
        return;
    }
    CMyUnkPtr<CSpeedClassTable> first, second;
    CreateCounted<CSpeedClassTable>(first);
    CreateCounted<CSpeedClassTable>(second);
    // Both objects are loaded from the same opened table and stay separate. The members are
    // replaced only when both loads succeed, so they always come from the same source.
    if (!first->Load(table, name.c_str()) || !second->Load(table, name.c_str())) AfxThrowPlainException();
    m_speeds = first;
    m_speeds2 = second;
    // The list thus holds the very object GetSpeedTable2 returns, while GetSpeedTable returns the
    // other one.
    out.AssignFrom(m_speeds2);
}

// False until OpenSource has loaded a speed source; out is then left alone.
bool CNetworkSourceOpener::GetSpeedTable(CMyUnkPtr<CSpeedClassTable>& out) const {
    if (!m_speeds) return false;
    out = m_speeds;
    return true;
}

bool CNetworkSourceOpener::GetSpeedTable2(CMyUnkPtr<CSpeedClassTable>& out) const {
    if (!m_speeds2) return false;
    out = m_speeds2;
    return true;
}
