// Where Windows path text meets the Linux file system.
//
// The engine keeps its own Windows path logic (backslashes, drive letters,
// roots); these two functions are used only at the moment a path is handed to
// the host, or a host path is handed back.
//
// Windows text -> host (HostPath):
//   1. A leading drive designator, one ASCII letter and ':', is dropped: the
//      host has a single tree. "C:\dir\f" names "/dir/f"; "c:f" names "f",
//      relative to the current directory, and "C:" alone names ".". Any
//      letter maps the same way.
//   2. Every '\' and every '/' becomes '/'. Nothing else is rewritten: "."
//      and ".." segments, repeated separators and a trailing separator are
//      left for the host to interpret. A UNC text "\\srv\share\f" therefore
//      becomes "//srv/share/f", which Linux reads as "/srv/share/f".
//   3. UTF-16 becomes UTF-8. A lone low surrogate U+DC80..U+DCFF stands for
//      the raw byte 0x80..0xFF (see FromHostPath); any other unpaired
//      surrogate makes the text unusable.
//   The result is empty for a null pointer, an empty text or an unusable
//   text; an empty host path names no file, so callers report the error the
//   operation would give for a missing name (the file functions answer
//   ERROR_INVALID_NAME when the text was not empty).
//
// Host -> Windows text (FromHostPath):
//   Every '/' becomes '\' and UTF-8 becomes UTF-16; no drive is added, so the
//   absolute host path "/home/x" comes back as the rooted text "\home\x".
//   A byte that is not part of a well-formed UTF-8 sequence becomes the lone
//   surrogate U+DC00 + byte, so every host name survives the round trip
//   FromHostPath -> HostPath unchanged, except a host name that itself
//   contains '\' and a relative host name that starts with a letter and ':'
//   (read back as a drive designator); neither can be addressed through this
//   layer.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace win32 {

// Host (UTF-8, '/') form of a Windows path text; see above.
std::string HostPath(LPCWSTR path);
std::string HostPath(const std::u16string& path);

// Windows path text ('\', UTF-16) of a host path; see above.
std::u16string FromHostPath(const std::string& path);

// UTF-8 <-> UTF-16 with the byte escapes above (a byte outside a well-formed
// sequence <-> lone surrogate U+DC00 + byte). Utf8FromUtf16 answers false
// for any other unpaired surrogate.
std::u16string Utf16FromUtf8(std::string_view text);
bool Utf8FromUtf16(std::u16string_view text, std::string& out);

// ---- Files of one data set
//
// A data set's files share a stem and differ in their extension, which the
// desktop platform matches without regard to case ("roads.SHP" beside
// "roads.prj"). Every place that looks for such a file goes through these.

// The file (not a folder) named stem + extension, the extension's ASCII
// letters matched without regard to case and the stem as written: the exact
// spelling when it exists, else the first match in byte order. Empty when
// there is none.
std::string FindWithExtension(const std::string& hostStem, std::string_view extension);
// The same for a Windows path text; the result is the stem as given followed
// by the extension as the file spells it.
std::u16string FindWithExtension(const std::u16string& stem, std::u16string_view extension);

// name without its trailing extension when that is `extension` in any case
// ("ny.SHP", ".shp" -> "ny"); otherwise name unchanged.
std::u16string WithoutExtension(const std::u16string& name, std::u16string_view extension);

// ---- Paths shown to users
//
// The engine keeps paths as Windows text ("\home\me\out\roads.kvo",
// "C:\data\x.shp", "\\?\C:\tmp\f", ".\streets.idx\a.ixx"). Every
// message that reaches a user passes once through DisplayPaths, at the
// program's boundary, and shows each path in its native form:
//   - a path the user typed (noted with NoteTypedPath), or a file below it,
//     appears as the user typed it, in either its stored or its host form;
//   - any other path appears as HostPath gives it: "\\?\" and a drive
//     designator dropped, '/' separators.
// A path in the stored form is a rooted text ('\', "\\?\" or a drive and
// '\') that starts the message or follows a space, quote, bracket, '=' or
// ':'; a relative text of the same start that begins with ".\" or "..\";
// or a word whose part after its last '\' has an extension ("a.rsx\b.kvo").
// A backslash inside another word ("a\b") is left alone. The noted paths
// are one table per process; both calls are thread-safe.
void NoteTypedPath(const std::string& stored, const std::string& typed);
std::string DisplayPaths(std::string_view message);
std::u16string DisplayPaths(std::u16string_view message);
// Forgets the noted paths (for tests).
void ForgetTypedPaths();

}  // namespace win32

#pragma GCC visibility pop
