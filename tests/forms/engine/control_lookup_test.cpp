/*
 * Checks how a script key such as "@note" leads to a control of the test dialog, and how
 * WrapToolTipText breaks a long text into lines. The lookup goes through a ScriptSite and gives
 * null when the key, the control or the window is missing. The wrapping works in place on the text
 * and also returns the index of the last line.
 */
#include "forms/engine/ControlLookup.h"

#include <gtest/gtest.h>

#include "tests/forms/FormsSession.h"
#include "tests/forms/scripting/ScriptDialog.h"

namespace forms {
namespace {

TEST(FormsControlLookup, ControlsBehindKeys) {
    formstest::WindowScope scope;
    formstest::ScriptDialog d;
    const ScriptSite site = d.Site();
    EXPECT_EQ(GetControl(site, u"@note"), d.note);
    EXPECT_EQ(GetControl(site, u"@KIND"), d.kind);
    EXPECT_EQ(GetControl(site, u"@flag"), d.flag);
    EXPECT_EQ(GetControl(site, u"@go"), d.go);
    // The leading @ is required, and a name must follow it; the case of the name does not matter.
    EXPECT_EQ(GetControl(site, u"note"), nullptr);
    EXPECT_EQ(GetControl(site, u"@"), nullptr);
    EXPECT_EQ(GetControl(site, u"@many"), nullptr);  // no wrapper kind
    EXPECT_EQ(GetControl(site, u"@none"), nullptr);
    ScriptSite windowless = site;
    windowless.content = nullptr;
    EXPECT_EQ(GetControl(windowless, u"@note"), nullptr);
    // Comes last because it unloads the dialog's content, after which the same site finds nothing.
    d.content.extrnUnload();
    EXPECT_EQ(GetControl(site, u"@note"), nullptr);
}

// Words of nine letters, each followed by a blank; word k of letter 'a' + k.
std::u16string Words(int from, int count, bool lastBlank = true) {
    std::u16string s;
    for (int k = from; k < from + count; ++k) {
        s += std::u16string(9, static_cast<char16_t>(u'a' + k % 26));
        // A wrapped line loses the blank at its break, so the expected lines are built without the
        // last one.
        if (k + 1 < from + count || lastBlank) s += u' ';
    }
    return s;
}

TEST(FormsControlLookup, TooltipWrapping) {
    const struct {
        const char* name;
        std::u16string text, wrapped;
        std::int16_t lastLine;
    } cases[] = {
        // 200 characters, a blank every 10th: the word crossing position 77
        // (letters 71..79) stays on its line; the last line takes the rest.
        {"200 characters", Words(0, 20),
         Words(0, 8, false) + u"\\n" + Words(8, 8, false) + u"\\n" + Words(16, 4), 2},
        {"one word of 100", std::u16string(100, u'w'), std::u16string(100, u'w'), 0},
        {"78 characters", std::u16string(70, u'x') + u" abcdefg", std::u16string(70, u'x') + u" abcdefg", 0},
        {"a blank right after 77", std::u16string(77, u'y') + u" zz", std::u16string(77, u'y') + u"\\nzz", 1},
        {"leading and trailing blanks", u"   short   ", u"short   ", 0},
        {"blanks only", u"    ", u"", 0},
        {"empty", u"", u"", 0},
    };
    for (const auto& c : cases) {
        std::u16string text = c.text;
        std::int16_t last = -5;
        EXPECT_TRUE(WrapToolTipText(text, last)) << c.name;
        EXPECT_EQ(text, c.wrapped) << c.name;
        EXPECT_EQ(last, c.lastLine) << c.name;
    }
    std::u16string marked = u"first\\nsecond " + std::u16string(90, u'q');
    const std::u16string before = marked;
    std::int16_t last = 9;
    // A text that already holds a break mark is refused, although its last word alone exceeds 77
    // characters, and neither argument is changed.
    EXPECT_FALSE(WrapToolTipText(marked, last));
    EXPECT_EQ(marked, before);
    EXPECT_EQ(last, 9);
}

}  // namespace
}  // namespace forms
