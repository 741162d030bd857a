#include "gptools/GpUtils/PathHelpers.h"

#include "platform/win32/crt.h"
#include "platform/win32/files.h"

namespace gputils::path {

namespace {

// Index of the character after the folder part: after the last '\', else
// after the last ':', else 0.
int NameStart(const str_t& path) {
    int slash = path.rfind(u'\\');
    if (slash >= 0) return slash + 1;
    int colon = path.rfind(u':');
    return colon >= 0 ? colon + 1 : 0;
}

}  // namespace

str_t MakePath(const str_t& drive, const str_t& folder, const str_t& name, const str_t& extension) {
    WCHAR buffer[MAX_PATH];
    if (_wmakepath_s(buffer, MAX_PATH, drive.w_str(), folder.w_str(), name.w_str(), extension.w_str()) != 0)
        return str_t();
    return str_t(buffer);
}

str_t GetFolder(const str_t& path, bool keepSeparator) {
    int slash = path.rfind(u'\\');
    if (slash >= 0) return path.left(keepSeparator ? slash + 1 : slash);
    int colon = path.rfind(u':');
    if (colon >= 0) return path.left(colon + 1);
    return str_t();
}

str_t GetFileName(const str_t& path) { return path.substr(NameStart(path)); }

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
    str_t result = path.left(NameStart(path)) + title + GetExtension(path);
    path = result;
}

void ChangeExtension(str_t& path, const str_t& extension) {
    str_t result = GetFolder(path, true) + GetFileTitle(path) + extension;
    path = result;
}

bool IsDirectory(const str_t& path) {
    if (path.empty()) return false;
    DWORD attributes = GetFileAttributesW(path.w_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Exists(const str_t& path) { return !path.empty() && _waccess(path.w_str(), 0) == 0; }

void CreateFolders(const str_t& path) {
    str_t folder = GetFolder(path, true);
    if (folder.empty() || Exists(folder)) return;
    const int length = folder.length();
    for (int i = 1; i < length; ++i) {
        if (folder.at(i) != u'\\' || folder.at(i - 1) == u':') continue;
        str_t prefix = folder.left(i);
        if (!Exists(prefix)) _wmkdir(prefix.w_str());
    }
}

bool PathEquals(const str_t& a, const str_t& b) { return a.Compare(b, false) == 0; }
bool PathLess(const str_t& a, const str_t& b) { return a.Compare(b, false) < 0; }

}  // namespace gputils::path
