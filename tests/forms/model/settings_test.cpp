/*
 * Checks that new session records start out empty, and that TextCollection treats spellings of a
 * key that differ in case as one entry. The collection test repeats its whole sequence of adding,
 * finding, replacing and removing under each test locale, since the user's locale must not decide
 * which keys are equal.
 */
#include "forms/model/Settings.h"

#include <gtest/gtest.h>

#include "tests/forms/FormsLocales.h"

namespace forms {
namespace {

TEST(FormsSettings, NewRecordsAreEmpty) {
    clssGlobals_ g;
    EXPECT_FALSE(g.gbAllowUI || g.mb_Parent || g.g_bIsDirty || g.gxfdVisible || g.g_bisReadOnly);
    EXPECT_EQ(g.gnStatusCode, 0);
    EXPECT_EQ(g.nCtrlTxt + g.nCtrlmTxt + g.nCtrlLbl + g.nCtrlCb + g.nCtrlCbNS + g.nCtrllst + g.nCtrlChk + g.nCtrlBtn +
                  g.nCtrlMatgrid + g.nCtrlCmdBtn + g.nCtrlSldr + g.nCtrlLn + g.nCtrlFrm + g.nCtrlPic,
              0);
    EXPECT_FALSE(g.xml || g.xad_ || g.colSP || g.colJmpID);
    xmlInstance inst;
    EXPECT_EQ(inst.nChild + inst.nAttribs + inst.nFlags + inst.nEmptyNodeCnt, 0);
    AttribInfo a;
    EXPECT_FALSE(a.bHasParent || a.bGotCreated);
    NodeInfo n;
    EXPECT_TRUE(n.szName.empty() && !n.xmlNode_);
    EXPECT_EQ(kInstanceGroupEntry, 1);
    EXPECT_EQ(kInstanceKeyedEntry, 2);
}

// Keys compare without regard to case, the same in every locale: "i" and
// "I" are one key under tr-TR as well.
TEST(FormsSettings, TextCollectionKeys) {
    for (const auto& l : formstest::AllLocales()) {
        formstest::ScopedLocale scope(l.lcid);
        TextCollection c;
        EXPECT_TRUE(c.Add(u"ListViewSort", u"LVSORTASC"));
        // The refused Add leaves the stored text alone, as the lookup of listviewsort below shows.
        EXPECT_FALSE(c.Add(u"LISTVIEWSORT", u"other"));
        EXPECT_TRUE(c.Add(u"id", u"1"));
        ASSERT_NE(c.Find(u"ID"), nullptr) << l.name;
        EXPECT_EQ(*c.Find(u"ID"), u"1");
        // Turkish rules turn U+0130 into a plain i, so a comparison by locale would find id here
        // under tr-TR.
        EXPECT_EQ(c.Find(u"\u0130D"), nullptr) << l.name;  // dotted capital I is another letter
        ASSERT_NE(c.Find(u"listviewsort"), nullptr);
        EXPECT_EQ(*c.Find(u"listviewsort"), u"LVSORTASC");
        // Set reaches the entry through another spelling and replaces its text without adding a
        // second entry.
        c.Set(u"LISTVIEWSORT", u"LVSORTDES");
        EXPECT_EQ(*c.Find(u"ListViewSort"), u"LVSORTDES");
        EXPECT_EQ(c.Count(), 2u);
        EXPECT_TRUE(c.Remove(u"Id"));
        EXPECT_FALSE(c.Remove(u"Id"));
        EXPECT_EQ(c.Count(), 1u);
    }
}

}  // namespace
}  // namespace forms
