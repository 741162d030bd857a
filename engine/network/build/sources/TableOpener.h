// Opens the build's tables by path as source tables: compressed tables
// (".kvo", ".kvr") and dBASE tables (".dbf"), or a table the caller
// registered under that path.
#pragma once

#include <string>

#include "engine/core/runtime/MyUnknown.h"

class CFieldSourceMaker;
class ISourceTable;

namespace netbuild {

// Tables registered by path; Find fails when none is.
class ITableResolver {
public:
    virtual ~ITableResolver() = default;
    virtual bool Find(const std::u16string& path, CMyUnkPtr<ISourceTable>& out) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// The resolver of the running build (may be null), asked first by every
// opener made without one of its own.
void SetBuildTableResolver(const CMyUnkPtr<ITableResolver>& resolver);
CMyUnkPtr<ITableResolver> BuildTableResolver();

class CTableOpener {
public:
    // `sources` gives the value sources of compressed tables and must
    // outlive the tables opened.
    explicit CTableOpener(const CFieldSourceMaker& sources, CMyUnkPtr<ITableResolver> resolver = BuildTableResolver());
    // The resolver's table, else the file by its extension (case ignored).
    // False, with code 51 naming the path, when the table cannot be opened
    // or the extension is none of the three.
    bool Open(const std::u16string& path, CMyUnkPtr<ISourceTable>& out);

private:
    const CFieldSourceMaker* m_sources;
    CMyUnkPtr<ITableResolver> m_resolver;
};

// True for a path ending in ".kvo" or ".kvr" (case ignored).
bool IsCompressedTablePath(const std::u16string& path);

// The first field whose name equals `name` without regard to case, or -1.
int FindTableField(ISourceTable& table, const std::u16string& name);

}  // namespace netbuild
