// A window tree painted into one bitmap: the window, then its visible
// children bottom to top, each through BeginPaint's DC offset to its place
// and clipped to its rectangle.
#pragma once

#pragma GCC visibility push(default)

#include "platform/ui/messages.h"
#include "platform/win32/resource_objects.h"

namespace ui {

// A 32-bit bitmap of the top-level window's size with the window and its
// visible descendants painted (the caller deletes it); null for a bad
// window. Window DCs drawn meanwhile go to that bitmap.
HBITMAP Render(HWND hwnd);

}  // namespace ui

#pragma GCC visibility pop
