#include "engine/core/io/Paths.h"

#include <cstring>

#include "engine/core/text/CaseCompare.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/win32/crt.h"
#include "platform/win32/files.h"
#include "platform/win32/module.h"

namespace {

constexpr WCHAR kBackslash = u'\\';

// Copies n units and a terminator when they fit into size units.
bool CopyOut(WCHAR* out, size_t size, const WCHAR* text, size_t n) {
    if (out == nullptr || n + 1 > size) return false;
    std::memmove(out, text, n * sizeof(WCHAR));
    out[n] = 0;
    return true;
}

bool EndsWithBackslash(const WCHAR* text, size_t length) { return length > 0 && text[length - 1] == kBackslash; }

// Length of the root of path (0 when it has none).
size_t RootLength(const WCHAR* path) {
    int kind = 0;
    if (!GetPathKind(path, &kind)) return 0;
    if (kind == kPathKindRelative) return 0;
    if (kind == kPathKindUnc) {
        const WCHAR* server = path + 2;
        const WCHAR* share = WideStrChr(server, kBackslash) + 1;
        return static_cast<size_t>(WideStrChr(share, kBackslash) + 1 - path);
    }
    if (path[0] == kBackslash) return 1;
    return static_cast<size_t>(WideStrChr(path, u':') + 2 - path);  // "x:\"
}

}  // namespace

// ---- Splitting and inspecting ---------------------------------------------

const WCHAR* PathFindFileNamePart(const WCHAR* path) {
    if (const WCHAR* p = WideStrRChr(path, kBackslash)) return p + 1;
    if (const WCHAR* p = WideStrRChr(path, u':')) return p + 1;
    return path;
}

WCHAR* PathFindFileNamePart(WCHAR* path) {
    return const_cast<WCHAR*>(PathFindFileNamePart(static_cast<const WCHAR*>(path)));
}

const WCHAR* PathFindExtensionPart(const WCHAR* path) {
    const WCHAR* name = PathFindFileNamePart(path);
    if (const WCHAR* dot = WideStrRChr(name, u'.')) return dot;
    return name + WideStrLen(name);
}

WCHAR* PathFindExtensionPart(WCHAR* path) {
    return const_cast<WCHAR*>(PathFindExtensionPart(static_cast<const WCHAR*>(path)));
}

WCHAR* PathRemoveFileNamePart(WCHAR* buffer) {
    WCHAR* cut = const_cast<WCHAR*>(WideStrRChr(buffer, kBackslash));
    if (cut == nullptr) cut = const_cast<WCHAR*>(WideStrRChr(buffer, u':'));
    if (cut == nullptr) {
        buffer[0] = 0;
        return nullptr;
    }
    cut[1] = 0;
    return cut + 1;
}

bool PathGetFileTitle(const WCHAR* path, WCHAR* out, size_t size) {
    const WCHAR* name = PathFindFileNamePart(path);
    if (WideStrLen(name) > static_cast<size_t>(kMaxPathUnits)) return false;
    const WCHAR* ext = PathFindExtensionPart(name);
    return CopyOut(out, size, name, static_cast<size_t>(ext - name));
}

bool GetPathKind(const WCHAR* path, int* kind) {
    if (path == nullptr || kind == nullptr) return false;
    if (path[0] == kBackslash) {
        if (path[1] != kBackslash) {
            *kind = kPathKindRooted;
            return true;
        }
        const WCHAR* server = path + 2;
        const WCHAR* afterServer = WideStrChr(server, kBackslash);
        if (afterServer == nullptr || afterServer == server) return false;
        const WCHAR* share = afterServer + 1;
        const WCHAR* afterShare = WideStrChr(share, kBackslash);
        if (afterShare == nullptr || afterShare == share) return false;
        *kind = kPathKindUnc;
        return true;
    }
    if (const WCHAR* colon = WideStrChr(path, u':')) {
        if (colon[1] != kBackslash) return false;
        *kind = kPathKindRooted;
        return true;
    }
    *kind = kPathKindRelative;
    return true;
}

