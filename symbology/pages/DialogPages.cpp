#include "symbology/pages/DialogPages.h"

#include "symbology/pages/FillPages.h"

namespace symbology {

CSymbolPageBase* MakeDialogPage(const PageClass& row, bool) {
    switch (row.dialog) {
        case 2044:
            return new CFillPropertiesPage;
        case 2049:
            return new CLineFillPage;
        case 2052:
            return new CMarkerFillPage;
        case 2060:
            return new CSimpleFillPage;
        default:
            return nullptr;
    }
}

}  // namespace symbology
