// The symbol objects of the symbol data model.
#pragma once

#pragma GCC visibility push(default)

#include "platform/host/carto/SymbolObjects.h"
#include "platform/host/carto/detail/Symbology.h"

namespace hostcarto {

// The symbol object of a symbol (one reference); null for null.
_com_ptr_t<IHostSymbol> NewSymbolObject(const Ref<Symbol>& symbol);

}  // namespace hostcarto

#pragma GCC visibility pop
