/*
 * Runs AddCommandButton against a frame and a clssGlobals_ and checks what a call changes: the
 * frame's button array, the count in nCtrlCmdBtn, the command list and the window handles kept for
 * Cancel and Save. The calls build on each other, because the count left by one gives the index of
 * the next, so their order is part of the expected values. AcceleratorCaption is checked by itself
 * first and then through the captions given to the buttons.
 */
#include "forms/engine/CommandButtons.h"

#include <gtest/gtest.h>

#include "forms/windows/Frame.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

// Exactly one letter between the brackets becomes the accelerator; two letters, none, or an
// unclosed bracket leave the caption as it is. In "x]y[z]" the closing bracket that comes first is
// enough to keep [z] from being converted.
TEST(FormsCommandButtons, AcceleratorCaptions) {
    struct Case {
        const char16_t* caption;
        const char16_t* shown;
    } cases[] = {
        {u"[A]pply", u"&Apply"}, {u"Save [a]nd exit", u"Save &and exit"}, {u"[Ab]c", u"[Ab]c"},
        {u"x]y[z]", u"x]y[z]"},  {u"[]", u"[]"},                           {u"Plain", u"Plain"},
        {u"a[b", u"a[b"},
    };
    for (const Case& c : cases) EXPECT_EQ(AcceleratorCaption(c.caption), c.shown);
}

TEST(FormsCommandButtons, ButtonsJoinTheFrameAndTheList) {
    // Declared first, so it is destroyed last and outlives the frame created under it.
    formstest::WindowScope scope;
    clssGlobals_ settings;
    settings.gclsCmdBtn = std::make_shared<clsCmdBar>();
    clsxmlMain frame;
    frame.Init();
    Control& first = frame.CmdBtn(0);
    // Hidden and disabled by hand, so that the check after the first call proves that the call
    // itself shows and enables button 0.
    first.SetVisible(false);
    first.SetEnabled(false);
    ASSERT_TRUE(AddCommandButton(frame, settings, false, u"", u"OK", u"OK"));
    // The first button is the frame's own member 0.
    EXPECT_EQ(frame.form().Indexes(u"cmd_btn"), std::vector<std::int32_t>{0});
    EXPECT_TRUE(first.Visible() && first.Enabled());
    ASSERT_TRUE(AddCommandButton(frame, settings, false, u"", u"&Cancel", u"CANCEL"));
    ASSERT_TRUE(AddCommandButton(frame, settings, false, u"", u"[A]pply", u"APPLY"));
    ASSERT_TRUE(AddCommandButton(frame, settings, false, u"", u"Save", u"SAVE"));
    ASSERT_TRUE(AddCommandButton(frame, settings, false, u"btnRun", u"[R]un", u""));
    ASSERT_TRUE(AddCommandButton(frame, settings, false, u"", u"Again", u"ok"));  // the key is taken: unlisted
    // Six buttons but five list entries: "ok" equals the earlier key "OK" without regard to case,
    // so that button exists on the frame only.
    EXPECT_EQ(settings.nCtrlCmdBtn, 6);
    EXPECT_EQ(frame.form().Indexes(u"cmd_btn"), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(settings.gclsCmdBtn->getCount(), 5);
    EXPECT_EQ(settings.gWndCancelBtn, frame.CmdBtn(1).hWnd());
    EXPECT_EQ(settings.gWndSaveBtn, frame.CmdBtn(3).hWnd());
    struct Row {
        std::int16_t index;
        const char16_t* caption;
        bool enabled;
    } rows[] = {{0, u"OK", true},    {1, u"&Cancel", true}, {2, u"&Apply", true},
                {3, u"Save", false}, {4, u"&Run", true},    {5, u"Again", true}};
    for (const Row& r : rows) {
        Control& b = frame.CmdBtn(r.index);
        EXPECT_EQ(b.Caption(), r.caption) << r.index;
        EXPECT_EQ(b.Enabled(), r.enabled) << r.index;
        EXPECT_TRUE(b.Visible()) << r.index;
    }
    std::shared_ptr<clsCmdInfo> cmd;
    ASSERT_TRUE(settings.gclsCmdBtn->GetCmdAtKey(u"APPLY", cmd));
    EXPECT_EQ(cmd->szCaption, u"&Apply");
    EXPECT_EQ(cmd->nIndex, 2);
    // With an empty command the button's id serves as the key, and the lookup ignores case:
    // "btnrun" finds btnRun.
    ASSERT_TRUE(settings.gclsCmdBtn->GetCmdAtKey(u"btnrun", cmd));
    EXPECT_TRUE(cmd->isCmdID());
    EXPECT_EQ(cmd->cmdID, u"btnRun");
    EXPECT_EQ(cmd->szCmd, u"");
    std::int32_t code = 0;
    // The accelerator letter comes from the converted caption: "[R]un" is stored as "&Run" and so
    // answers to R.
    ASSERT_TRUE(settings.gclsCmdBtn->GetCmdAtAccel(u"R", code, cmd));
    EXPECT_EQ(code, kCmdScript);
    EXPECT_EQ(cmd->nIndex, 4);  // the list position is the button index
    // The later button "Again" with the key "ok" must not have replaced this entry.
    ASSERT_TRUE(settings.gclsCmdBtn->GetCmdAtKey(u"OK", cmd));
    EXPECT_EQ(cmd->szCaption, u"OK");
}

TEST(FormsCommandButtons, SaveStartsEnabledOnlyAfterAReloadWithUnsavedValues) {
    formstest::WindowScope scope;
    struct Case {
        bool dirty, reloading, enabled;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    // Settings and frame are new for each case, so the count starts over and the button under test
    // is index 0.
    for (const Case& c : cases) {
        clssGlobals_ settings;
        settings.g_bIsDirty = c.dirty;
        clsxmlMain frame;
        frame.Init();
        ASSERT_TRUE(AddCommandButton(frame, settings, c.reloading, u"", u"[S]ave", u"SAVE"));
        EXPECT_EQ(frame.CmdBtn(0).Enabled(), c.enabled) << c.dirty << c.reloading;
        EXPECT_EQ(settings.gWndSaveBtn, frame.CmdBtn(0).hWnd());
        // The comparison is exact: "save" is a script keyword.
        ASSERT_TRUE(AddCommandButton(frame, settings, c.reloading, u"", u"x", u"save"));
        EXPECT_TRUE(frame.CmdBtn(1).Enabled());
        EXPECT_EQ(settings.gWndSaveBtn, frame.CmdBtn(0).hWnd());
    }
}

TEST(FormsCommandButtons, AFrameThatTakesNoMoreButtonsGivesFalse) {
    formstest::WindowScope scope;
    clssGlobals_ settings;
    clsxmlMain frame;
    frame.Init();
    ASSERT_TRUE(AddCommandButton(frame, settings, false, u"", u"OK", u"OK"));
    frame.AddCmdBtn(1);  // loaded behind the engine's back
    // The count is 1 after OK, so this call wants index 1, which the line above has already
    // loaded.
    EXPECT_FALSE(AddCommandButton(frame, settings, false, u"", u"Cancel", u"CANCEL"));
    EXPECT_EQ(settings.nCtrlCmdBtn, 2);  // the count stays raised
    EXPECT_EQ(settings.gWndCancelBtn, 0);
}

}  // namespace
}  // namespace forms
