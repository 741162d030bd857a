#include "symbology/pages/DialogPages.h"

namespace symbology {

CSymbolPageBase* MakeDialogPage(const PageClass&, bool) { return nullptr; }

}  // namespace symbology
