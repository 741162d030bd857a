#include "forms/windows/ContentWindow.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/ui/controls/edit.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsSession.h"
#include "tests/forms/windows/FrameDialog.h"

namespace forms {
namespace {

using formstest::Dialog;
using formstest::Log;
using formstest::Narrow;

constexpr char16_t kNewNote[] =
    u"<?xml version='1.0' encoding='UTF-8'?><r><d>20041231</d><n>new</n><f>2.5</f><l>Z</l></r>";

TEST(FormsContentWindow, CancelAsksOnlyWhenThePromptIsOn) {
    formstest::WindowScope scope;
    {
        Dialog d;  // no change: closes at once
        d.Command(u"CANCEL");
        EXPECT_EQ(d.Take(), (Log{"doScriptEvent CANCEL_OnClick", "DialogClosed", "EndDialog"}));
        EXPECT_TRUE(d.settings.gszMessagesNotShown.empty());
    }
    {
        Dialog d;  // changed, PROMPTONCANCEL absent: no question, nothing saved
        d.note->SetText(u"new");
        EXPECT_TRUE(d.settings.g_bIsDirty);
        d.Command(u"CANCEL");
        EXPECT_EQ(d.Take(), (Log{"doScriptEvent CANCEL_OnClick", "DialogClosed", "EndDialog"}));
        EXPECT_TRUE(d.settings.gszMessagesNotShown.empty());
        EXPECT_EQ(d.Out(), u"");
    }
    struct Case {
        const char16_t* answer;
        Log log;
        const char16_t* out;
        bool open;
    } cases[] = {
        {u"Yes", {"doScriptEvent CANCEL_OnClick", "DialogClosed", "EndDialog"}, kNewNote, false},
        {u"No", {"doScriptEvent CANCEL_OnClick", "DialogClosed", "EndDialog"}, u"", false},
        {u"Cancel", {"doScriptEvent CANCEL_OnClick"}, u"", true},
    };
    for (const Case& c : cases) {
        Dialog d;
        d.settings.gbAllowUI = true;
        d.settings.colSP->Set(u"PROMPTONCANCEL", u" yes ");
        d.note->SetText(u"new");
        scope.session().Respond(u"Ptq", c.answer);
        d.Command(u"CANCEL");
        EXPECT_EQ(d.Take(), c.log) << Narrow(c.answer);
        EXPECT_EQ(d.Out(), c.out) << Narrow(c.answer);
        EXPECT_EQ(d.frame.form().Loaded(), c.open);
        EXPECT_EQ(d.content.Update(), c.out[0] != 0);
    }
}

TEST(FormsContentWindow, SaveApplyAndOk) {
    formstest::WindowScope scope;
    Dialog d;
    HWND save = HwndOf(d.settings.gWndSaveBtn);
    EXPECT_FALSE(IsWindowEnabled(save));
    d.note->SetText(u"new");
    EXPECT_TRUE(IsWindowEnabled(save));
    d.AltKey('S');
    EXPECT_EQ(d.Take(), (Log{"doScriptEvent SAVE_OnClick", "saveUpdates"}));
    EXPECT_EQ(d.Out(), kNewNote);
    EXPECT_FALSE(IsWindowEnabled(save));  // greyed until the next change
    EXPECT_FALSE(d.settings.g_bIsDirty);
    EXPECT_TRUE(d.frame.form().Loaded());
    d.note->SetText(u"newer");
    EXPECT_TRUE(IsWindowEnabled(save));
    d.AltKey('A');
    EXPECT_EQ(d.Take(), (Log{"doScriptEvent APPLY_OnClick", "Apply"}));
    EXPECT_EQ(d.Out(), u"<?xml version='1.0' encoding='UTF-8'?><r><d>20041231</d><n>newer</n><f>2.5</f><l>Z</l></r>");
    // A script answering 1 keeps the dialog open; 0 lets OK close it.
    d.scriptResult = 1;
    d.AltKey('O');
    EXPECT_EQ(d.Take(), (Log{"doScriptEvent OK_OnClick"}));
    EXPECT_TRUE(d.frame.form().Loaded());
    d.scriptResult = 0;
    d.AltKey('O');
    EXPECT_EQ(d.Take(), (Log{"doScriptEvent OK_OnClick", "DialogClosed", "EndDialog"}));
    EXPECT_FALSE(d.frame.form().Loaded());
    EXPECT_FALSE(d.content.Window().Loaded());
}

TEST(FormsContentWindow, CommitRunsTheFocusedControlsLeaveCheck) {
    formstest::WindowScope scope;
    Dialog d;
    d.content.Window().Show();
    d.date->SetFocus();
    scope.session().RunUntilIdle();
    ASSERT_EQ(d.content.Window().ActiveControl(), d.date);
    d.date->SetText(u"31/02/2005");  // no such day: the store keeps it out
    const NodeInfo& stored = *d.settings.colNodes_->front()->cNodes_[0];
    EXPECT_EQ(stored.szValue, u"20041231");
    // Alt+O commits without a LostFocus: the leave check runs first and
    // keeps the dialog open.
    d.AltKey('O');
    EXPECT_EQ(d.Take(), (Log{"doScriptEvent OK_OnClick", "EntryError 31/02/2005"}));
    EXPECT_TRUE(d.frame.form().Loaded());
    EXPECT_EQ(d.Out(), u"");
    // A valid date typed and committed the same way is stored and written.
    d.date->SetText(u"01/02/2005");
    EXPECT_EQ(stored.szValue, u"20050201");
    d.AltKey('O');
    EXPECT_EQ(d.Take(), (Log{"doScriptEvent OK_OnClick", "DialogClosed", "EndDialog"}));
    EXPECT_EQ(d.Out(), u"<?xml version='1.0' encoding='UTF-8'?><r><d>20050201</d><n>old</n><f>2.5</f><l>Z</l></r>");
}

TEST(FormsContentWindow, CloseByTheFrameAsksThroughTheContentWindow) {
    formstest::WindowScope scope;
    Dialog d;
    d.settings.colSP->Set(u"PROMPTONCANCEL", u"1");
    d.note->SetText(u"new");
    // Without message boxes the question is recorded and its default
    // button, Yes, answers.
    SendMessageW(d.frame.form().Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(d.Take(), (Log{"EndPrompt 6", "EndDialog"}));
    EXPECT_EQ(d.settings.gszMessagesNotShown, std::vector<std::u16string>{kSaveQuestion});
    EXPECT_EQ(d.Out(), kNewNote);
}

TEST(FormsContentWindow, FocusMovesMarkNothingChanged) {
    formstest::WindowScope scope;
    Dialog d;
    HWND save = HwndOf(d.settings.gWndSaveBtn);
    EXPECT_FALSE(IsWindowEnabled(save));
    d.content.Window().Show();
    EXPECT_FALSE(IsWindowEnabled(save));
    d.frame.show(0);
    EXPECT_FALSE(IsWindowEnabled(save));
    scope.session().RunUntilIdle();
    d.note->SetFocus();
    d.date->SetFocus();
    EXPECT_FALSE(IsWindowEnabled(save));
    EXPECT_FALSE(d.settings.g_bIsDirty);
}

TEST(FormsContentWindow, OnlyTheFrameClosesTheWindow) {
    formstest::WindowScope scope;
    Dialog d;
    d.content.Window().Show();
    SendMessageW(d.content.Window().Window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(d.content.Window().Loaded());
    d.Command(u"CANCEL");
    EXPECT_EQ(d.Take(), (Log{"doScriptEvent CANCEL_OnClick", "DialogClosed", "EndDialog"}));
    EXPECT_FALSE(d.content.Window().Loaded());
    // Commands after the close change nothing.
    d.Command(u"OK");
    EXPECT_EQ(d.Take(), Log{});
}

TEST(FormsContentWindow, FocusRunsToTheEnds) {
    formstest::WindowScope scope;
    Dialog d;
    d.content.Window().Show();
    EXPECT_TRUE(d.content.SetCtrlFocus(false));
    EXPECT_EQ(d.content.Window().ActiveControl(), d.list);
    EXPECT_TRUE(d.content.SetCtrlFocus(true));
    EXPECT_EQ(d.content.Window().ActiveControl(), d.date);
    d.date->SetVisible(false);
    d.list->SetEnabled(false);
    EXPECT_TRUE(d.content.SetCtrlFocus(false));
    EXPECT_EQ(d.content.Window().ActiveControl(), d.number);
    for (Control* c : {d.note, d.number}) c->SetEnabled(false);
    EXPECT_FALSE(d.content.SetCtrlFocus(true));
}

// Tab off the last usable control and Shift+Tab off the first ask the
// engine to move the focus out (true forward, false backward); Tab inside,
// Ctrl+Tab, and a memo box that keeps Tab for itself raise nothing.
TEST(FormsContentWindow, TabOffAnEndAsksForTheFocusToLeave) {
    formstest::WindowScope scope;
    ui::test::Session& s = scope.session();
    Dialog d;
    Log asked;
    d.content.events.SetCtrlFocus = [&asked](bool first) { asked.push_back(first ? "True" : "False"); };
    d.content.Window().Show();
    s.RunUntilIdle();
    const auto press = [&](Control& from, unsigned mods) {
        from.SetFocus();
        ui::InputKeyStroke(VK_TAB, mods);
        s.RunUntilIdle();
        return std::exchange(asked, {});
    };
    EXPECT_EQ(press(*d.list, 0), Log{"True"});
    EXPECT_EQ(press(*d.date, ui::kShift), Log{"False"});
    EXPECT_EQ(press(*d.date, 0), Log{});
    EXPECT_EQ(press(*d.list, ui::kCtrl), Log{});
    d.list->SetEnabled(false);
    EXPECT_EQ(press(*d.number, 0), Log{"True"}) << "the last usable one";
    // A multi-line box keeps every key, Tab included.
    Control& memo = d.content.AddControl(u"ctrl_mtxt", 1, u"");
    SetWindowLongW(memo.Window(), GWL_STYLE, GetWindowLongW(memo.Window(), GWL_STYLE) | ES_MULTILINE);
    memo.SetTabIndex(100);
    EXPECT_EQ(press(memo, 0), Log{});
}

}  // namespace
}  // namespace forms
