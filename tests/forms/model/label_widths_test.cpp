/*
 * Checks the column widths worked out from label texts: for a container path and a left position,
 * the width is that of the widest line added there. Texts are measured when they are added, so the
 * DC has to be set first. ContentDC supplies a font with cells 8 pixels wide, which makes an
 * expected width the characters of the longest line times 8.
 */
#include "forms/model/LabelWidths.h"

#include <gtest/gtest.h>

#include "platform/forms/form.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/paint.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

// The content window's DC with a font of 8 x 16 cells: widths follow it,
// never the screen's font.
class ContentDC {
public:
    ContentDC() : form_(u"xmlWin", u"CHS", 6000, 4000) {
        dc_ = GetDC(form_.Window());
        font_ = CreateFontW(-16, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"MS Shell Dlg");
        old_ = SelectObject(dc_, font_);
    }
    ~ContentDC() {
        // The font must be out of the DC before it is deleted, and the DC goes back while the
        // window still exists: form_ is destroyed after this body has run.
        SelectObject(dc_, old_);
        ReleaseDC(form_.Window(), dc_);
        DeleteObject(font_);
    }
    HDC dc() const { return dc_; }

private:
    Form form_;
    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

TEST(FormsLabelWidths, ColumnsPerContainerAndLeftPosition) {
    formstest::WindowScope scope;
    ContentDC content;
    ASSERT_NE(content.dc(), nullptr);
    clsxfdfrmt widths;
    widths.setHDC(content.dc());
    widths.addNodePath(u"/#document/r", 120, u"Name");
    widths.addNodePath(u"/#document/r", 120, u"Long name");
    widths.addNodePath(u"/#document/r", 120, u"Id");
    widths.addNodePath(u"/#document/r", 2000, u"Two\\nlines of text");
    widths.addNodePath(u"/#document/r/g", 120, u"Xy");
    widths.addNodePath(u"/#document/r/h", 120, u"a\\\\nb");  // an escaped mark is no line break
    // Containers are counted, not columns: r has two columns, at 120 and 2000, yet adds one to the
    // 3.
    EXPECT_EQ(widths.Entries(), 3);
    // Long name has 9 characters, so 72 pixels; the longer line of the broken label has 13, so
    // 104. The label with the escaped mark counts all 5 characters. A miss leaves the -7 in place.
    struct Case {
        const char16_t* path;
        std::int16_t left;
        bool found;
        std::int16_t width;
    } cases[] = {
        {u"/#document/r", 120, true, 9 * 8},   {u"/#document/r", 2000, true, 13 * 8},
        {u"/#document/r/g", 120, true, 2 * 8}, {u"/#document/r/h", 120, true, 5 * 8},
        {u"/#document/r", 121, false, -7},     {u"/#document/x", 120, false, -7},
    };
    for (const Case& c : cases) {
        std::int16_t width = -7;
        EXPECT_EQ(widths.getPadLen(c.path, c.left, width), c.found) << c.left;
        EXPECT_EQ(width, c.width) << c.left;
    }
}

TEST(FormsLabelWidths, EqualLinesTakeTheFirstAndNoDcMeasuresNothing) {
    formstest::WindowScope scope;
    clsxfdfrmtInfo info;
    // Without a DC the column is still entered, with width 0, so the lookup succeeds.
    info.addLocLeft(5, u"abc");
    std::int16_t width = -1;
    ASSERT_TRUE(info.getXPad(5, width));
    EXPECT_EQ(width, 0);
    ContentDC content;
    info.setDC(content.dc());
    // ab and cd both measure 2 x 8 = 16; the empty line after the last mark adds nothing.
    info.addLocLeft(5, u"ab\\ncd\\n");
    ASSERT_TRUE(info.getXPad(5, width));
    EXPECT_EQ(width, 16);
    info.addLocLeft(5, u"a");  // narrower: the column keeps its width
    ASSERT_TRUE(info.getXPad(5, width));
    EXPECT_EQ(width, 16);
    EXPECT_FALSE(info.getXPad(6, width));
}

}  // namespace
}  // namespace forms
