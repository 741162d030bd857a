// The page table against the published rows: dialog, priority (the four
// text background pages answer 0), whether the read-only flag reaches the
// dialog page, and the category.
#include <gtest/gtest.h>

#include <string>

#include "symbology/module/PageClasses.h"

namespace {

// Compares the page table with a literal copy of its 29 rows, position by position, so a moved row
// fails just as a changed value does. Each entry's fields are checked first, then FindPageClass
// must lead from its CLSID back to that same entry. Adding, removing or reordering a page means
// editing the rows here in step with the table.
TEST(SymbologyPageClasses, RowsInMapOrder) {
    const struct {
        const char16_t* name;
        UINT dialog;
        LONG priority;
        bool readOnly;
        bool textBackground;
    } rows[] = {
        {u"SimpleLinePropertyPage", 2062, 10, false, false},
        {u"SimpleFillPropertyPage", 2060, 10, false, false},
        {u"LineFillPropertyPage", 2049, 0, false, false},
        {u"MarkerFillPropertyPage", 2052, 0, false, false},
        {u"FillPropertiesPropertyPage", 2044, 75, false, false},
        {u"GradientFillPropertyPage", 2046, 0, false, false},
        {u"PictureFillPropertyPage", 2056, 0, false, false},
        {u"SimpleMarkerPropertyPage", 2063, 10, false, false},
        {u"CharacterMarkerPropertyPage", 2041, 0, false, false},
        {u"SimpleTextPropertyPage", 2064, 10, true, false},
        {u"PictureMarkerPropertyPage", 2058, 0, false, false},
        {u"ArrowMarkerPropertyPage", 2037, 0, false, false},
        {u"FormattedTextPropertyPage", 2045, 25, true, false},
        {u"AdvancedTextPropertyPage", 2036, 50, true, false},
        {u"CartographicLinePropertyPage", 2040, 0, false, false},
        {u"HashLinePropertyPage", 2047, 0, false, false},
        {u"MarkerLinePropertyPage", 2053, 0, false, false},
        {u"PictureLinePropertyPage", 2057, 0, false, false},
        {u"TemplatePropertyPage", 2075, 50, false, false},
        {u"LinePropertiesPropertyPage", 2050, 100, false, false},
        {u"SimpleLineDecorationElementPropertyPage", 2061, 10, false, false},
        {u"BalloonCalloutPropertyPage", 2038, 0, true, true},
        {u"LineCalloutPropertyPage", 2051, 0, true, true},
        {u"SimpleLineCalloutPropertyPage", 2065, 0, true, true},
        // Takes the read-only flag: a read-only editor must not let it write.
        {u"MarkerTextBackgroundPropertyPage", 2054, 0, true, true},
        {u"MaskPropertyPage", 2055, 100, true, false},
        {u"PieChartSymbolPropertyPage", 2059, 0, false, false},
        {u"BarChartSymbolPropertyPage", 2039, 0, false, false},
        {u"StackedChartSymbolPropertyPage", 2067, 0, false, false},
    };
    const auto pages = symbology::PageClasses();
    // Has to stop the test on a mismatch, because the loop below uses the table's index to read
    // rows.
    ASSERT_EQ(pages.size(), std::size(rows));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const symbology::PageClass& p = pages[i];
        const auto& r = rows[i];
        const std::u16string name = r.name;
        EXPECT_EQ(std::u16string(p.name), name) << i;
        EXPECT_EQ(p.dialog, r.dialog) << i;
        EXPECT_EQ(p.priority, r.priority) << i;
        EXPECT_EQ(p.readOnly, r.readOnly) << i;
        // Comparing two truth values checks both directions: a text background page must have this
        // category, and any other page must not. The walk check below uses the same flag, so
        // category and walk have to change together.
        EXPECT_EQ(p.category == symbology::CATID_TextBackgroundPropertyPages, r.textBackground) << i;
        EXPECT_EQ(p.walk == symbology::PageWalk::kArrayOnly, r.textBackground) << i;
        // Compares addresses, so a lookup that returned an equal copy, or another row with the
        // same CLSID, would fail.
        EXPECT_EQ(symbology::FindPageClass(p.clsid), &p) << i;
    }
    // A category's identifier is no page's CLSID, so the lookup has to answer null.
    EXPECT_EQ(symbology::FindPageClass(symbology::CATID_SymbolPropertyPages), nullptr);
}

}  // namespace
