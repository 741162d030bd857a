// Shell and window functions of the form engine: display names of files,
// the folder browser, atom texts, temporary files and the shell's special
// folders.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/types.h"

namespace forms {

// The file's name as the shell shows it, with its extension (from the last
// "." after the last separator) appended when the shell left it out; "/"
// counts as "\". Empty when the path names no file (it ends in a separator).
std::u16string GetDisplayFileName(const std::u16string& path);

// The modal folder browser (through the window layer's responder), opened
// at `startFolder` when it is not empty; the chosen folder or "".
std::u16string BrowseForFolder(HWND owner, const std::u16string& startFolder);

// The text of an atom of the process's table (at most 260 characters; ""
// for an atom the table does not hold). Always true.
bool GetAtomText(std::uint16_t atom, std::u16string& text);

// Creates a new empty file, owner-only (mode 0600), in the temporary folder
// whose name starts with `name` and ends in `extension` (".tmp" when that is
// blank) and returns its path; the name is never one that existed. With an
// empty name the temporary folder alone. Empty when no file could be made.
std::u16string GetTempFilePath(const std::u16string& name, const std::u16string& extension);

// Widens the combo box's drop-down list to its widest item text (measured
// in the box's device context) plus a vertical scroll bar; an empty box is
// left as it is.
void FitComboDropWidth(HWND combo);

// Shell folder numbers the engine asks for.
inline constexpr std::int32_t kFolderAppData = 26;
inline constexpr std::int32_t kFolderProgramFiles = 38;
inline constexpr std::int32_t kFolderCommonProgramFiles = 43;

// The folder's path from the environment the shell would set ("APPDATA",
// "ProgramFiles", "CommonProgramFiles"); host paths come back as Windows
// text. False, with an empty path, when the folder is not known.
bool GetSpecialFolderPath(std::int32_t folder, std::u16string& path);

}  // namespace forms
