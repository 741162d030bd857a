// Path helpers over engine strings.
//
// '\' separates folders and ':' ends a drive; '/' is an ordinary character
// here (the file system layer accepts either separator, these helpers do not).
// The file name is the text after the last '\' (or, without one, after the
// last ':'); the extension is the file name from its last '.' on, dot
// included; the title is the file name without its extension.
//
// Comparisons ignore case; nothing here reports an error.
#pragma once

#include "engine/core/str_t.h"

namespace gputils::path {

using decore::str_t;

// The four parts joined as _wmakepath joins them (':' after the drive, '\'
// after the folder, '.' before the extension where missing). A result longer
// than 259 characters does not fit a path buffer: the empty text then.
str_t MakePath(const str_t& drive, const str_t& folder, const str_t& name, const str_t& extension);

// Text before the last '\' (plus that '\' when keepSeparator); else the text
// up to and including the last ':'; else empty.
str_t GetFolder(const str_t& path, bool keepSeparator);
str_t GetFileName(const str_t& path);
str_t GetFileTitle(const str_t& path);
str_t GetExtension(const str_t& path);

// In place: new title, same folder and extension.
void SetFileTitle(str_t& path, const str_t& title);
// In place: same folder and title; the extension carries its own dot.
void ChangeExtension(str_t& path, const str_t& extension);

bool IsDirectory(const str_t& path);
bool Exists(const str_t& path);
// Creates the missing folders of GetFolder(path, true); the last component is
// a file name and never created; a drive is never created. Failures are
// skipped.
void CreateFolders(const str_t& path);

bool PathEquals(const str_t& a, const str_t& b);
bool PathLess(const str_t& a, const str_t& b);

}  // namespace gputils::path
