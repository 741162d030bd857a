/*
 * Table checks for two text helpers: one reads a number from the front of a text, the other cuts a
 * text at each occurrence of a separator.
 */
#include <gtest/gtest.h>

#include "forms/modules/Common.h"

namespace forms {
namespace {

TEST(FormsCommonText, LeadingNumbers) {
    const struct {
        const char16_t* text;
        bool found;
        double value;
    } cases[] = {{u"12ab", true, 12},  {u"  -25", true, -25}, {u"+2.5x", true, 2.5}, {u".5", true, 0.5},
                 {u"True", false, 0},  {u"", false, 0},       {u"-", false, 0},      {u"3,5", true, 3},
                 {u"1e3", true, 1000}, {u"2E-1x", true, 0.2}, {u"4e", true, 4},    {u"- 4", false, 0}};
    for (const auto& c : cases) {
        // No row expects -1, so the second check shows that a failed read stores 0 instead of
        // leaving v alone.
        double v = -1;
        EXPECT_EQ(LeadingNumber(c.text, v), c.found);
        EXPECT_EQ(v, c.value);
    }
}

TEST(FormsCommonText, SplitAllKeepsEmptyPieces) {
    using V = std::vector<std::u16string>;
    EXPECT_EQ(SplitAll(u"", u":"), V{u""});
    EXPECT_EQ(SplitAll(u"VBScript:Go:CMDBTN", u":"), (V{u"VBScript", u"Go", u"CMDBTN"}));
    EXPECT_EQ(SplitAll(u"a\r\n\r\nb\r\n", u"\r\n"), (V{u"a", u"", u"b", u""}));
    // The separator matches only as a whole, so a lone \r does not split.
    EXPECT_EQ(SplitAll(u"a\rb", u"\r\n"), V{u"a\rb"});
}

}  // namespace
}  // namespace forms
