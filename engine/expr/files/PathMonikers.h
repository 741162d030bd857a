// Path monikers: texts that name a file relative to a location known only
// at run time. A moniker is a chain of steps "TAG:argument" separated by
// "/"; each step's result is the base of the next:
//   APDG:            the application folder (no base)
//   FLDG:            the caller's data folder (no base)
//   SMDG:path        a path, relative to the base when there is one; it may
//                    begin with "..\" steps
//   RGDG:key\value   a registry text below the caller's registry root,
//                    appended to the base
//   MPDG:sub:key:value[:file]
//                    a registry text found through "MapTo" redirections
//                    below root\sub, appended to the base
// Only the first four characters of a tag count.
//
// Monikers come from data files, so a resolved path must lie inside one of
// the roots the caller allows (compared after "." and ".." are resolved);
// registry names stay below the caller's registry root. Anything else is
// refused with a message.
#pragma once

#include <cstddef>

#include "engine/core/text/WideString.h"

namespace expr {

// Locations: 0 the registry root (a key path beginning with a root name),
// 1 the data folder, 2 the application folder (when not given: the folder
// of the executable).
class CMonikerContextI {
public:
    virtual bool GetLocation(int kind, const WCHAR*& out) = 0;
    // The folders a resolved path may lie in, by index; false past the last.
    virtual bool GetAllowedRoot(int index, const WCHAR*& out) = 0;

protected:
    ~CMonikerContextI() = default;
};

// The path of a moniker into buffer (size characters, terminated). False
// on any failure, with the reason in error when given.
bool MonikerToPath(CMonikerContextI& context, const WCHAR* moniker, WCHAR* buffer, size_t size,
                   CWideString* error = nullptr);

// Flags of PathToMoniker.
enum MonikerFlags : unsigned {
    kMonikerAbsoluteFallback = 1,  // else "SMDG:" + the path
    kMonikerOneUp = 2,             // try "..\" one folder up
    kMonikerPrefixOnly = 4,        // just the prefix, no "/SMDG:" step
    kMonikerBelowBase = 8,         // the path's folder may lie below the base
};

bool PathToMoniker(const WCHAR* path, const WCHAR* baseFolder, const WCHAR* prefix, WCHAR* buffer, size_t size,
                   unsigned flags);
// Base: the executable's folder, prefix "APDG:".
bool PathToAppFolderMoniker(const WCHAR* path, WCHAR* buffer, size_t size, unsigned flags);
// Base: the context's data folder, prefix "FLDG:".
bool PathToContextFolderMoniker(CMonikerContextI& context, const WCHAR* path, WCHAR* buffer, size_t size,
                                unsigned flags);

}  // namespace expr
