// Update regions and painting. An update region is kept as a union of
// rectangles; BeginPaint answers their bounding box. Device contexts come
// from the drawing library through ui::SetWindowDcSource; without one,
// BeginPaint fills the PAINTSTRUCT with hdc 0 and GetDC answers null.
// DefWindowProc erases with the class brush and paints the frame and
// caption on WM_NCPAINT.
#pragma once

#pragma GCC visibility push(default)

#include <functional>

#include "platform/ui/messages.h"

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
BOOL ValidateRect(HWND hWnd, const RECT* lpRect);
BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
BOOL UpdateWindow(HWND hWnd);
BOOL RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags);
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
HDC GetDC(HWND hWnd);
HDC GetWindowDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);

namespace ui {

// Where window device contexts come from.
//   acquire(hwnd, origin, clip): a DC drawing on the top-level window's
//     bitmap (hwnd null: the screen), whose (0, 0) is `origin` in that
//     bitmap's pixels (the client area's top-left for BeginPaint and GetDC,
//     the window's for GetWindowDC), clipped to `clip` in the same bitmap
//     pixels; null when it cannot.
//   release(hwnd, hdc): ends a DC acquire made.
struct WindowDcSource {
    std::function<HDC(HWND hwnd, POINT origin, const RECT& clip)> acquire;
    std::function<void(HWND hwnd, HDC hdc)> release;
};
// Installs the source (empty members: none); the previous one. The
// layer starts with WindowBitmapSource().
WindowDcSource SetWindowDcSource(WindowDcSource source);
// DCs on each top-level window's own bitmap (made at the window's size on
// the first DC, remade when the size changes, freed with the window); the
// screen's DC measures and draws nowhere.
WindowDcSource WindowBitmapSource();


// The window's top-left in its top-level window's bitmap and the window's
// size there (the top-level window's own rectangle at (0, 0)).
bool WindowBitmapRect(HWND hwnd, RECT& rect);

}  // namespace ui

#pragma GCC visibility pop
