// A window tree painted into one bitmap.
#pragma once

#pragma GCC visibility push(default)

#include "platform/ui/messages.h"
#include "platform/win32/resource_objects.h"

namespace ui {

// Paints the window and its visible children into its top-level window's
// bitmap (paint.h's WindowBitmapSource), each child after its parent and
// below the siblings above it: the window's place filled with the face
// colour, then WM_NCPAINT's frame and caption, WM_ERASEBKGND and WM_PAINT
// with the whole client area invalid, each DC offset to the window and
// clipped to it and its ancestors' client areas. A new 32-bit bitmap of
// the window's pixels, its own size (the caller deletes it), or null for a
// bad window.
HBITMAP Render(HWND hwnd);

}  // namespace ui

#pragma GCC visibility pop
