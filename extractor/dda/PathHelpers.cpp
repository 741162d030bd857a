/*
 * Splits, rebuilds and compares path strings, and queries or creates folders on disk. File names
 * are cut at the last separator, and titles and extensions are cut from that name, so a dot in a
 * folder name never starts an extension. The editing functions assemble a new string from these
 * pieces before they overwrite their argument.
 */
#include "extractor/dda/PathHelpers.h"

#include "platform/win32/files.h"

namespace dda {
namespace {

// A colon counts only when the path has no backslash; a negative result means neither was found.
int LastSeparator(const str_t& path) {
    int i = path.rfind(u'\\');
    return i >= 0 ? i : path.rfind(u':');
}

}  // namespace

str_t MakePath(const str_t& drive, const str_t& folder, const str_t& name, const str_t& extension) {
    str_t out;
    if (!drive.empty()) {
        out += drive.substr(0, 1);
        out += u':';
    }
    if (!folder.empty()) {
        out += folder;
        WCHAR last = folder.at(folder.length() - 1);
        if (last != u'\\' && last != u'/') out += u'\\';
    }
    out += name;
    if (!extension.empty()) {
        if (extension.at(0) != u'.') out += u'.';
        out += extension;
    }
    // The longest result is 259 characters, which leaves room for a terminating NUL within the
    // 260.
    if (out.length() >= 260) return str_t();
    return out;
}

str_t GetFolder(const str_t& path, bool keepSeparator) {
    int slash = path.rfind(u'\\');
    if (slash >= 0) return path.left(keepSeparator ? slash + 1 : slash);
    int colon = path.rfind(u':');
    // The colon stays even when keepSeparator is false: "C:a.txt" gives "C:".
    if (colon >= 0) return path.left(colon + 1);
    return str_t();
}

str_t GetFileName(const str_t& path) {
    int i = LastSeparator(path);
    return i >= 0 ? path.substr(i + 1) : path;
}

str_t GetFileTitle(const str_t& path) {
    str_t name = GetFileName(path);
    int dot = name.rfind(u'.');
    return dot >= 0 ? name.left(dot) : name;
}

str_t GetExtension(const str_t& path) {
    str_t name = GetFileName(path);
    int dot = name.rfind(u'.');
    return dot >= 0 ? name.substr(dot) : str_t();
}

void SetFileTitle(str_t& path, const str_t& title) {
    int i = LastSeparator(path);
    str_t out = i >= 0 ? path.left(i + 1) : str_t();
    out += title;
    out += GetExtension(path);
    path = out;
}

void ChangeExtension(str_t& path, const str_t& extension) {
    str_t out = GetFolder(path, true);
    out += GetFileTitle(path);
    out += extension;
    path = out;
}

bool IsDirectory(const str_t& path) {
    if (path.empty()) return false;
    DWORD a = GetFileAttributesW(path.w_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled
    // out first.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Exists(const str_t& path) {
    return !path.empty() && GetFileAttributesW(path.w_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeFolder(const str_t& path) {
    return CreateDirectoryW(path.w_str(), nullptr) != FALSE;
}

void CreateFolders(const str_t& path) {
    str_t folder = GetFolder(path, true);
    if (folder.empty() || Exists(folder)) return;
    // The folder part ends in its separator, so the deepest level is reached too: "C:\a\b\f.txt"
    // makes "C:\a", then "C:\a\b". The backslash after the drive's colon is skipped.
    for (int i = 1; i < folder.length(); ++i) {
        if (folder.at(i) == u'\\' && folder.at(i - 1) != u':') {
            str_t part = folder.left(i);
            if (!Exists(part)) MakeFolder(part);
        }
    }
}

bool PathEquals(const str_t& a, const str_t& b) { return a.Compare(b, false) == 0; }
bool PathLess(const str_t& a, const str_t& b) { return a.Compare(b, false) < 0; }

str_t GetPathFolder(const str_t& path, bool keepSeparator) {
    str_t p = path;
    // Without this step "C:/a/b.txt" would give only "C:", because GetFolder would find no
    // backslash.
    p.replace(u'/', u'\\');
    return GetFolder(p, keepSeparator);
}

}  // namespace dda