bool PathGetRoot(const WCHAR* path, WCHAR* out, size_t size) {
    const size_t n = RootLength(path);
    return n != 0 && CopyOut(out, size, path, n);
}

void PathGetRootStr(const WCHAR* path, CWideString& out) {
    WCHAR root[kMaxPathUnits + 1];
    if (!PathGetRoot(path, root, kMaxPathUnits + 1)) AfxThrowMemoryException();
    out = root;
}

bool ComparePaths(const WCHAR* path1, const WCHAR* path2) {
    if (path1 == nullptr || path2 == nullptr) return path1 == path2;
    return WideStrCompareNoCase(path1, path2) == 0;
}

bool GetFileSizeByName(const WCHAR* path, DWORD* size) {
    CFileStatus status;
    if (path == nullptr || size == nullptr || !CFile::GetStatus(path, status)) return false;
    if (status.m_size > 0xFFFFFFFFull) return false;
    *size = static_cast<DWORD>(status.m_size);
    return true;
}

bool GetFileModifiedTime(const WCHAR* path, CTime* time) {
    CFileStatus status;
    if (path == nullptr || time == nullptr || !CFile::GetStatus(path, status)) return false;
    *time = status.m_mtime;
    return true;
}

// ---- Building ---------------------------------------------------------------

bool PathChangeExtension(WCHAR* out, size_t size, const WCHAR* path, const WCHAR* extension) {
    const size_t stem = static_cast<size_t>(PathFindExtensionPart(path) - path);
    const size_t extLength = WideStrLen(extension);
    if (out == nullptr || stem + extLength + 1 > size) return false;
    std::memmove(out, path, stem * sizeof(WCHAR));
    std::memmove(out + stem, extension, (extLength + 1) * sizeof(WCHAR));
    return true;
}

bool PathSetTrailingBackslash(WCHAR* buffer, size_t size, bool remove) {
    const size_t n = WideStrLen(buffer);
    if (remove) {
        if (EndsWithBackslash(buffer, n)) buffer[n - 1] = 0;
        return true;
    }
    if (EndsWithBackslash(buffer, n)) return true;
    if (n + 2 > size) return false;
    buffer[n] = kBackslash;
    buffer[n + 1] = 0;
    return true;
}

void PathSetTrailingBackslashStr(CWideString& path, bool remove) {
    const int units = static_cast<int>(WideStrLen(path.GetString()));
    WCHAR* buffer = path.GetBuffer(units + 1);
    PathSetTrailingBackslash(buffer, static_cast<size_t>(units) + 2, remove);
    path.ReleaseBuffer();
}

bool PathCombine(WCHAR* out, size_t size, const WCHAR* folder, const WCHAR* name) {
    const size_t f = WideStrLen(folder);
    const size_t n = WideStrLen(name);
    // An empty folder adds no separator: "\name" would be a rooted path.
    const size_t sep = (f == 0 || EndsWithBackslash(folder, f)) ? 0 : 1;
    if (out == nullptr || f + sep + n + 1 > size) return false;
    std::memmove(out, folder, f * sizeof(WCHAR));
    if (sep) out[f] = kBackslash;
    std::memmove(out + f + sep, name, (n + 1) * sizeof(WCHAR));
    return true;
}

void PathCombineStr(CWideString& out, const WCHAR* folder, const WCHAR* name) {
    const size_t units = WideStrLen(folder) + WideStrLen(name) + 2;
    if (units > 0x7FFFFFF0u) AfxThrowMemoryException();
    CWideString result;
    WCHAR* buffer = result.GetBuffer(static_cast<int>(units));
    PathCombine(buffer, units + 1, folder, name);
    result.ReleaseBuffer();
    out = result;
}

