// Windows path texts: splitting, joining, resolving descriptor-relative
// paths, and temporary files.
//
// Paths are zero-terminated UTF-16 texts with '\' separators. A "rooted"
// path is one that starts with a single '\' (a host path such as "/home/x"
// reads back from the platform layer as "\home\x"); it is accepted wherever
// a drive path ("c:\...") is. Searches step over whole characters, so a
// separator is never matched inside a surrogate pair.
//
// Functions that write into a caller's buffer take its size in units, never
// write past it, and report a result that does not fit by returning false
// (the buffer contents are then unspecified). The CWideString variants size
// their buffers themselves.
#pragma once

#include <cstddef>

#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/WideString.h"
#include "platform/mfc/time.h"
#include "platform/win32/types.h"

// Longest path, in units without the terminator, that the fixed buffers of
// these functions hold.
constexpr int kMaxPathUnits = 260;

// Kinds reported by GetPathKind.
enum : int {
    kPathKindRooted = 0,    // "c:\..." or "\..."
    kPathKindRelative = 1,  // no ':' and no leading '\'
    kPathKindUnc = 2,       // "\\server\share\..."
};

// ---- Splitting and inspecting ---------------------------------------------

// Just past the last '\'; without one, past the last ':'; else path itself.
const WCHAR* PathFindFileNamePart(const WCHAR* path);
WCHAR* PathFindFileNamePart(WCHAR* path);
// The last '.' of the file-name part, or the terminator when it has none.
const WCHAR* PathFindExtensionPart(const WCHAR* path);
WCHAR* PathFindExtensionPart(WCHAR* path);
// Cuts the text just after its last '\' (without one, its last ':') and
// returns the cut position (the new terminator). Without either the text
// becomes empty and the result is null.
WCHAR* PathRemoveFileNamePart(WCHAR* buffer);
// The file name without folder and extension. False when the file-name part
// is longer than kMaxPathUnits or the title needs size units or more.
bool PathGetFileTitle(const WCHAR* path, WCHAR* out, size_t size);

// True with kPathKindRooted for a text that starts with a single '\' or
// holds a ':' followed by '\'; true with kPathKindRelative for a text without
// ':' that does not start with '\'; true with kPathKindUnc for
// "\\server\share\..." (non-empty server and share names, each followed by
// '\'). False for a ':' not followed by '\' (as in "c:x"), for any other text
// starting with "\\", and for null.
bool GetPathKind(const WCHAR* path, int* kind);

// The root with its trailing '\': "c:\" for a drive path, "\" for a rooted
// path, "\\server\share\" for a UNC path. False for a relative or unknown
// path, or when size is not above the root's length.
bool PathGetRoot(const WCHAR* path, WCHAR* out, size_t size);
// The same into a string; throws CMemoryException when there is no root.
void PathGetRootStr(const WCHAR* path, CWideString& out);

// True when the two texts name the same file: equal ignoring case.
bool ComparePaths(const WCHAR* path1, const WCHAR* path2);

// Size of the named file; false when it cannot be inspected or does not fit
// into 32 bits.
bool GetFileSizeByName(const WCHAR* path, DWORD* size);
// Last-modification time of the named file; false when its status cannot be
// read.
bool GetFileModifiedTime(const WCHAR* path, CTime* time);

// ---- Building (results into out/buffer of size units) ----------------------

// path with its extension (from the last '.' of the file name) replaced by
// extension, which brings its own dot; appended when path has none.
bool PathChangeExtension(WCHAR* out, size_t size, const WCHAR* path, const WCHAR* extension);
// remove: cuts one trailing '\' if present (always true). Otherwise appends
// '\' unless the text ends with one; false when the text already holds
// size - 1 units.
bool PathSetTrailingBackslash(WCHAR* buffer, size_t size, bool remove);
void PathSetTrailingBackslashStr(CWideString& path, bool remove);
// folder, '\' unless folder is empty or ends with one, then name.
bool PathCombine(WCHAR* out, size_t size, const WCHAR* folder, const WCHAR* name);
void PathCombineStr(CWideString& out, const WCHAR* folder, const WCHAR* name);
// Resolves the leading "..\" steps of relative against folder: each cuts the
// folder text at its last '\'. Climbing stops when the folder text is empty
// or has no '\', or at ".." not followed by '\'. The result is the folder
// text, '\' (unless that text ends with one), and the rest of relative; an
// empty folder gives relative unchanged.
bool PathCombineRelative(WCHAR* out, size_t size, const WCHAR* folder, const WCHAR* relative);
// Copies text with every '/' turned into '\'.
void MakeBackslashPath(const WCHAR* text, CWideString& out);
// Folder of the running executable with a trailing '\'; false when the name
// is unavailable, longer than kMaxPathUnits, or does not fit.
bool GetModuleFolder(WCHAR* out, size_t size);

// ---- Resolving a path named in a descriptor file ----------------------------

// relative against the folder of baseFile. CMemoryException when baseFile
// is kMaxPathUnits + 1 units or longer, or the result does not fit into
// kMaxPathUnits units.
void ResolveRelativePath(const WCHAR* relative, const WCHAR* baseFile, CWideString& out);
// A relative path goes through ResolveRelativePath, any other is taken as it
// is; then the file must exist. CNotSupportedException when the path's kind
// cannot be told; CIMExceptionEx -14 with the resolved path as text 1 when
// the file does not exist. Nothing is opened or created.
void ResolvePathAgainst(const WCHAR* path, const WCHAR* baseFile, CWideString& out);
// MakeBackslashPath, then ResolvePathAgainst.
void ResolveExistingPath(const WCHAR* path, const WCHAR* baseFile, CWideString& out);

// ---- Files --------------------------------------------------------------------

// Creates a new empty file "bzmXXXX.tmp" in the temporary folder (exclusive
// create: never an existing file or link) and copies its name out. When the
// name needs size units or more the file is removed again and the result is
// false; false also when the folder or the file cannot be had.
bool MakeTempFileName(WCHAR* out, size_t size);
// Copies source over destination, replacing an existing file; the system's
// result.
BOOL CopyFileOver(const WCHAR* destination, const WCHAR* source);

// Returns pointer when it is not null; else throws CIMExceptionEx with the
// code and texts.
template <class T>
T* ThrowIMExceptionIfNull(T* pointer, LONG code, const WCHAR* text1 = nullptr, const WCHAR* text2 = nullptr) {
    if (pointer == nullptr) ThrowIMException(code, text1, text2);
    return pointer;
}
