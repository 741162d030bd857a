#include "forms/engine/ScriptEvents.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "forms/engine/HostNotifications.h"
#include "forms/engine/XFDefScripts.h"
#include "tests/forms/FormsSession.h"
#include "tests/forms/scripting/ScriptDialog.h"

namespace forms {
namespace {

using formstest::DefinitionWith;
using formstest::Log;
using formstest::Narrow;
using formstest::ScriptDialog;
using formstest::ScriptFile;

TEST(FormsScriptEvents, ProcedureNames) {
    EXPECT_EQ(ScriptEventProcedure(u"flag", Event::Click), u"flag_OnClick");
    EXPECT_EQ(ScriptEventProcedure(u"flag", Event::Change), u"flag_OnChange");
    EXPECT_EQ(ScriptEventProcedure(u"flag", Event::GotFocus), u"flag_OnGotFocus");
    EXPECT_EQ(ScriptEventProcedure(u"flag", Event::LostFocus), u"flag_OnLostFocus");
    EXPECT_EQ(ScriptEventProcedure(u"flag", Event::KeyDown), u"");
    EXPECT_EQ(ScriptEventProcedure(u"", Event::Click), u"");
}

// The content window's controls raise their events through the host; the
// host program hears of those the scripts let through.
TEST(FormsScriptEvents, VetoKeepsTheEventFromTheHost) {
    formstest::WindowScope scope;
    ScriptDialog d;
    ScriptHost host = d.Host(DefinitionWith({{u"VBScript", ScriptFile("check_veto.vbs")}}));
    d.content.Window().Show();
    Log notified;
    d.content.Window().SetEventSink([&](EventArgs& args) {
        if (RaiseControlEvent(host, args) && args.control)
            notified.push_back("Notify " + std::string(EventName(args.event)) + " " + Narrow(args.control->Name()));
    });
    const std::u16string title = u"Script error: XFDef";
    d.note->SetText(u"veto");
    EXPECT_EQ(notified, (Log{"Notify Change ctrl_txt"}));  // "0 but text" is 0
    notified.clear();
    scope.session().Click(d.flag->Window());
    EXPECT_EQ(SendMessageW(d.flag->Window(), BM_GETCHECK, 0, 0), 1);
    EXPECT_EQ(notified, (Log{"Notify LostFocus ctrl_txt", "Notify GotFocus ctrl_chk"})) << "the click vetoed";
    d.note->SetText(u"go");
    notified.clear();
    scope.session().Click(d.flag->Window());
    EXPECT_EQ(notified, (Log{"Notify Click ctrl_chk"}));
    EXPECT_EQ(d.settings.gnStatusCode, 0);
    // A failing procedure vetoes nothing and reports the error.
    notified.clear();
    d.note->SetFocus();
    scope.session().RunUntilIdle();
    EXPECT_EQ(d.settings.gnStatusCode, 413);
    EXPECT_EQ(d.settings.gszStatusString.rfind(u"Script error: ", 0), 0u);
    EXPECT_EQ(notified, (Log{"Notify LostFocus ctrl_chk", "Notify GotFocus ctrl_txt"}));
    d.content.Window().SetEventSink(nullptr);
}

TEST(FormsScriptEvents, NamesIgnoreCaseAndUndeclaredPassThrough) {
    formstest::WindowScope scope;
    ScriptDialog d;
    ScriptHost host = d.Host(DefinitionWith({{u"VBScript", u"Function Flag_OnClick()\nFlag_OnClick = 1\nEnd Function"}}));
    EXPECT_FALSE(RaiseScriptEvent(host, u"FLAG_onclick"));
    EXPECT_TRUE(RaiseScriptEvent(host, u"flag_OnChange"));
    ScriptHost none = d.Host(DefinitionWith({}));
    EXPECT_TRUE(RaiseScriptEvent(none, u"flag_OnClick"));
    // Declared only in an element without a language: not run.
    ScriptHost bare = d.Host(DefinitionWith({{u"", u"Function Flag_OnClick()\nFlag_OnClick = 1\nEnd Function"}}));
    EXPECT_TRUE(RaiseScriptEvent(bare, u"flag_OnClick"));
    // Declared in the second element: found and run.
    ScriptHost second = d.Host(DefinitionWith(
        {{u"VBScript", u"Sub Other()\nEnd Sub"}, {u"VBScript", u"Function Flag_OnClick()\nFlag_OnClick = 2\nEnd Function"}}));
    EXPECT_FALSE(RaiseScriptEvent(second, u"flag_OnClick"));
    EXPECT_EQ(d.settings.gnStatusCode, 0);
}

// The dialog's note and its list "kind" (a third line Bridge, stored as
// B12) registered under their ids.
void RegisterNoteAndKind(formstest::Dialog& d) {
    d.list->AddItem(u"Bridge");
    SetItemValueId(*d.list, 2, d.content.Items().Add(u"B12"));
    for (const auto& [id, control, code] : {std::tuple{u"note", d.note, kIdTextBox}, {u"kind", d.list, kIdComboBox}})
        EXPECT_TRUE(RegisterControl(d.settings, id, u"/#document/r", *control, code, 0));
}

// The window's events bound to an entry and a hook of the test, unbound
// before either goes.
struct BoundEvents {
    xmlWin& content;
    BoundEvents(xmlWin& window, const ScriptEntry* entry, const NotifyHook* notify) : content(window) {
        BindContentEvents(content, entry, notify);
    }
    ~BoundEvents() { BindContentEvents(content, nullptr, nullptr); }
};

// After dialog.vbs's start-up: Bridge picked, the dialog changed, the
// note locked; then OK's script lets OK close the dialog.
void ExpectPickedThenOkCloses(formstest::Dialog& d) {
    EXPECT_EQ(d.list->ListIndex(), 2);
    EXPECT_TRUE(d.settings.g_bIsDirty);
    EXPECT_NE(GetWindowLongW(d.note->Window(), GWL_STYLE) & ES_READONLY, 0);
    d.Command(u"OK");
    EXPECT_EQ(d.Take(), (Log{"doScriptEvent OK_OnClick 100 0", "DialogClosed", "EndDialog"}));
    EXPECT_FALSE(d.frame.form().Loaded());
    EXPECT_EQ(d.settings.gnStatusCode, 0);
}

// A generated dialog with its frame: the start-up script picks an entry and
// greys a box, OK's script keeps the dialog open until the entry is picked.
TEST(FormsScriptEvents, DialogScenario) {
    formstest::WindowScope scope;
    formstest::Dialog d;
    RegisterNoteAndKind(d);
    ScriptHost host;
    host.site.settings = &d.settings;
    host.site.content = &d.content;
    host.site.updateWithEvent = [&](const clsIDInfo& info) {
        d.log.push_back("UpdateWithEvent " + Narrow(info.szID));
        MarkDirty(d.settings);
    };
    host.definition = DefinitionWith({{u"VBScript", ScriptFile("dialog.vbs")}});
    d.content.events.doScriptEvent = [&](std::u16string& proc, std::u16string& value, std::u16string& args,
                                         std::int32_t& status, std::int32_t& result) {
        host.doScriptEvent(proc, value, args, status, result);
        d.log.push_back("doScriptEvent " + Narrow(proc) + " " + std::to_string(status) + " " + std::to_string(result));
    };
    d.Command(u"OK");  // nothing picked yet: the script keeps the dialog
    EXPECT_EQ(d.Take(), (Log{"doScriptEvent OK_OnClick 100 1"}));
    EXPECT_TRUE(d.frame.form().Loaded());

    RunStartupScript(host, false);
    EXPECT_EQ(d.Take(), (Log{"UpdateWithEvent kind"}));
    ExpectPickedThenOkCloses(d);
}

// The content window of a dialog with its frame raises its registered
// controls' events itself: each through the scripts, then to the host
// unless the script returned non-zero; a failed script vetoes nothing.
TEST(FormsScriptEvents, ContentWindowRaisesControlEvents) {
    formstest::WindowScope scope;
    formstest::Dialog d;
    d.settings.gclsID = std::make_shared<clsID>();
    ValueTag t;
    t.name = u"flag";
    t.path = u"/#document/r/flag";
    Control* flag = &d.content.AddControl(u"ctrl_chk", 1, MakeValueTag(t));
    flag->SetTop(2000);
    ValueTag c;
    c.name = u"count";
    c.path = u"/#document/r/count";
    Control* count = &d.content.AddControl(u"ctrl_txt", 4, MakeValueTag(c));
    count->SetTop(2500);
    for (const auto& [id, control, code] : {std::tuple{u"note", d.note, kIdTextBox}, {u"flag", flag, kIdCheckBox},
                                            {u"count", count, kIdTextBox}}) {
        auto info = std::make_shared<clsIDInfo>();
        info->hCtrlWnd = control->hWnd();
        info->ctrlType_ = code;
        info->ctrl_ = control->weak_from_this();
        ASSERT_TRUE(d.settings.gclsID->AddID(id, info));
    }
    ScriptHost host;
    host.site.settings = &d.settings;
    host.site.content = &d.content;
    host.definition = DefinitionWith({{u"VBScript", ScriptFile("window_events.vbs")}});
    d.content.events.doScriptEvent = [&](std::u16string& proc, std::u16string& value, std::u16string& args,
                                         std::int32_t& status, std::int32_t& result) {
        host.doScriptEvent(proc, value, args, status, result);
        if (status != 0) d.log.push_back(Narrow(proc) + " " + std::to_string(status) + " " + std::to_string(result));
    };
    HostEvents hostEvents;
    hostEvents.Notify = [&](Control* sender, EventInfo& e) {
        d.log.push_back("Notify " + Narrow(e.Id) + " " + Narrow(e.Name) + " [" + Narrow(e.szUserData0) + "] " +
                        (sender ? Narrow(sender->Name()) : "-"));
    };
    d.content.events.SetEvent = [&](const std::u16string& id, const std::u16string& name, const std::u16string& args,
                                    const std::u16string& value, WindowHandle hWnd) {
        NotifyControlEvent(d.content.Window(), hostEvents, id, name, args, value, hWnd);
    };
    d.content.Window().Show();
    d.note->SetText(u"veto");
    EXPECT_EQ(d.Take(), (Log{"Notify note OnChange [veto] ctrl_txt"}));
    scope.session().Click(flag->Window());
    EXPECT_EQ(SendMessageW(flag->Window(), BM_GETCHECK, 0, 0), 1);
    EXPECT_EQ(d.Take(), (Log{"Notify flag OnGotFocus [0] ctrl_chk", "flag_OnClick 100 1"})) << "the click vetoed";
    d.note->SetText(u"go");
    d.Take();
    scope.session().Click(flag->Window());
    EXPECT_EQ(d.Take(), (Log{"flag_OnClick 100 0", "Notify flag OnClick [0] ctrl_chk"}));
    EXPECT_EQ(d.settings.gnStatusCode, 0);
    // The failing focus script: reported, and the host still hears of it.
    d.note->SetFocus();
    scope.session().RunUntilIdle();
    EXPECT_EQ(d.settings.gnStatusCode, 413);
    EXPECT_EQ(d.settings.gszStatusString.rfind(u"Script error: ", 0), 0u);
    EXPECT_EQ(d.Take(), (Log{"Notify flag OnLostFocus [0] ctrl_chk", "note_OnGotFocus -255 0",
                             "Notify note OnGotFocus [go] ctrl_txt"}));
    // A change script that changes its own box ends after the nesting limit.
    count->SetText(u"n");
    EXPECT_EQ(count->Text(), u"n" + std::u16string(kMaxScriptEventDepth, u'+'));
    const Log nested = d.Take();
    EXPECT_EQ(std::count(nested.begin(), nested.end(), "count_OnChange 100 0"), kMaxScriptEventDepth);
    EXPECT_EQ(nested.size(), static_cast<std::size_t>(2 * kMaxScriptEventDepth + 1));
    EXPECT_EQ(nested.front(), "Notify count OnChange [n" + std::string(kMaxScriptEventDepth, '+') + "] ctrl_txt");
    // Controls that are not registered raise nothing.
    d.date->SetText(u"20050101");
    EXPECT_EQ(d.Take(), (Log{}));
}

// The real replay: a script's ListIndex on a registered combo box runs the
// box's click in the content window (its OnClick script, then Notify with
// the stored value), once, and marks the dialog changed; the dialog
// scenario then runs with no stand-in.
TEST(FormsScriptEvents, ListIndexReplaysTheListsClick) {
    formstest::WindowScope scope;
    ScriptDialog d;
    d.content.Window().Show();
    ScriptEntry entry = DefinitionScripts(d.settings, DefinitionWith({{u"VBScript", ScriptFile("replay.vbs")}}), d.content);
    const ScriptEntry logged = [&](std::u16string& proc, std::u16string& value, std::u16string& args,
                                   std::int32_t& status, std::int32_t& result) {
        entry(proc, value, args, status, result);
        d.log.push_back(Narrow(proc) + " " + std::to_string(status) + " " + std::to_string(result));
    };
    const NotifyHook notify = [&](Control* sender, EventInfo& e) {
        d.log.push_back("Notify " + Narrow(e.Id) + " " + Narrow(e.Name) + " [" + Narrow(e.szUserData0) + "] " +
                        (sender ? Narrow(sender->Name()) : "-"));
    };
    const BoundEvents bound(d.content, &logged, &notify);
    RunScriptEntry(logged, u"Ptq_Initialize");
    EXPECT_EQ(d.log, (Log{"kind_OnClick 100 0", "Notify kind OnClick [B12] ctrl_cb", "Ptq_Initialize 100 0"}));
    EXPECT_EQ(d.kind->ListIndex(), 0);
    EXPECT_EQ(d.settings.gszMessagesNotShown, (std::vector<std::u16string>{u"picked Bridge (B12)"}));
    EXPECT_TRUE(d.settings.g_bIsDirty);
}

TEST(FormsScriptEvents, DialogScenarioWithTheWindowsOwnReplay) {
    formstest::WindowScope scope;
    formstest::Dialog d;
    RegisterNoteAndKind(d);
    const ScriptEntry entry =
        DefinitionScripts(d.settings, DefinitionWith({{u"VBScript", ScriptFile("dialog.vbs")}}), d.content);
    const ScriptEntry logged = [&](std::u16string& proc, std::u16string& value, std::u16string& args,
                                   std::int32_t& status, std::int32_t& result) {
        entry(proc, value, args, status, result);
        d.log.push_back("doScriptEvent " + Narrow(proc) + " " + std::to_string(status) + " " + std::to_string(result));
    };
    const NotifyHook notify = [&](Control*, EventInfo& e) {
        d.log.push_back("Notify " + Narrow(e.Id) + " " + Narrow(e.Name) + " [" + Narrow(e.szUserData0) + "]");
    };
    const BoundEvents bound(d.content, &logged, &notify);
    d.Command(u"OK");
    EXPECT_EQ(d.Take(), (Log{"doScriptEvent OK_OnClick 100 1"}));
    EXPECT_TRUE(d.frame.form().Loaded());
    RunScriptEntry(logged, u"Ptq_Initialize");
    EXPECT_EQ(d.Take(), (Log{"doScriptEvent kind_OnClick 0 0", "Notify kind OnClick [B12]",
                             "doScriptEvent Ptq_Initialize 100 0"}));
    ExpectPickedThenOkCloses(d);
}

// UpdateWithEvent by the record's kind: combo boxes of kinds 3 and 4 (in
// their own arrays) replay their click; any other kind, or a record whose
// window the array does not hold, only marks the dialog changed; an
// internal change marks nothing.
TEST(FormsScriptEvents, UpdateWithEventByKind) {
    formstest::WindowScope scope;
    ScriptDialog d;
    Control& free = d.content.AddControl(u"ctrl_cb_ns", 1, u"");
    Control& boxInWrongArray = d.content.AddControl(u"ctrl_cb_ns", 2, u"");
    ASSERT_TRUE(RegisterControl(d.settings, u"free", u"", free, kIdComboBoxNoSort, 0));
    ASSERT_TRUE(RegisterControl(d.settings, u"wrong", u"", boxInWrongArray, kIdComboBox, 0));
    Log clicks;
    const ScriptEntry entry = [&](std::u16string& proc, std::u16string&, std::u16string&, std::int32_t&,
                                  std::int32_t&) { clicks.push_back(Narrow(proc)); };
    const BoundEvents bound(d.content, &entry, nullptr);
    const struct {
        const char16_t* id;
        bool internal;
        Log clicks;
        bool dirty;
    } cases[] = {
        {u"kind", false, {"kind_OnClick"}, true}, {u"free", false, {"free_OnClick"}, true},
        {u"note", false, {}, true},               {u"flag", false, {}, true},
        {u"wrong", false, {}, true},              {u"kind", true, {"kind_OnClick"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.id) + (c.internal ? " internal" : ""));
        std::shared_ptr<clsIDInfo> info;
        ASSERT_TRUE(d.settings.gclsID->getInfo(c.id, info));
        clicks.clear();
        d.settings.g_bIsDirty = false;
        d.settings.g_IsIntrnChange = c.internal;
        d.content.UpdateWithEvent(*info);
        d.settings.g_IsIntrnChange = false;
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(d.settings.g_bIsDirty, c.dirty);
    }
}

// A click script that picks a line of its own list replays its own click:
// the nesting ends at the limit, each level once.
TEST(FormsScriptEvents, AClickScriptPickingItsOwnListEnds) {
    formstest::WindowScope scope;
    ScriptDialog d;
    d.content.Window().Show();
    const ScriptEntry entry = DefinitionScripts(
        d.settings,
        DefinitionWith({{u"VBScript", u"Function kind_OnClick()\nptq.GetControl(\"@kind\").ListIndex = 1\n"
                                      u"kind_OnClick = 0\nEnd Function"}}),
        d.content);
    int runs = 0;
    const ScriptEntry counted = [&](std::u16string& proc, std::u16string& value, std::u16string& args,
                                    std::int32_t& status, std::int32_t& result) {
        entry(proc, value, args, status, result);
        runs += status == kScriptRan;
    };
    const BoundEvents bound(d.content, &counted, nullptr);
    RunScriptEntry(counted, u"kind_OnClick");
    EXPECT_EQ(runs, kMaxScriptEventDepth + 1);
    EXPECT_EQ(d.kind->ListIndex(), 1);
    EXPECT_EQ(d.settings.gnStatusCode, 0);
}

}  // namespace
}  // namespace forms
