/*
 * Small helpers around files, folders, atoms and combo boxes, built on the platform layer and
 * independent of one another apart from the file title used for display names. They keep no state
 * between calls. Text buffers hold 260 characters and a NUL, and a path that does not fit is
 * treated as missing rather than cut.
 */
#include "forms/modules/Shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "forms/modules/Common.h"
#include "forms/modules/Registry.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/responder.h"
#include "platform/win32/atom.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"

namespace forms {

namespace {

// The shell's title of a file: its name, without the extension when the
// user's shell settings hide extensions.
std::u16string FileTitle(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u"\\:");
    std::u16string title = slash == std::u16string::npos ? path : path.substr(slash + 1);
    // ReadRegistryValue turns a stored number 1 into "1", so the setting can be compared as text.
    // If it is missing, the default "0" keeps the extension.
    if (ReadRegistryValue(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                          u"HideFileExt", u"0") == u"1") {
        const std::size_t dot = title.find_last_of(u'.');
        // A name such as ".profile" starts with its only dot and is kept whole; cutting there
        // would leave nothing.
        if (dot != std::u16string::npos && dot > 0) title.resize(dot);
    }
    return title.substr(0, 260);
}

}  // namespace

std::u16string GetDisplayFileName(const std::u16string& path) {
    std::u16string p = path;
    for (char16_t& c : p)
        if (c == u'/') c = u'\\';
    p = std::u16string(TrimBlanks(p));
    const std::size_t dot = p.find_last_of(u'.');
    const std::size_t slash = p.find_last_of(u'\\');
    std::u16string extension;
    // The dot must come after the last backslash: "C:\v1.2\readme" has no extension.
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) extension = p.substr(dot);
    std::u16string title = FileTitle(p);
    if (title.empty()) return title;
    // Puts back an extension that FileTitle hid: "C:\data\a.shp" gives "a" and then "a.shp". An
    // empty extension is found in every title, so nothing is added.
    if (title.find(extension) == std::u16string::npos) title += extension;
    return title;
}

std::u16string BrowseForFolder(HWND owner, const std::u16string& startFolder) {
    ui::ModalCall call;
    call.kind = ui::ModalKind::Folder;
    call.owner = owner;
    call.text = startFolder;
    call.caption = u"Please choose a folder.";
    const ui::ModalAnswer answer = ui::Ask(call);
    // Answer id 0 means no folder was chosen and gives an empty text.
    return answer.id != 0 ? answer.text : std::u16string();
}

bool GetAtomText(std::uint16_t atom, std::u16string& text) {
    WCHAR buffer[261] = {};
    // An atom without a name gives length 0 and so an empty text; the result is true all the same.
    const UINT n = GetAtomNameW(atom, buffer, 261);
    text.assign(buffer, n);
    return true;
}

std::u16string GetTempFilePath(const std::u16string& name, const std::u16string& extension) {
    WCHAR buffer[261] = {};
    const DWORD n = GetTempPathW(261, buffer);
    // When the buffer is too small, GetTempPathW returns the size it needs, not a length, so such
    // a value must not be used to read the buffer.
    std::u16string folder(buffer, n < 261 ? n : 0);
    if (const std::size_t nul = folder.find(u'\0'); nul != std::u16string::npos) folder.resize(nul);
    // Without a name the caller gets just the folder, and no file is made.
    if (name.empty()) return folder;
    std::u16string ext(TrimBlanks(extension));
    if (ext.empty()) ext = u".tmp";
    // A new file made exclusively: its name is the platform's unique one
    // with the caller's name in front and the extension at the end.
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::u16string made;
        if (win32::TempFileName(folder, u"ptq", 0, made) == 0) return {};
        const std::size_t slash = made.find_last_of(u'\\');
        std::u16string unique = made.substr(slash + 1);
        // With name "Report" and extension ".xml", a made file "ptq1A.tmp" leads to
        // "Reportptq1A.xml" in the same folder.
        unique.resize(unique.size() - 4);  // ".tmp"
        const std::u16string target = folder + name + unique + ext;
        // The mode is set before the link: both names then refer to one file, so the target is
        // limited to its owner from the moment it appears.
        const std::string from = win32::HostPath(made), to = win32::HostPath(target);
        ::chmod(from.c_str(), 0600);
        // link() never replaces: an existing name makes it fail.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return target;
        }
        ::unlink(from.c_str());
    }
    // All 64 attempts failed to link; each removed its own made file before the next.
    return {};
}

bool GetSpecialFolderPath(std::int32_t folder, std::u16string& path) {
    path.clear();
    const char16_t* variable = folder == kFolderAppData             ? u"APPDATA"
                               : folder == kFolderProgramFiles       ? u"ProgramFiles"
                               : folder == kFolderCommonProgramFiles ? u"CommonProgramFiles"
                                                                     : nullptr;
    // An unknown folder number gives false with path already cleared.
    if (variable == nullptr) return false;
    WCHAR buffer[261] = {};
    const DWORD n = GetEnvironmentVariableW(variable, buffer, 261);
    // 0 means the variable is missing or empty; 261 or more is the size needed for a value that
    // did not fit.
    if (n == 0 || n >= 261) return false;
    std::u16string value(buffer, n);
    if (const std::size_t nul = value.find(u'\0'); nul != std::u16string::npos) value.resize(nul);
    // A leading "/" marks a host path, which is converted to the platform layer's Windows form by
    // way of UTF-8.
    if (!value.empty() && value.front() == u'/') {
        std::string host;
        if (!win32::Utf8FromUtf16(value, host)) return false;
        value = win32::FromHostPath(host);
    }
    path = value;
    return !path.empty();
}

void FitComboDropWidth(HWND combo) {
    const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    // An empty list or an error leaves the drop width as it was.
    if (n <= 0) return;
    HDC dc = GetDC(combo);
    if (dc == nullptr) return;
    LONG widest = 0;
    std::u16string text;
    for (LRESULT i = 0; i < n; ++i) {
        const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length < 0) continue;
        // One unit more than the length, for the NUL that CB_GETLBTEXT writes after the text.
        text.assign(static_cast<std::size_t>(length) + 1, u'\0');
        const LRESULT got = SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        if (got < 0) continue;
        SIZE size{};
        if (GetTextExtentPoint32W(dc, text.data(), static_cast<int>(got), &size))
            widest = std::max(widest, size.cx);
    }
    // The scroll bar's width is added so that it does not cover the longest text: 120 and 17
    // pixels give 137.
    SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest + GetSystemMetrics(SM_CXVSCROLL)), 0);
    ReleaseDC(combo, dc);
}

}  // namespace forms
