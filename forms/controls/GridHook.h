// The focus hook of a matrix grid's host window: while hooked, the window
// tells the content window's grid edit box its handle (as the box's text)
// whenever it loses the focus or gets a parent notification. One window is
// hooked at a time.
#pragma once

#include "platform/ui/messages.h"

namespace forms {

// The procedure the hook replaced, and the window told of the grid.
extern WNDPROC g_lpPrevWndProc;
extern HWND g_hWndGridNotify;

// bSet: lpPrevWndProc takes the window's procedure and lpNewWndProc
// replaces it; otherwise lpPrevWndProc is put back.
void HookWindow(bool bSet, HWND hWnd, WNDPROC& lpPrevWndProc, WNDPROC lpNewWndProc);
// The replacing procedure: passes every message on to g_lpPrevWndProc.
LRESULT HookWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

}  // namespace forms
