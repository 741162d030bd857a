#include "extractor/dda/DDASymbols.h"

namespace dda {

DDAMarkerSymbol* CreateMarkerSymbol() { return NewDDA<DDAMarkerSymbol>(); }
DDALineSymbol* CreateLineSymbol() { return NewDDA<DDALineSymbol>(); }
DDAFillSymbol* CreateFillSymbol() { return NewDDA<DDAFillSymbol>(); }

}  // namespace dda
