/*
 * Checks how controls are registered under a pair of name and parent. The order of calls matters:
 * setGrpIndex comes first, then AddName creates the entries, and addCtrl attaches controls to an
 * entry that already exists. srchName then gives back the record with its controls, which are held
 * weakly, and their group indexes.
 */
#include "forms/model/VisibleCtrls.h"

#include <gtest/gtest.h>

#include "forms/model/Settings.h"
#include "platform/forms/form.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

TEST(FormsVisibleCtrls, NamesBeforeAGroupIndexAreRefused) {
    formstest::WindowScope scope;
    clssGlobals_ settings;  // no message boxes: the message is recorded
    Form form(u"frm", u"f", 3000, 2000);
    Control& box = form.Add(formstest::Desc(ControlKind::TextBox, u"txt"));
    clsVisibleCtrls reg(&settings);
    // With no group index set the name is refused, so the addCtrl and srchName that follow find
    // nothing to work with.
    reg.AddName(u"a", u"");
    EXPECT_TRUE(reg.colNames.empty());
    EXPECT_EQ(settings.gszMessagesNotShown, (std::vector<std::u16string>{kGroupIndexFirst}));
    EXPECT_FALSE(reg.addCtrl(u"a", u"", box));
    std::shared_ptr<clsVInfo> info;
    EXPECT_FALSE(reg.srchName(u"a", u"", info));
    EXPECT_EQ(info, nullptr);
}

TEST(FormsVisibleCtrls, TheLastOfEqualPairsTakesTheControls) {
    formstest::WindowScope scope;
    Form form(u"frm", u"f", 3000, 2000);
    Control& one = form.Add(formstest::Desc(ControlKind::TextBox, u"one"));
    Control& two = form.Add(formstest::Desc(ControlKind::ComboBox, u"two", 600));
    clsVisibleCtrls reg;
    reg.setGrpIndex(0);
    // AddName does not merge equal pairs: four calls give four entries, the first two alike.
    reg.AddName(u"a", u"");
    reg.AddName(u"a", u"");
    reg.AddName(u"A", u"");
    reg.AddName(u"a", u"p");
    ASSERT_EQ(reg.colNames.size(), 4u);
    reg.setGrpIndex(3);
    // False does not mean refused here: the control is attached all the same, as the list of two
    // below shows.
    EXPECT_FALSE(reg.addCtrl(u"a", u"", one));
    reg.setGrpIndex(5);
    reg.addCtrl(u"a", u"", two);
    reg.addCtrl(u"b", u"", two);  // never added: ignored
    const clsVInfo& first = *reg.colNames[0]->colNames[0]->cVInfo_;
    EXPECT_TRUE(first.colhWnd_.empty());
    std::shared_ptr<clsVInfo> info;
    ASSERT_TRUE(reg.srchName(u"a", u"", info));
    EXPECT_EQ(info, reg.colNames[1]->colNames[0]->cVInfo_);
    ASSERT_EQ(info->colhWnd_.size(), 2u);
    EXPECT_EQ(info->colhWnd_[0].lock().get(), &one);
    EXPECT_EQ(info->colhWnd_[1].lock().get(), &two);
    // Runs parallel to colhWnd_ and holds the index in force at each addCtrl: 3 for one, 5 for
    // two.
    EXPECT_EQ(info->colGrpIndx, (std::vector<std::int32_t>{3, 5}));
    // Letter case and parents tell names apart.
    ASSERT_TRUE(reg.srchName(u"A", u"", info));
    EXPECT_TRUE(info->colhWnd_.empty());
    ASSERT_TRUE(reg.srchName(u"a", u"p", info));
    EXPECT_TRUE(info->colhWnd_.empty());
}

}  // namespace
}  // namespace forms
