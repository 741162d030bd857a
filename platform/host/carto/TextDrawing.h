// Drawing a text symbol of the host object model on a device context.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/gdi/gdi.h"
#include "platform/com/unknown.h"
#include "platform/win32/types.h"

namespace hostcarto {

// Draws the text symbol's text at the anchor (device pixels) with its font,
// size, colour, alignments, offsets, case and shadow, over its background:
// a balloon callout's fill (rectangle, cut-corner rectangle or oval around the
// text and its margins), a line callout's border, a marker background's
// marker centred on the text (grown to fit when it scales to fit); a simple
// line callout draws nothing behind the text. Sizes in points become
// pixelsPerPoint pixels each. The text's bounds (background excluded) go to
// *bounds when given; an empty text draws nothing and leaves empty bounds.
// E_INVALIDARG for an object that is no text symbol, E_POINTER for a null
// device context.
HRESULT DrawTextSymbol(HDC dc, IUnknown* textSymbol, POINT anchor, double pixelsPerPoint, RECT* bounds = nullptr);

}  // namespace hostcarto

#pragma GCC visibility pop