bool PathCombineRelative(WCHAR* out, size_t size, const WCHAR* folder, const WCHAR* relative) {
    const size_t folderLength = WideStrLen(folder);
    if (folderLength == 0) return CopyOut(out, size, relative, WideStrLen(relative));
    size_t kept = folderLength;
    const WCHAR* rest = relative;
    while (rest[0] == u'.' && rest[1] == u'.' && rest[2] == kBackslash && kept > 0) {
        size_t cut = kept;
        while (cut > 0 && folder[cut - 1] != kBackslash) --cut;
        if (cut == 0) break;  // no '\' left to climb over
        kept = cut - 1;
        rest += 3;
    }
    const size_t sep = EndsWithBackslash(folder, kept) ? 0 : 1;
    const size_t restLength = WideStrLen(rest);
    if (out == nullptr || kept + sep + restLength + 1 > size) return false;
    std::memmove(out, folder, kept * sizeof(WCHAR));
    if (sep) out[kept] = kBackslash;
    std::memmove(out + kept + sep, rest, (restLength + 1) * sizeof(WCHAR));
    return true;
}

void MakeBackslashPath(const WCHAR* text, CWideString& out) {
    CWideString copy(text != nullptr ? text : u"");
    copy.ReplaceChar(u'/', kBackslash);
    out = copy;
}

bool GetModuleFolder(WCHAR* out, size_t size) {
    WCHAR name[kMaxPathUnits + 1];
    const DWORD n = GetModuleFileNameW(nullptr, name, kMaxPathUnits + 1);
    if (n == 0 || n > static_cast<DWORD>(kMaxPathUnits)) return false;
    PathRemoveFileNamePart(name);
    if (!PathSetTrailingBackslash(name, kMaxPathUnits + 1, false)) return false;
    return CopyOut(out, size, name, WideStrLen(name));
}

// ---- Resolving ----------------------------------------------------------------

void ResolveRelativePath(const WCHAR* relative, const WCHAR* baseFile, CWideString& out) {
    if (WideStrLen(baseFile) > static_cast<size_t>(kMaxPathUnits)) AfxThrowMemoryException();
    WCHAR folder[kMaxPathUnits + 1];
    std::memcpy(folder, baseFile, (WideStrLen(baseFile) + 1) * sizeof(WCHAR));
    PathRemoveFileNamePart(folder);
    // The host root "\" keeps its separator; removed, it would leave the
    // empty (current) folder.
    if (WideStrLen(folder) > 1) PathSetTrailingBackslash(folder, kMaxPathUnits + 1, true);
    WCHAR result[kMaxPathUnits + 1];
    if (!PathCombineRelative(result, kMaxPathUnits + 1, folder, relative)) AfxThrowMemoryException();
    out = result;
}

void ResolvePathAgainst(const WCHAR* path, const WCHAR* baseFile, CWideString& out) {
    int kind = 0;
    if (!GetPathKind(path, &kind)) AfxThrowNotSupportedException();
    CWideString resolved;
    if (kind == kPathKindRelative)
        ResolveRelativePath(path, baseFile, resolved);
    else
        resolved = path;
    if (_waccess(resolved.GetString(), 0) != 0) ThrowIMException(-14, resolved.GetString());
    out = resolved;
}

void ResolveExistingPath(const WCHAR* path, const WCHAR* baseFile, CWideString& out) {
    CWideString backslashed;
    MakeBackslashPath(path, backslashed);
    ResolvePathAgainst(backslashed.GetString(), baseFile, out);
}

// ---- Files ----------------------------------------------------------------------

bool MakeTempFileName(WCHAR* out, size_t size) {
    WCHAR folder[kMaxPathUnits + 1];
    const DWORD n = GetTempPathW(kMaxPathUnits + 1, folder);
    if (n == 0 || n > static_cast<DWORD>(kMaxPathUnits)) return false;
    WCHAR name[MAX_PATH];
    if (GetTempFileNameW(folder, u"bzm", 0, name) == 0) return false;
    if (CopyOut(out, size, name, WideStrLen(name))) return true;
    _wremove(name);
    return false;
}

BOOL CopyFileOver(const WCHAR* destination, const WCHAR* source) { return CopyFileW(source, destination, FALSE); }
