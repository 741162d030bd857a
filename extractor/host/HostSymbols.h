// The symbol of a DDA feature made from a host symbol.
#pragma once

#include "extractor/dda/DDASymbols.h"
#include "platform/host/carto/SymbolObjects.h"

namespace dda {

// A DDA symbol (one reference) of a host marker, line or fill symbol, null
// for a null symbol, one of another kind, or one whose read fails:
//
//   multi-layer marker, line, fill   its layer 0, converted by this call
//   marker   kind 0, colour, size, and the style of a simple marker
//   line     kind 1, colour, width from points (unit 2) to millimetres
//            (unit 7), and the style of a simple line modulo 7
//   fill     kind 2, back colour 0xFFFFFF, colour, the outline when it
//            converts to a line symbol, and the style of a simple fill
//
// The host symbol is held with a reference of its own for the call. A
// symbol without colour object, and a unit converter that cannot be made,
// raise _com_error. Layers nested deeper than kMaxSymbolNesting give null.
IDDASymbol* CreateSymbolFromHostSymbol(IHostSymbol* symbol);

inline constexpr int kMaxSymbolNesting = 32;

}  // namespace dda
