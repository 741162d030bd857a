// The browse button that keeps a location as its tooltip: the folder the
// host's catalog dialog last browsed (HKEY_CURRENT_USER
// "Software\Vosk\Lentory\Settings", "LastBrowseLocation").
#pragma once

#pragma GCC visibility push(default)

#include <string>

#include "platform/mfcui/window.h"

namespace fidgel {

// The stored last browse location; false when none is stored.
bool StoredBrowseLocation(std::u16string& location);

// The folder a location names: the location when it is a folder, else its
// parent (the location less its last component) when that is one, else
// `current`. Without a location, `current`. Computed only: the process's
// current folder is never changed. Paths are Windows texts or host paths.
std::u16string BrowseFolderFrom(const std::u16string* stored, const std::u16string& current);

// A location in native form, ending with a separator ("" stays "").
std::u16string Native(const std::u16string& location);

// The process's current folder (empty when it cannot be read).
std::u16string CurrentFolder();

}  // namespace fidgel

class OpenBtn {
public:
    OpenBtn() = default;
    ~OpenBtn();
    OpenBtn(const OpenBtn&) = delete;
    OpenBtn& operator=(const OpenBtn&) = delete;

    // Gives the button a tooltip showing the location (read as RefreshTT
    // does). `flags` and `instance` are kept as the caller passes them (0
    // and none); the tooltip is owned by the button's window. FALSE when
    // `button` is no window or the tooltip cannot be made (the location is
    // kept all the same).
    BOOL Init(HWND button, UINT flags, HINSTANCE instance);
    BOOL Init(CWnd* button, UINT flags, HINSTANCE instance);

    // The location in native form, ending with a separator.
    const std::u16string& GetTT() const { return location_; }
    // Reads the last browse location again (its folder, see
    // BrowseFolderFrom; the current folder when none is stored) and shows it.
    void RefreshTT();
    // Keeps and shows the given location instead.
    void RefreshTT(const std::u16string& location);

    HWND Button() const { return button_; }
    HWND Tooltip() const { return tooltip_; }

private:
    void Show();

    HWND button_ = nullptr;
    HWND tooltip_ = nullptr;
    UINT flags_ = 0;
    HINSTANCE instance_ = nullptr;
    std::u16string location_;
};

#pragma GCC visibility pop
