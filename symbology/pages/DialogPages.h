// The library's dialog pages by page class.
#pragma once

#include "symbology/module/PageClasses.h"
#include "symbology/pages/SymbolPageBase.h"

namespace symbology {

// The row's dialog page, constructed with the flag (false for the rows
// that take none); null for a row whose page is not built here.
CSymbolPageBase* MakeDialogPage(const PageClass& row, bool readOnly);

}  // namespace symbology
