/*
 * Supplies the extensions with file reading and writing, path splitting, searches through a
 * project's tasks, and creation of temporary and dbf files. The task searches share EachTask,
 * which lends each task to a callback. Text passes through ReadFileBytes and WriteFileBytes, and
 * the encoding found on reading can be handed back on writing to keep the file's form. The text,
 * task and temporary-file functions catch exceptions and report by their result instead.
 */
#include "engine/extensions/FileHelpers.h"

#include <algorithm>
#include <memory>

#include "engine/core/io/Paths.h"
#include "engine/core/text/CodePageConverter.h"
#include "engine/extensions/FileFind.h"
#include "engine/extensions/TaskIterator.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "platform/win32/wcrt.h"

namespace ext {

namespace {

constexpr const char kDefaultCodePage[] = "windows-1252";
constexpr std::size_t kMaxTitle = 260;

// Walks the tasks of a project; each task is released after fn.
template <class Fn>
void EachTask(dda::IDDAProject* project, Fn fn) {
    CTaskIterator it;
    if (!it.Start(project)) return;
    dda::IDDATask* task = nullptr;
    while (it.Next(&task) && task) {
        // A false from fn ends the walk. The task is released in either case, so a callback that
        // keeps it must add a reference first.
        const bool more = fn(task);
        task->Release();
        if (!more) return;
    }
}

// Accepts only complete, shortest-form sequences, which lets ReadTextFile tell UTF-8 from
// code-page text. An empty range passes.
bool WellFormedUtf8(const std::string& bytes, std::size_t from) {
    for (std::size_t i = from; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // n is the number of continuation bytes the lead byte calls for, or -1 when the byte
        // cannot lead a sequence.
        int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // A two-byte lead below C2 would encode a value that fits in one byte. The last test
        // refuses a cut sequence: E9 as the final byte has n = 2 and runs past the end.
        if (n < 0 || (n == 1 && c < 0xC2) || i + n >= bytes.size()) return false;
        // The shifted mask keeps the payload bits of the lead: 1F for n = 1, 0F for 2, 07 for 3.
        // E2 82 AC gives 2, then 82, then 20AC, all in hex.
        std::uint32_t cp = n == 0 ? c : c & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(bytes[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        // These values pass the bit tests above but are not valid UTF-8: longer forms than needed,
        // surrogates, and anything above 10FFFF.
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

std::u16string Backslashed(std::u16string path) {
    for (char16_t& c : path)
        if (c == u'/') c = u'\\';
    return path;
}

std::u16string DecimalText(long long value) {
    std::u16string out;
    for (char c : std::to_string(value)) out += static_cast<char16_t>(c);
    return out;
}

bool SameText(const std::u16string& a, const std::u16string& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

bool ReadFileBytes(const std::u16string& path, std::string& bytes) {
    // Share mode 0 keeps others from opening the file until CloseHandle, so the content cannot
    // change between the reads.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bytes.clear();
    char buffer[65536];
    DWORD got = 0;
    // A successful ReadFile with got = 0 is the end of the file. A failed one ends the loop with
    // ok false, and bytes then holds what was read before it.
    bool ok = true;
    while ((ok = ReadFile(h, buffer, sizeof buffer, &got, nullptr) != FALSE) && got > 0) bytes.append(buffer, got);
    CloseHandle(h);
    return ok;
}

bool WriteFileBytes(const std::u16string& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // Comparing with the full size turns a short write, or a size that the DWORD cast cut, into
    // false.
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != FALSE &&
                    written == bytes.size();
    // CloseHandle stands first in the condition so that the handle is closed after a failed write
    // too.
    return CloseHandle(h) != FALSE && ok;
}

// UTF-8 is tried first because accented windows-1252 text is rarely well-formed UTF-8, while UTF-8
// bytes could mostly be read as windows-1252. Plain ASCII and an empty file are therefore reported
// as kUtf8. On failure out and encoding stay as they were.
bool ReadTextFile(const std::u16string& path, std::u16string& out, TextEncoding* encoding) {
    try {
        std::string bytes;
        if (!ReadFileBytes(path, bytes)) return false;
        const bool bom = bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
        if (WellFormedUtf8(bytes, bom ? 3 : 0)) {
            out = win32::Utf16FromUtf8(std::string_view(bytes).substr(bom ? 3 : 0));
            if (encoding) *encoding = bom ? TextEncoding::kUtf8Bom : TextEncoding::kUtf8;
            return true;
        }
        CCodePageConverter converter;
        if (!converter.Open(kDefaultCodePage)) return false;
        // The code page gives one unit for each byte; the extra unit is room for the terminator,
        // and the text is then cut at the first null.
        std::u16string text(bytes.size() + 1, u'\0');
        if (converter.ConvertToWide(text.data(), static_cast<int32_t>(text.size()), bytes.data(),
                                    static_cast<int32_t>(bytes.size())) != kConvertComplete)
            return false;
        text.resize(wcslen(text.c_str()));
        out = std::move(text);
        if (encoding) *encoding = TextEncoding::kCodePage;
        return true;
    } catch (...) {
        return false;
    }
}

bool WriteTextFile(const std::u16string& path, const std::u16string& text, TextEncoding encoding) {
    try {
        std::string bytes;
        if (encoding == TextEncoding::kCodePage) {
            CCodePageConverter converter;
            if (!converter.Open(kDefaultCodePage)) return false;
            // A windows-1252 character takes one byte, so the result is as long as the text; the
            // extra byte is dropped after the conversion.
            bytes.assign(text.size() + 1, '\0');
            if (converter.ConvertToBytes(bytes.data(), static_cast<int32_t>(bytes.size()), text.c_str(),
                                         static_cast<int32_t>(text.size())) != kConvertComplete)
                return false;
            bytes.resize(text.size());
        } else {
            if (encoding == TextEncoding::kUtf8Bom) bytes = "\xEF\xBB\xBF";
            std::string body;
            if (!win32::Utf8FromUtf16(text, body)) return false;
            bytes += body;
        }
        // The file is opened only after the conversion has succeeded, so text that cannot be
        // converted leaves an existing file untouched, although WriteFileBytes truncates it on
        // opening.
        return WriteFileBytes(path, bytes);
    } catch (...) {
        return false;
    }
}

// Opens the file for reading, so a folder, or a file this process may not read, counts as missing.
// FileExistsNoAccess asks for the attributes alone and gives true for a folder.
bool FileExists(const std::u16string& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

bool FileExistsNoAccess(const std::u16string& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool GetFolderPart(const std::u16string& path, std::u16string& out) {
    out = FolderPart(path);
    return true;
}

std::u16string FolderPart(const std::u16string& path) {
    const std::size_t cut = path.find_last_of(u"\\/:");
    return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

std::u16string FileNamePart(const std::u16string& path) {
    const std::size_t cut = path.find_last_of(u"\\/:");
    return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

// The dot is sought in the name alone, so one in a folder name does not count. Only the last
// extension goes: streets.idx.xml gives streets.idx, and .cfg gives an empty title.
std::u16string FileTitle(const std::u16string& path) {
    std::u16string name = FileNamePart(path);
    const std::size_t dot = name.find_last_of(u'.');
    if (dot != std::u16string::npos) name.erase(dot);
    return name;
}

std::u16string FileExtension(const std::u16string& path) {
    const std::u16string name = FileNamePart(path);
    const std::size_t dot = name.find_last_of(u'.');
    return dot == std::u16string::npos ? std::u16string() : name.substr(dot);
}

// Gives one token per call; position carries the state between calls, and -1 means the last token
// has been given. For a;b split at the semicolon, the first call gives a and sets position to 2;
// the second gives b, leaves delimiter 0 and sets position to -1.
std::u16string NextToken(const std::u16string& text, const WCHAR* delimiters, int* position, WCHAR* delimiter) {
    if (delimiter) *delimiter = 0;
    if (!position || *position < 0) return {};
    if (!delimiters) {
        *position = -1;
        return text;
    }
    const std::size_t from = static_cast<std::size_t>(*position);
    // A position equal to the size is still valid: the text a; leaves position 2 after the first
    // token, and the next call gives the empty token behind the semicolon.
    if (from > text.size()) {
        *position = -1;
        return {};
    }
    const std::size_t at = text.find_first_of(delimiters, from);
    if (at == std::u16string::npos) {
        *position = -1;
        return text.substr(from);
    }
    if (delimiter) *delimiter = text[at];
    *position = static_cast<int>(at + 1);
    return text.substr(from, at - from);
}

// C:\d\roads.shp with prefix x_ and suffix _y becomes C:\d\x_roads_y.shp. The limit applies to the
// title alone, before prefix and suffix are added; a longer one leaves out unchanged.
bool DataSetOutputPath(const std::u16string& path, const std::u16string& prefix, const std::u16string& suffix,
                       std::u16string& out) {
    const std::u16string title = FileTitle(path);
    if (title.size() > kMaxTitle) return false;
    out = FolderPart(path) + prefix + title + suffix + FileExtension(path);
    return true;
}

// True means that the walk ran without an exception, not that a task was found: with no extraction
// task the three strings come back empty.
bool GetFirstExtractionOutput(dda::IDDAProject* project, std::u16string& folder, std::u16string& prefix,
                              std::u16string& suffix) {
    folder.clear();
    prefix.clear();
    suffix.clear();
    try {
        EachTask(project, [&](dda::IDDATask* task) {
            auto* extraction = dynamic_cast<dda::IDDAExtractionTask*>(task);
            if (!extraction) return true;
            const WCHAR* out = extraction->GetOutputPath();
            folder = FolderPart(out ? out : u"");
            prefix = extraction->GetPrefix() ? extraction->GetPrefix() : u"";
            suffix = extraction->GetSuffix() ? extraction->GetSuffix() : u"";
            return false;
        });
        return true;
    } catch (...) {
        folder.clear();
        prefix.clear();
        suffix.clear();
        return false;
    }
}

// The comparison ignores case but takes paths as they are spelled, so a relative and a full path
// to the same file do not match. The caller must release the task it gets.
dda::IDDAExtractionTask* FindExtractionTaskBySource(dda::IDDAProject* project, const std::u16string& path) {
    dda::IDDAExtractionTask* found = nullptr;
    try {
        EachTask(project, [&](dda::IDDATask* task) {
            auto* extraction = dynamic_cast<dda::IDDAExtractionTask*>(task);
            const WCHAR* source = extraction ? extraction->GetSourcePath() : nullptr;
            if (!source || !SameText(source, path)) return true;
            extraction->AddRef();
            found = extraction;
            return false;
        });
    } catch (...) {
    }
    return found;
}

dda::IDDATask* FindTaskByTypeName(dda::IDDAProject* project, const std::u16string& name) {
    dda::IDDATask* found = nullptr;
    try {
        EachTask(project, [&](dda::IDDATask* task) {
            const WCHAR* type = task->GetTypeName();
            if (!type || !SameText(type, name)) return true;
            // EachTask releases the task once the callback returns, so the caller's reference has
            // to be added here.
            task->AddRef();
            found = task;
            return false;
        });
    } catch (...) {
    }
    return found;
}

// Adds to list without clearing it, so results of several patterns can be gathered. A source with
// no folder part gives an empty folder, and the pattern is then searched in the current directory.
bool FindFilesBesideSources(dda::IDDAProject* project, const std::u16string& pattern,
                            std::vector<std::u16string>& list) {
    try {
        std::vector<std::u16string> folders;
        EachTask(project, [&](dda::IDDATask* task) {
            auto* extraction = dynamic_cast<dda::IDDAExtractionTask*>(task);
            const WCHAR* source = extraction ? extraction->GetSourcePath() : nullptr;
            if (source) folders.push_back(FolderPart(source));
            return true;
        });
        for (const std::u16string& folder : folders) {
            ForEachMatchingFile(folder + pattern, [&](const std::u16string& name) {
                const std::u16string full = folder + name;
                bool present = false;
                // Two tasks with sources in one folder find the same files twice; this check,
                // which is case-sensitive, lists each path once.
                for (const std::u16string& have : list) present = present || have == full;
                if (!present) list.push_back(full);
            });
        }
        return true;
    } catch (...) {
        return false;
    }
}

// The extension must bring its own dot. The temporary file is renamed rather than created anew,
// and when the rename fails, for instance because the target exists, it is deleted so that nothing
// stays behind.
bool CreateTempFile(std::u16string& out, const std::u16string& extension) {
    WCHAR name[MAX_PATH] = {};
    try {
        if (!MakeTempFileName(name, MAX_PATH)) return false;
        std::u16string target(name);
        const std::size_t dot = target.find_last_of(u'.');
        // The dot must lie behind the last separator, or a dot in a folder name would cut the path
        // there.
        if (dot != std::u16string::npos && dot > target.find_last_of(u"\\/")) target.erase(dot);
        target += extension;
        if (!MoveFileW(name, target.c_str())) {
            DeleteFileW(name);
            return false;
        }
        out = target;
        return true;
    } catch (...) {
        if (name[0]) DeleteFileW(name);
        return false;
    }
}

bool CreateTempDbf(std::u16string& out) { return CreateTempFile(out, u".dbf"); }

bool CreateDbfTable(const std::u16string& path, const DbfField* fields, int count, CMyUnkPtr<CDbfTable>& out) {
    return Guarded([&] {
        // A table with no fields may be asked for with a null array; a null array with a positive
        // count is refused.
        if (count < 0 || (count > 0 && fields == nullptr)) return false;
        std::vector<CDbfFieldInfo> infos(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const DbfField& f = fields[i];
            CDbfFieldInfo& info = infos[static_cast<std::size_t>(i)];
            // A name the descriptor cannot hold whole is refused, not cut.
            if (f.name == nullptr) return false;
            const std::size_t units = std::char_traits<WCHAR>::length(f.name);
            // Staying strictly below kNameUnits leaves a unit for the terminator, since only the
            // characters themselves are copied.
            if (units >= static_cast<std::size_t>(CDbfFieldInfo::kNameUnits)) return false;
            std::copy(f.name, f.name + units, info.name);
            info.type = f.type;
            info.length = f.length;
            info.decimals = f.decimals;
        }
        CMyUnkPtr<CDbfTable> table;
        CreateCounted<CDbfTable>(table, true, 0)
            ->Create(path.c_str(), CDbfTable::kOpenReadWrite, 0, infos.data(), count);
        // out is set last, so a refused field or an exception from Create leaves the caller's
        // pointer as it was.
        out = table;
        return true;
    });
}

}  // namespace ext
