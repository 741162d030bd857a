// Small window utilities: the etched separator line of the explorer panes,
// triangle glyphs, text and font metrics, style changes, popup placement in
// the work area, mouse forwarding, and a thread message hook that lets the
// dialog manager of registered modeless dialogs see keys first.
#pragma once

#include <string_view>

#include "platform/atl/window.h"
#include "platform/gdi/gdi.h"

namespace survey {

// A 2-pixel etched line: button shadow above button highlight.
class EtchedSeparatorWnd : public CWindowImpl<EtchedSeparatorWnd> {
public:
    DECLARE_WND_CLASS_EX(nullptr, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)

    static constexpr int kHeight = 2;

    // A visible child at (x, y) of the given width; null on failure.
    HWND Create(HWND parent, int x, int y, int width, UINT id);
    BOOL Move(int x, int y, int width, BOOL repaint = TRUE);
    BOOL Show(int command) { return ShowWindow(command); }
    BOOL IsWindow() const { return CWindow::IsWindow(); }
    static int GetHeight() { return kHeight; }

    BEGIN_MSG_MAP(EtchedSeparatorWnd)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
    END_MSG_MAP()

    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
};

// Filled triangles of side `size` at (x, y), no outline: highlighted-text
// colour when flags has 4, else menu-text colour.
void DrawRightTriangle(HDC dc, int x, int y, int size, UINT flags);
// An odd size is made even first.
void DrawDownTriangle(HDC dc, int x, int y, int size, UINT flags);
void DrawLeftTriangle(HDC dc, int x, int y, int size, UINT flags);

// |height| + |height| / 3 of the font's logical height.
int GetFontLineHeight(HFONT font);
SIZE GetTextExtent(HDC dc, std::u16string_view text);
BOOL ModifyWindowStyle(HWND window, DWORD remove, DWORD add, UINT flags = 0);
BOOL ModifyWindowExStyle(HWND window, DWORD remove, DWORD add, UINT flags = 0);

// Places popup (its size kept) below the anchor, or beside it on the
// right, then moves it back into the desktop work area: to the anchor's
// other side, or above it when it would stick out below by less than it
// would above.
RECT PlacePopupInWorkArea(const RECT& anchor, RECT& popup, BOOL beside);

// Posts a mouse message to the window under the screen point: in client
// coordinates over its client area, else as the non-client message with
// the hit-test code. FALSE when no window is there.
BOOL ForwardMouseMessage(POINT screen, UINT message, WPARAM wParam);

// The modeless-dialog hook: keys taken from the thread's queue go to the
// dialog manager of each registered dialog first. Without an instance
// registrations are ignored.
void SetModelessHookInstance(HINSTANCE instance);
void ClearModelessHookInstance();
void RegisterModelessDialog(HWND dialog);
// The remaining registrations, or the result of removing the hook with
// the last one. An unregistration without a registration changes nothing
// and is counted (UnbalancedModelessUnregistrations).
int UnregisterModelessDialog(HWND dialog);
LRESULT CALLBACK ModelessDialogHookProc(int code, WPARAM removal, LPARAM message);
// Enter, Escape, and F6 while Alt is down: always left to the host.
BOOL IsReservedDialogKey(WPARAM key);

// For tests: the registrations counted, whether the hook is installed, and
// the unregistrations that had no registration.
int ModelessDialogRegistrations();
bool ModelessDialogHookInstalled();
int UnbalancedModelessUnregistrations();

}  // namespace survey
