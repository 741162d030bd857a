/*
 * Finds a definition file by its bare name and decides which folders may supply one.
 * SearchDefinitionFile looks in the given folder first and then in the folders its list file names
 * for the wanted kind, stopping at the first hit. Each candidate goes through
 * DefinitionPlaces::Allows, which compares resolved paths, before its existence is tested. The
 * search object collects the tried paths, the status and the message for the caller.
 */
#include "forms/engine/Definitions.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "forms/model/Groups.h"
#include "forms/modules/Common.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"

namespace forms {

namespace {

namespace fs = std::filesystem;

bool IsFile(const std::u16string& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsFolder(const std::u16string& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::u16string WithSeparator(std::u16string folder) {
    if (folder.empty() || (folder.back() != u'\\' && folder.back() != u'/')) folder += u'\\';
    return folder;
}

// The host path made absolute with its links followed; empty when it has
// no such form.
fs::path Resolved(const std::u16string& path) {
    if (path.empty()) return {};
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(win32::HostPath(path), ec), ec);
    return ec ? fs::path() : p;
}

// Compares whole path components, so C:\defs does not count as lying below C:\def. The folder
// itself passes, and letter case counts. An empty folder contains nothing, which keeps a place
// that is not set from admitting every path.
bool Below(const fs::path& path, const fs::path& folder) {
    if (folder.empty()) return false;
    auto f = folder.begin(), p = path.begin();
    for (; f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

}  // namespace

bool DefinitionPlaces::Allows(const std::u16string& path) const {
    const fs::path p = Resolved(path);
    if (p.empty()) return false;
    if (Below(p, Resolved(root)) || Below(p, Resolved(inputFolder))) return true;
    for (const std::u16string& folder : hostFolders)
        if (Below(p, Resolved(folder))) return true;
    return false;
}

// The first section named "loc" is used, whatever its letter case, and its entries are moved out.
// On failure entries is not touched and the message is set.
bool ReadLocSection(const std::u16string& file, std::vector<win32::ProfileEntry>& entries, std::u16string& message) {
    std::vector<win32::ProfileSection> sections;
    std::u16string error;
    if (win32::ReadProfileFile(file, sections, error)) {
        for (auto& s : sections)
            if (FoldedKey(s.name) == u"loc") {
                entries = std::move(s.entries);
                return true;
            }
        error = file + u": no section \"loc\"";
    }
    message = LoadResText(110) + u" " + error;
    return false;
}

bool FileExists(const std::u16string& path) { return !path.empty() && IsFile(path); }

std::u16string FileNameOfPath(const std::u16string& path) {
    const std::size_t at = path.find_last_of(u"\\/");
    return at == std::u16string::npos ? path : path.substr(at + 1);
}

// Resets only found. Status, message and tried paths carry over when the same search object is
// used again, so the first failure's status and message stay.
bool SearchDefinitionFile(const DefinitionPlaces& places, const std::u16string& folder, const std::u16string& name,
                          const std::u16string& kind, DefinitionSearch& search) {
    search.found.clear();
    // Folder parts of the name are dropped: "..\x\a.xad" is looked for as "a.xad" in the folders
    // below.
    const std::u16string file = FileNameOfPath(name);
    auto notFound = [&] {
        if (search.status == 0) {
            search.status = kStatusDefinitionNotFound;
            search.message = u"Definition '" + file + u"' not found";
            if (!search.tried.empty()) {
                search.message += u"; tried:";
                for (const std::u16string& t : search.tried) search.message += u" " + t;
            }
        }
        return false;
    };
    auto note = [&](const std::u16string& text) {
        if (std::find(search.tried.begin(), search.tried.end(), text) == search.tried.end()) search.tried.push_back(text);
    };
    // The place test comes before the file test, so a candidate outside the places is noted with
    // its reason and its existence is not looked up.
    auto take = [&](const std::u16string& candidate) {
        if (!places.Allows(candidate)) {
            note(candidate + u" (outside the definition folders)");
            return false;
        }
        note(candidate);
        if (!IsFile(candidate)) return false;
        search.found = candidate;
        return true;
    };
    if (file.empty() || !IsFolder(folder)) return notFound();
    const std::u16string base = WithSeparator(folder);
    if (take(base + file)) return true;
    // Ptq.LOC is consulted only when there is no XAD.LOC; the two lists are not merged.
    std::u16string list = base + u"XAD.LOC";
    if (!IsFile(list)) list = base + u"Ptq.LOC";
    if (!IsFile(list)) return notFound();  // no folder component here: its folder is always empty
    std::vector<win32::ProfileEntry> entries;
    if (!ReadLocSection(list, entries, search.message)) {
        search.status = kStatusLocUnreadable;
        return false;
    }
    const std::u16string wanted = FoldedKey(TrimBlanks(kind));
    for (const auto& entry : entries) {
        // The first entry whose key matches the kind decides; the break after its folders leaves
        // later entries of the same key unread.
        if (FoldedKey(entry.key) != wanted) continue;
        std::u16string_view folders = entry.value;
        while (!folders.empty()) {
            const std::size_t semi = folders.find(u';');
            // With the list in C:\def, the value "sub; D:\forms" gives C:\def\sub and then
            // D:\forms. Blanks around a name are trimmed and empty names, as from a doubled
            // semicolon, are passed over.
            std::u16string one(TrimBlanks(folders.substr(0, semi)));
            folders = semi == std::u16string_view::npos ? std::u16string_view() : folders.substr(semi + 1);
            if (one.empty()) continue;
            // A relative folder is taken from the list's own folder.
            if (one.front() != u'\\' && one.front() != u'/' && !(one.size() > 1 && one[1] == u':')) one = base + one;
            if (take(WithSeparator(one) + file)) return true;
        }
        break;
    }
    return notFound();
}

}  // namespace forms
