// The symbol-drawing library's random symbols.
#pragma once

#include "platform/host/carto/interfaces.h"

namespace vistrel {

// A symbol for shapes of a host geometry type (1 point and 2 multipoint:
// a simple marker; 3: a simple line; 4: a simple fill), in colour when one
// is given, else in a colour of its own. E_INVALIDARG (no symbol) for any
// other type, E_POINTER for a null out.
HRESULT CreateRandomSymbol(long geometryType, hostcarto::Ref<hostcarto::ISymbol>* symbol,
                           const hostcarto::Color* colour);

}  // namespace vistrel
