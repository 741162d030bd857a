// Stand-in of the outside theme-helper library: the edit-text helper that
// a page attaches to its window, group-box clipping and the theme queries.
// The stand-in draws no themes.
#pragma once

#pragma GCC visibility push(default)

#include "platform/mfcui/window.h"

namespace fidgel {

// The application is never themed here: FALSE.
BOOL IsAppThemed();

// Switches a dialog window's tab texture on (nothing to draw here): S_OK
// for a window, E_INVALIDARG for anything else.
HRESULT EnableThemeDialogTexture(HWND window, DWORD flags);

// Clips the drawing of a group box's frame around its caption: TRUE for a
// button window of style BS_GROUPBOX, FALSE for anything else (nothing
// done).
BOOL SetGroupBoxClipRgn(HWND groupBox);

}  // namespace fidgel

// The edit-text helper attached to a page window (mode 0 or 1, as the
// caller passes it); it adds nothing to the window here and lives until
// the caller deletes it.
class ControlEditStr {
public:
    ControlEditStr(CWnd* window, int mode) : window_(window), mode_(mode) {}
    ControlEditStr(const ControlEditStr&) = delete;
    ControlEditStr& operator=(const ControlEditStr&) = delete;

    CWnd* Window() const { return window_; }
    int Mode() const { return mode_; }

private:
    CWnd* window_;
    int mode_;
};

#pragma GCC visibility pop
