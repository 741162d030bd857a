#include "forms/model/CmdBar.h"

#include <gtest/gtest.h>

namespace forms {
namespace {

std::shared_ptr<clsCmdInfo> Cmd(const char16_t* caption, const char16_t* keyword) {
    auto c = std::make_shared<clsCmdInfo>();
    c->szCaption = caption;
    c->szCmd = keyword;
    return c;
}

TEST(FormsCmdBar, AcceleratorsOfTheStandardButtons) {
    clsCmdBar bar;
    EXPECT_EQ(bar.width(), 80);
    auto ok = Cmd(u"&OK", u"OK"), cancel = Cmd(u"&Cancel", u"CANCEL"), save = Cmd(u"Save && exit", u"SAVE");
    auto apply = Cmd(u"&Apply", u"APPLY"), exitCmd = Cmd(u"Save and e&xit", u"SAVE_AND_EXIT");
    auto late = Cmd(u"Later&", u"LATER"), script = Cmd(u"&run it", u"RUNIT"), keep = Cmd(u"&save", u"SAVE");
    for (const auto& c : {ok, cancel, save, apply, exitCmd, late, script}) EXPECT_TRUE(bar.AddCmd(c, c->szCmd));
    EXPECT_FALSE(bar.AddCmd(keep, u"save"));
    EXPECT_EQ(keep->nIndex, 7);  // set even though the key was taken
    EXPECT_EQ(bar.getCount(), 7);
    struct Case {
        const char16_t* key;
        bool found;
        std::int32_t code;
        const clsCmdInfo* cmd;
    } cases[] = {
        {u"O", true, kCmdOk, ok.get()},         {u"C", true, kCmdCancel, cancel.get()},
        {u"S", false, -1, script.get()},        // "&&" is no accelerator; the last examined stays
        {u"A", true, kCmdApply, apply.get()},   {u"X", true, kCmdSaveAndExit, exitCmd.get()},
        {u"R", true, kCmdScript, script.get()}, {u"o", false, -1, script.get()},  // callers pass upper case
        {u"", false, -1, script.get()},
    };
    for (const Case& c : cases) {
        std::int32_t code = 99;
        std::shared_ptr<clsCmdInfo> found;
        EXPECT_EQ(bar.GetCmdAtAccel(c.key, code, found), c.found) << std::string(c.key, c.key + 1);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(found.get(), c.cmd);
    }
    // A trailing "&" is never an accelerator.
    clsCmdBar alone;
    ASSERT_TRUE(alone.AddCmd(late, u"LATER"));
    std::int32_t code = 0;
    std::shared_ptr<clsCmdInfo> found;
    EXPECT_FALSE(alone.GetCmdAtAccel(u"&", code, found));
    EXPECT_EQ(code, -1);
}

TEST(FormsCmdBar, KeysIgnoreCaseAndPositionsCountFromZero) {
    clsCmdBar bar;
    std::shared_ptr<clsCmdInfo> found;
    EXPECT_FALSE(bar.GetCmdAtIndex(0, found));
    auto first = Cmd(u"&OK", u"OK"), second = Cmd(u"OK again", u"OK");
    EXPECT_EQ(first->nIndex, -1);
    EXPECT_TRUE(bar.AddCmd(first, u"ok"));
    EXPECT_FALSE(bar.AddCmd(second, u"OK"));
    EXPECT_EQ(bar.getCount(), 1);
    EXPECT_EQ(first->nIndex, 0);
    EXPECT_EQ(second->nIndex, 1);
    ASSERT_TRUE(bar.GetCmdAtKey(u"Ok", found));
    EXPECT_EQ(found, first);
    auto byId = Cmd(u"Run", u"");
    byId->cmdID = u"btnRun";
    byId->setCmdID(true);
    EXPECT_TRUE(bar.AddCmd(byId, byId->cmdID));
    EXPECT_TRUE(bar.GetCmdAtKey(u"BTNRUN", found));
    EXPECT_EQ(found, byId);
    EXPECT_TRUE(found->isCmdID());
    EXPECT_TRUE(bar.GetCmdAtIndex(1, found));
    EXPECT_EQ(found, byId);
    EXPECT_FALSE(bar.GetCmdAtIndex(2, found));
    EXPECT_FALSE(bar.GetCmdAtIndex(-1, found));
    EXPECT_FALSE(bar.GetCmdAtKey(u"cancel", found));
    bar.setWidth(96);
    EXPECT_EQ(bar.width(), 96);
}

}  // namespace
}  // namespace forms
