/*
 * Turns a path into an open source table, asking a resolver first and then choosing a reader by
 * file extension. The shared resolver is copied into an opener when it is constructed, so a later
 * replacement leaves existing openers as they are. Class-library exceptions raised while opening a
 * file end in Open as one report and a false answer.
 */
#include "engine/network/build/sources/TableOpener.h"

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/network/build/steps/BuildStep.h"
#include "engine/network/model/DbfSourceTable.h"
#include "engine/network/model/tables/SourceTableList.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

namespace {

CMyUnkPtr<ITableResolver>& Resolver() {
    static CMyUnkPtr<ITableResolver> resolver;
    return resolver;
}

bool HasExtension(const std::u16string& path, const char16_t* extension) {
    const std::size_t dot = path.find_last_of(u'.');
    // A dot before the last separator belongs to a folder: in "a.kvo/roads" the dot is at 1 and a
    // slash follows at 5, so the path has no extension.
    if (dot == std::u16string::npos || path.find_first_of(u"\\/", dot) != std::u16string::npos) return false;
    return WideStrCompareNoCase(path.c_str() + dot, extension) == 0;
}

}  // namespace

void SetBuildTableResolver(const CMyUnkPtr<ITableResolver>& resolver) { Resolver() = resolver; }

CMyUnkPtr<ITableResolver> BuildTableResolver() { return Resolver(); }

CTableOpener::CTableOpener(const CFieldSourceMaker& sources, CMyUnkPtr<ITableResolver> resolver)
    : m_sources(&sources), m_resolver(std::move(resolver)) {}

bool CTableOpener::Open(const std::u16string& path, CMyUnkPtr<ISourceTable>& out) {
    // A resolver that answers true but leaves the pointer empty counts as not found, and the file
    // is tried.
    if (m_resolver && m_resolver->Find(path, out) && out) return true;
    try {
        if (HasExtension(path, u".dbf")) {
            CMyUnkPtr<CDbfSourceTable> dbf;
            CreateCounted<CDbfSourceTable>(dbf);
            if (!dbf->Open(path.c_str(), 0x4000)) AfxThrowFileException(CFileException::fileNotFound);
            out.AssignFrom(dbf);
        } else if (IsCompressedTablePath(path)) {
            try {
                OpenKvoSourceTable(path, *m_sources, out);
            } catch (CException* e) {
                e->Delete();
                ThrowIMException(-16);
            }
        } else {
            ThrowIMException(-16);
        }
        return true;
    } catch (CException* e) {
        e->Delete();
    }
    // Clears whatever an attempt left behind, so a false answer comes with an empty pointer.
    out.Reset();
    ReportCode(51, path.c_str());
    return false;
}

bool IsCompressedTablePath(const std::u16string& path) {
    return HasExtension(path, u".kvo") || HasExtension(path, u".kvr");
}

int FindTableField(ISourceTable& table, const std::u16string& name) {
    for (int i = 0; i < table.GetFieldCount(); ++i) {
        CMyUnkPtr<CSourceField> field;
        if (table.GetField(i, field) && WideStrCompareNoCase(field->Name().c_str(), name.c_str()) == 0) return i;
    }
    return -1;
}

}  // namespace netbuild
