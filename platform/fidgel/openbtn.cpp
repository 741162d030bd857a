/*
 * Shows the folder of the last browse as a button's tooltip. The stored text passes from the
 * registry through BrowseFolderFrom, which settles on a folder, and Native, which gives it the
 * form kept in location_. Init and both RefreshTT overloads fill that one field, and Show hands it
 * to the tooltip when there is one. The location is therefore known even for a button without a
 * tooltip.
 */
#include "platform/fidgel/openbtn.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/ui/tooltips.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"

namespace fidgel {

namespace {

bool IsFolder(const std::u16string& path) {
    const std::string host = win32::HostPath(path);
    std::error_code ec;
    return !host.empty() && std::filesystem::is_directory(host, ec);
}

}  // namespace

// The location in native form, with a separator at its end.
std::u16string Native(const std::u16string& location) {
    std::u16string text = location.empty() ? location : win32::Utf16FromUtf8(win32::HostPath(location));
    if (!text.empty() && text.back() != u'/') text += u'/';
    return text;
}

bool StoredBrowseLocation(std::u16string& location) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Vosk\\Lentory\\Settings", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    bool read = false;
    DWORD type = 0, size = 0;
    // The first query only asks for the type and the size in bytes; a value that is no string or
    // passes 65536 bytes counts as not stored.
    if (RegQueryValueExW(key, u"LastBrowseLocation", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size >= 2 && size <= 65536) {
        // One unit more than the data needs, left zero, so a value stored without its end mark
        // still ends: 6 bytes get 4 units.
        std::vector<char16_t> data(size / 2 + 1, u'\0');
        if (RegQueryValueExW(key, u"LastBrowseLocation", nullptr, &type, reinterpret_cast<LPBYTE>(data.data()),
                             &size) == ERROR_SUCCESS) {
            location.assign(data.data());
            read = true;
        }
    }
    RegCloseKey(key);
    return read;
}

std::u16string BrowseFolderFrom(const std::u16string* stored, const std::u16string& current) {
    if (!stored || stored->empty()) return current;
    std::u16string trimmed = *stored;
    while (trimmed.size() > 1 && (trimmed.back() == u'\\' || trimmed.back() == u'/')) trimmed.pop_back();
    if (IsFolder(trimmed)) return trimmed;
    // The text may name a file: "C:\data\list" is cut at 7 and tries "C:\data", while "C:\list" is
    // cut at 2 and tries "C:\".
    const std::size_t cut = trimmed.find_last_of(u"\\/");
    if (cut == std::u16string::npos) return current;
    // A root keeps its separator: "\", "C:\".
    const std::u16string parent = trimmed.substr(0, cut == 0 || (cut == 2 && trimmed[1] == u':') ? cut + 1 : cut);
    return IsFolder(parent) ? parent : current;
}

std::u16string CurrentFolder() {
    std::vector<char16_t> buffer(32768);
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    // When the buffer is too small the call returns the size it needs, not 0, so both bounds are
    // tested.
    return n > 0 && n < buffer.size() ? std::u16string(buffer.data(), n) : std::u16string();
}

}  // namespace fidgel

OpenBtn::~OpenBtn() {
    // Normally gone with its owner already.
    if (tooltip_ && ::IsWindow(tooltip_)) ::DestroyWindow(tooltip_);
}

BOOL OpenBtn::Init(CWnd* button, UINT flags, HINSTANCE instance) {
    return Init(button ? button->m_hWnd : nullptr, flags, instance);
}

BOOL OpenBtn::Init(HWND button, UINT flags, HINSTANCE instance) {
    flags_ = flags;
    instance_ = instance;
    if (tooltip_ && ::IsWindow(tooltip_)) ::DestroyWindow(tooltip_);
    tooltip_ = nullptr;
    button_ = button && ::IsWindow(button) ? button : nullptr;
    // No tooltip exists at this point, so this only fills location_, from which the tool's text is
    // taken below.
    RefreshTT();
    if (!button_) return FALSE;
    const HWND parent = ::GetParent(button_);
    tooltip_ = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                 parent ? parent : button_, nullptr, instance_, nullptr);
    if (!tooltip_) return FALSE;
    ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);  // long paths wrap
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // uId is a window handle here, and the tooltip subclasses that window to see the mouse itself,
    // so no messages need relaying.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = parent ? parent : button_;
    tool.uId = reinterpret_cast<UINT_PTR>(button_);
    tool.lpszText = location_.data();
    if (!::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool))) {
        ::DestroyWindow(tooltip_);
        tooltip_ = nullptr;
        return FALSE;
    }
    return TRUE;
}

void OpenBtn::RefreshTT() {
    std::u16string stored;
    const bool read = fidgel::StoredBrowseLocation(stored);
    location_.clear();
    RefreshTT(fidgel::BrowseFolderFrom(read ? &stored : nullptr, fidgel::CurrentFolder()));
}

void OpenBtn::RefreshTT(const std::u16string& location) {
    location_ = fidgel::Native(location);
    Show();
}

void OpenBtn::Show() {
    if (!tooltip_ || !::IsWindow(tooltip_)) return;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // hwnd and uId together name the tool, so they must be built as in Init or the update finds
    // nothing.
    tool.hwnd = ::GetParent(button_) ? ::GetParent(button_) : button_;
    tool.uId = reinterpret_cast<UINT_PTR>(button_);
    tool.lpszText = location_.data();
    ::SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}
