// Small file and project helpers of the rebuild tasks: whole text files,
// existence tests, the naming of extracted tables, tokens, and lookups among
// the project's tasks. Paths are Windows texts ("\" or "/" separators).
// Every function catches its failures and answers false (or null).
#pragma once

#include <string>
#include <vector>

#include "engine/core/io/DbfTable.h"
#include "engine/core/runtime/MyUnknown.h"
#include "engine/extensions/dda/DDA.h"
#include "platform/mfc/exceptions.h"

namespace ext {

// How a text file's bytes encode its text; a rewrite keeps it.
enum class TextEncoding { kUtf8, kUtf8Bom, kCodePage };

// The whole file as text: UTF-8 (with or without its byte-order mark) when
// the bytes are well-formed UTF-8, else the default code page
// (windows-1252). False when the file does not open.
bool ReadTextFile(const std::u16string& path, std::u16string& out, TextEncoding* encoding = nullptr);
// Creates or truncates the file and writes the text in the encoding; false
// when it does not open, or a character has no byte in the code page.
bool WriteTextFile(const std::u16string& path, const std::u16string& text,
                   TextEncoding encoding = TextEncoding::kCodePage);

// The file's bytes, whole; false when it does not open or read.
bool ReadFileBytes(const std::u16string& path, std::string& out);
// Creates or truncates the file with the bytes; false on any failure.
bool WriteFileBytes(const std::u16string& path, const std::string& bytes);

// The file opens for reading.
bool FileExists(const std::u16string& path);
// The name exists (file or folder), whatever its access rights.
bool FileExistsNoAccess(const std::u16string& path);

// The path up to and including its last "\", "/" or ":" (empty without).
bool GetFolderPart(const std::u16string& path, std::u16string& out);
std::u16string FolderPart(const std::u16string& path);
// The text after the last "\", "/" or ":".
std::u16string FileNamePart(const std::u16string& path);
// The file name without its extension (from its last ".").
std::u16string FileTitle(const std::u16string& path);
// The extension with its "." (empty without).
std::u16string FileExtension(const std::u16string& path);

// From *position, the text up to the nearest character of delimiters; the
// position moves past it (to -1 at the end) and *delimiter receives it (0 at
// the end). A negative position gives an empty text; null delimiters give
// the whole text.
std::u16string NextToken(const std::u16string& text, const WCHAR* delimiters, int* position,
                         WCHAR* delimiter = nullptr);

// Folder part + prefix + file title + suffix + extension: the name the
// extraction gives a table (C:\out\streets.kvo, "p_", "_s" ->
// C:\out\p_streets_s.kvo). False for a title longer than 260 characters.
bool DataSetOutputPath(const std::u16string& path, const std::u16string& prefix, const std::u16string& suffix,
                       std::u16string& out);

// Folder of the first extraction task's output path, its prefix and suffix;
// all three empty (and true) when the project has none.
bool GetFirstExtractionOutput(dda::IDDAProject* project, std::u16string& folder, std::u16string& prefix,
                              std::u16string& suffix);
// The first extraction task whose source path equals path ignoring case,
// with one reference; null when none.
dda::IDDAExtractionTask* FindExtractionTaskBySource(dda::IDDAProject* project, const std::u16string& path);
// The first task (groups flattened) whose type name equals name ignoring
// case, with one reference; null when none.
dda::IDDATask* FindTaskByTypeName(dda::IDDAProject* project, const std::u16string& name);
// Every file matching pattern (a name pattern such as "*.loc") in the folder
// of each extraction task's source path, appended once each.
bool FindFilesBesideSources(dda::IDDAProject* project, const std::u16string& pattern,
                            std::vector<std::u16string>& list);

// A new empty file in the temporary folder with the given extension
// (".dbf" for CreateTempDbf); its name in out.
bool CreateTempFile(std::u16string& out, const std::u16string& extension);
bool CreateTempDbf(std::u16string& out);

// A field of a new dBASE table: name, type letter (C N L D F G), length in
// bytes and decimal count.
struct DbfField {
    const WCHAR* name = nullptr;
    WCHAR type = u'C';
    USHORT length = 0;
    USHORT decimals = 0;
};
// Creates (or truncates) the dBASE table at path with the fields, text in
// windows-1252, and hands it out open for reading and writing. False, with
// out unchanged, when a field cannot be stored (no name, a name longer than
// 10 bytes or not in the code page, an unknown type, length 0: the file is
// not touched) or the file cannot be written (what was written is removed).
bool CreateDbfTable(const std::u16string& path, const DbfField* fields, int count, CMyUnkPtr<CDbfTable>& out);

// The end of every front-end operation: fn's answer, or false when a
// class-library exception (engine errors among them) or any other ended it.
template <class Fn>
bool Guarded(Fn&& fn) noexcept {
    try {
        return fn();
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return false;
}

// Every "/" turned into "\".
std::u16string Backslashed(std::u16string path);
// A number in decimal.
std::u16string DecimalText(long long value);

// Equal ignoring case.
bool SameText(const std::u16string& a, const std::u16string& b);

}  // namespace ext
