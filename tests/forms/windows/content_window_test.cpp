#include "forms/windows/ContentWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/engine/CommandButtons.h"
#include "forms/engine/Dom.h"
#include "forms/modules/Tags.h"
#include "forms/modules/TypedValues.h"
#include "forms/windows/Frame.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

using Log = std::vector<std::string>;

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// A dialog as the engine wires it: the frame's commands go to the content
// window, its close question to procEndPrompt, the window's close back to
// the frame. Every host-facing event goes to one log.
struct Dialog {
    clssGlobals_ settings;
    clsxmlMain frame;
    xmlWin content;
    Log log;
    std::int32_t scriptResult = 0;
    Control* date = nullptr;
    Control* note = nullptr;

    Dialog() {
        settings.colSP = std::make_shared<TextCollection>();
        settings.gclsCmdBtn = std::make_shared<clsCmdBar>();
        settings.colNodes_ = std::make_shared<InstanceCollection>();
        settings.xml = dom::NewDocument();
        EXPECT_TRUE(dom::LoadText(settings.xml,
                                  u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><d>20041231</d><n>old</n></r>"));
        auto entry = std::make_shared<xmlInstance>();
        for (const char16_t* name : {u"d", u"n"}) {
            auto node = std::make_shared<NodeInfo>();
            node->szName = name;
            std::vector<_com_ptr_t<IXMLDOMNode>> found;
            EXPECT_TRUE(dom::Select(settings.xml, u"//r/" + std::u16string(name), found));
            node->xmlNode_ = dom::FirstChildOf(found.at(0));
            node->szValue = dom::ValueOf(node->xmlNode_);
            node->szParents = u"/#document/r/" + std::u16string(name);
            entry->cNodes_.push_back(node);
        }
        entry->nChild = 2;
        settings.colNodes_->push_back(entry);

        frame.Init();
        frame.setSettings(&settings);
        content.setSettings(&settings);
        frame.events.DoCmdBtn = [this](std::int16_t& i) { content.cmd_btn_Click(i); };
        frame.events.EndPrompt = [this](std::int32_t& r) {
            content.procEndPrompt(r);
            log.push_back("EndPrompt " + std::to_string(r));
        };
        frame.events.EndDialog = [this] { log.push_back("EndDialog"); };
        frame.events.SetCtrlFocus = [this](bool first) { content.SetCtrlFocus(first); };
        content.events.DialogClosed = [this] {
            log.push_back("DialogClosed");
            frame.frame().Close();
        };
        content.events.saveUpdates = [this] { log.push_back("saveUpdates"); };
        content.events.Apply = [this] { log.push_back("Apply"); };
        content.events.doScriptEvent = [this](std::u16string& proc, std::u16string&, std::u16string&,
                                              std::int32_t&, std::int32_t& result) {
            log.push_back("doScriptEvent " + Narrow(proc));
            result = scriptResult;
        };
        // Dates are stored as yyyymmdd; anything else is refused.
        content.check = [this](Control& c, const std::u16string& value, bool quiet) {
            if (TagTypeCode(c.Tag()) != kTypeDate || IsStoredDate(value)) return true;
            if (!quiet) log.push_back("EntryError " + Narrow(value));
            return false;
        };
        for (const auto& [caption, command] :
             {std::pair{u"&OK", u"OK"}, {u"&Cancel", u"CANCEL"}, {u"[A]pply", u"APPLY"}, {u"&Save", u"SAVE"}})
            EXPECT_TRUE(AddCommandButton(frame, settings, false, u"", caption, command));
        ValueTag d;
        d.name = u"d";
        d.type = kTypeDate;
        d.path = u"/#document/r/d";
        date = &content.AddControl(u"ctrl_txt", 1, MakeValueTag(d));
        ValueTag n;
        n.name = u"n";
        n.path = u"/#document/r/n";
        note = &content.AddControl(u"ctrl_txt", 2, MakeValueTag(n));
        settings.g_IsIntrnChange = true;
        date->SetText(u"31/12/2004");
        note->SetText(u"old");
        settings.g_IsIntrnChange = false;
    }
    ~Dialog() {
        if (content.Window().Loaded()) content.extrnUnload();
        if (frame.form().Loaded()) {
            settings.g_bIsDirty = false;
            frame.frame().Close();
        }
    }
    void Command(const char16_t* keyword) {
        std::shared_ptr<clsCmdInfo> cmd;
        ASSERT_TRUE(settings.gclsCmdBtn->GetCmdAtKey(keyword, cmd));
        content.cmd_btn_Click(cmd->nIndex);
    }
    void AltKey(char letter) {
        std::int16_t key = letter, shift = 4;
        frame.KeyDown(key, shift);
    }
    Log Take() { return std::exchange(log, {}); }
    const std::u16string& Out() const { return settings.gszXMLOut; }
};

constexpr char16_t kNewNote[] =
    u"<?xml version='1.0' encoding='UTF-8'?><r><d>20041231</d><n>new</n></r>";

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
    EXPECT_EQ(d.Out(), u"<?xml version='1.0' encoding='UTF-8'?><r><d>20041231</d><n>newer</n></r>");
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
    EXPECT_EQ(d.Out(), u"<?xml version='1.0' encoding='UTF-8'?><r><d>20050201</d><n>old</n></r>");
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

TEST(FormsContentWindow, FocusRunsToTheEnds) {
    formstest::WindowScope scope;
    Dialog d;
    d.content.Window().Show();
    EXPECT_TRUE(d.content.SetCtrlFocus(false));
    EXPECT_EQ(d.content.Window().ActiveControl(), d.note);
    EXPECT_TRUE(d.content.SetCtrlFocus(true));
    EXPECT_EQ(d.content.Window().ActiveControl(), d.date);
    d.date->SetVisible(false);
    d.note->SetEnabled(false);
    EXPECT_FALSE(d.content.SetCtrlFocus(true));
}

}  // namespace
}  // namespace forms
