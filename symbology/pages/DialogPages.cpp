/*
 * Turns a page class row into a new dialog page, choosing the C++ class by the row's dialog
 * template number.
 */
#include "symbology/pages/DialogPages.h"

#include "symbology/pages/BackgroundPages.h"
#include "symbology/pages/ChartPages.h"
#include "symbology/pages/FillPages.h"
#include "symbology/pages/LinePages.h"
#include "symbology/pages/MarkerPages.h"
#include "symbology/pages/PicturePages.h"
#include "symbology/pages/TemplatePage.h"
#include "symbology/pages/TextPages.h"

namespace symbology {

// The page is allocated with new and not kept here, so its lifetime is the caller's concern.
// readOnly reaches only the text, callout, marker background and mask pages; the other
// constructors take no flag, so it has no effect on them.
CSymbolPageBase* MakeDialogPage(const PageClass& row, bool readOnly) {
    // Each number has to agree with the template the class passes to its base: 2039 makes the bar
    // chart page, whose constructor also names 2039. A mismatch would pair a class with a dialog
    // that lacks its controls.
    switch (row.dialog) {
        case 2036:
            return new CAdvancedTextPage(readOnly);
        case 2037:
            return new CArrowMarkerPage;
        case 2038:
            return new CBalloonCalloutPage(readOnly);
        case 2039:
            return new CBarChartPage;
        case 2040:
            return new CCartographicLinePage;
        case 2041:
            return new CCharacterMarkerPage;
        case 2044:
            return new CFillPropertiesPage;
        case 2045:
            return new CFormattedTextPage(readOnly);
        case 2046:
            return new CGradientFillPage;
        case 2047:
            return new CHashLinePage;
        case 2049:
            return new CLineFillPage;
        case 2050:
            return new CLinePropertiesPage;
        case 2051:
            return new CLineCalloutPage(readOnly);
        case 2052:
            return new CMarkerFillPage;
        case 2053:
            return new CMarkerLinePage;
        case 2054:
            return new CMarkerTextBackgroundPage(readOnly);
        case 2055:
            return new CMaskPage(readOnly);
        case 2056:
            return new CPictureFillPage;
        case 2057:
            return new CPictureLinePage;
        case 2058:
            return new CPictureMarkerPage;
        case 2059:
            return new CPieChartPage;
        case 2060:
            return new CSimpleFillPage;
        case 2061:
            return new CSimpleLineDecorationElementPage;
        case 2062:
            return new CSimpleLinePage;
        case 2063:
            return new CSimpleMarkerPage;
        case 2064:
            return new CSimpleTextPage(readOnly);
        case 2065:
            return new CSimpleLineCalloutPage(readOnly);
        case 2067:
            return new CStackedChartPage;
        case 2075:
            return new CTemplatePage;
        default:
            // Numbers without a case, such as 2042 or 2066, end here, so callers have to test the
            // result before using it.
            return nullptr;
    }
}

}  // namespace symbology
