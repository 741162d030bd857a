// Paths held as engine strings. '\' separates folders and ':' follows a
// drive; '/' is an ordinary character here except where a function says
// otherwise. The file name is the text after the last '\' (else after the
// last ':'), the extension its text from the last '.' on, the title the file
// name without its extension. Only Exists, IsDirectory and CreateFolders
// touch the file system (through the platform's path mapping).
#pragma once

#include "engine/core/text/str_t.h"

namespace dda {

using decore::str_t;

// Composes drive, folder, name and extension as _wmakepath does; a result
// that does not fit the 260-character path limit is refused (empty).
str_t MakePath(const str_t& drive, const str_t& folder, const str_t& name, const str_t& extension);
str_t GetFolder(const str_t& path, bool keepSeparator);
str_t GetFileName(const str_t& path);
str_t GetFileTitle(const str_t& path);
str_t GetExtension(const str_t& path);
void SetFileTitle(str_t& path, const str_t& title);
void ChangeExtension(str_t& path, const str_t& extension);
bool IsDirectory(const str_t& path);
bool Exists(const str_t& path);
// Creates the missing folders of the path's folder part; the last component
// is a file name and never created. Failures are skipped.
void CreateFolders(const str_t& path);
bool PathEquals(const str_t& a, const str_t& b);
bool PathLess(const str_t& a, const str_t& b);

// GetFolder after turning every '/' into '\'.
str_t GetPathFolder(const str_t& path, bool keepSeparator);

// Creates one folder level; false when it could not be made.
bool MakeFolder(const str_t& path);

}  // namespace dda
