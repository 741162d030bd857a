/*
 * Checks the named settings kept in an engine's globals, first as plain stored text and then for
 * two names with special handling. SetProperty trims and upper-cases the name before storing,
 * while GetProperty ignores case but does not trim. The SRS name keeps a list whose first entry
 * decides whether a write is accepted, and FOCUSCHILDCTRL also moves the focus when a content
 * window is passed.
 */
#include "forms/engine/SettingsInterface.h"

#include <gtest/gtest.h>

#include "tests/forms/FormsSession.h"
#include "tests/forms/scripting/ScriptDialog.h"

namespace forms {
namespace {

TEST(FormsSettingsInterface, NamesAndBlankValues) {
    clssGlobals_ g;
    EXPECT_FALSE(SetProperty(g, nullptr, u"Caption", u"   "));
    EXPECT_FALSE(SetProperty(g, nullptr, u"Caption", u""));
    EXPECT_EQ(GetProperty(g, u"Caption"), u"");
    // Only the name is trimmed; the value keeps its outer blanks.
    EXPECT_TRUE(SetProperty(g, nullptr, u"  caption ", u" My dialog "));
    EXPECT_EQ(GetProperty(g, u"CAPTION"), u" My dialog ");
    EXPECT_EQ(GetProperty(g, u"Caption"), u" My dialog ");
    EXPECT_EQ(GetProperty(g, u"  caption "), u"");  // looked up as given
    EXPECT_FALSE(SetProperty(g, nullptr, u"caption", u" \t "));
    EXPECT_EQ(GetProperty(g, u"caption"), u" My dialog ");  // cannot be blanked
    EXPECT_TRUE(SetProperty(g, nullptr, u"PromptOnCancel", u"yes"));
    EXPECT_TRUE(SetProperty(g, nullptr, u"PROMPTONCANCEL", u"no"));
    EXPECT_EQ(GetProperty(g, u"promptoncancel"), u"no");
    EXPECT_EQ(GetProperty(g, u"never stored"), u"");
    ASSERT_TRUE(g.colSP);
    // Two entries, for the caption and the prompt: rewriting in another case replaces, and reading
    // an unknown name adds nothing.
    EXPECT_EQ(g.colSP->Count(), 2u);
    EXPECT_NE(g.colSP->Find(u"CAPTION"), nullptr);
}

TEST(FormsSettingsInterface, RecentSpatialReferences) {
    clssGlobals_ g;
    const std::u16string a = u"PROJCS[\"Alpha\",GEOGCS[\"x\"]]", b = u"PROJCS[\"Beta\",GEOGCS[\"y\"]]";
    // Without a quoted label the text is refused and nothing is stored.
    EXPECT_FALSE(SetProperty(g, nullptr, u"SRS", u"no label here"));
    EXPECT_EQ(GetProperty(g, u"SRS"), u"");
    EXPECT_TRUE(SetProperty(g, nullptr, u"Beta{SRS}", b));
    // Beta is known through its own "Beta{SRS}" entry. As it comes first, the whole list is
    // refused, although Alpha is new.
    EXPECT_FALSE(SetProperty(g, nullptr, u"srs", b + u"\r\n" + a));  // known already
    EXPECT_EQ(GetProperty(g, u"SRS"), u"");
    EXPECT_TRUE(SetProperty(g, nullptr, u" srs ", a + u"\r\n" + b));
    EXPECT_EQ(GetProperty(g, u"SRS"), a + u"\r\n" + b);
    // A new first entry joins the list at its top; repeats are not kept.
    const std::u16string c = u"PROJCS[\"Gamma\"]";
    EXPECT_TRUE(SetProperty(g, nullptr, u"SRS", c + u"\r\n" + a));
    // Alpha was in both the old list and the new one but appears once, and Beta moves down behind
    // it.
    EXPECT_EQ(GetProperty(g, u"SRS"), c + u"\r\n" + a + u"\r\n" + b);
    // The entry goes straight into the collection with its label in capitals, and a list that
    // starts with Gamma is then refused.
    g.colSP->Set(u"GAMMA{srs}", c);
    EXPECT_FALSE(SetProperty(g, nullptr, u"SRS", c));
}

TEST(FormsSettingsInterface, FocusChildControl) {
    formstest::WindowScope scope;
    clssGlobals_ g;
    EXPECT_TRUE(SetProperty(g, nullptr, u"FocusChildCtrl", u"True"));  // no window: only stored
    EXPECT_EQ(GetProperty(g, u"FOCUSCHILDCTRL"), u"True");
    formstest::ScriptDialog d;
    d.content.Window().Show();
    // With a window, "yes" activates the note field and "no" the go button.
    EXPECT_TRUE(SetProperty(d.settings, &d.content, u"FOCUSCHILDCTRL", u"yes"));
    EXPECT_EQ(d.content.Window().ActiveControl(), d.note);
    EXPECT_TRUE(SetProperty(d.settings, &d.content, u"FOCUSCHILDCTRL", u"no"));
    EXPECT_EQ(d.content.Window().ActiveControl(), d.go);
    d.content.extrnUnload();
    EXPECT_FALSE(SetProperty(d.settings, &d.content, u"FOCUSCHILDCTRL", u"later"));
    // The refused write leaves the earlier value in place.
    EXPECT_EQ(GetProperty(d.settings, u"FOCUSCHILDCTRL"), u"no");
}

}  // namespace
}  // namespace forms
