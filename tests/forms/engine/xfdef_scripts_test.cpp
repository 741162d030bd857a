#include "forms/engine/XFDefScripts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "forms/engine/Dialog.h"
#include "forms/engine/Dom.h"
#include "forms/engine/Instances.h"
#include "forms/engine/ListViewMode.h"
#include "forms/engine/XFDef.h"
#include "forms/controls/ListView.h"
#include "forms/modules/ListValues.h"
#include "forms/modules/Tags.h"
#include "forms/windows/Frame.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/win32/paths.h"
#include "tests/forms/FormsSession.h"
#include "tests/forms/scripting/ScriptDialog.h"

namespace forms {
namespace {

using formstest::Log;
using formstest::Narrow;
using formstest::ScriptFile;

const std::string kDialogs = std::string(QUILLON_TEST_DATA_DIR) + "/forms/dialog/";

std::u16string Win(const std::string& path) { return win32::FromHostPath(path); }

// dialog/scripted.xfd with the code of a script file in its Script
// element (as CDATA, so completing the input leaves the element out).
std::u16string ScriptedDefinition(const std::string& script) {
    std::ifstream in(kDialogs + "scripted.xfd", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::string empty = "<Script language=\"VBScript\"/>";
    const std::size_t at = text.find(empty);
    EXPECT_NE(at, std::string::npos);
    std::u16string form = formstest::Widen(text.substr(0, at)) + u"<Script language=\"VBScript\"><![CDATA[" +
                          ScriptFile(script) + u"]]></Script>" + formstest::Widen(text.substr(at + empty.size()));
    return form;
}

// An engine loaded with dialog/scripted.* and a dialog it builds over
// them, its scripts bound to the engine.
struct EngineDialog {
    Log log;  // first made, last gone: the dialog may log while it goes
    XFDef engine;
    std::unique_ptr<FormDialog> dialog;

    explicit EngineDialog(const std::string& script = "scripted_dialog.vbs", bool embedded = false)
        : EngineDialog(ScriptedDefinition(script), "scripted", embedded) {}
    // The form definition's text over <fixture>.XADef and <fixture>.xml.
    EngineDialog(const std::u16string& form, const std::string& fixture, bool embedded) {
        engine.SetXFDef(form);
        engine.SetXADef(Win(kDialogs + fixture + ".XADef"));
        engine.SetInputXml(Win(kDialogs + fixture + ".xml"));
        EXPECT_EQ(engine.StatusId(), 0) << Narrow(engine.StatusString());
        clssGlobals_& g = engine.Globals();
        if (!g.colSP) g.colSP = std::make_shared<TextCollection>();
        InstanceBuilder builder(g, engine.FormDefinition());
        EXPECT_TRUE(builder.BuildInputInstances(u"/*"));
        DialogOptions options;
        options.saveOnOK = false;
        options.definition = &engine.colInstances;
        options.embedded = embedded;
        dialog = std::make_unique<FormDialog>(g, options);
        engine.BindScripts(dialog->host, dialog->Content());
        BindListView(engine, *dialog);
        engine.hostEvents.Notify = [this](Control* sender, EventInfo& e) {
            log.push_back("Notify " + Narrow(e.Id) + " " + Narrow(e.Name) + " [" + Narrow(e.szUserData0) + "] " +
                          (sender ? Narrow(sender->Name()) : "-"));
        };
        dialog->host.EndDialog = [this](std::int16_t r) { log.push_back("EndDialog " + std::to_string(r)); };
    }
    Control& Text(std::int32_t index) { return dialog->Content().Window().Item(u"ctrl_txt", index); }
};

// The engine's dialog runs the definition's scripts: the start-up changes
// a value and locks a box, a change script writes another box, a vetoing
// script keeps the host from hearing, OK's script keeps the dialog open;
// the values reach UpdatedXml.
TEST(FormsXFDefScripts, ABuiltDialogRunsTheDefinitionsScripts) {
    formstest::WindowScope scope;
    EngineDialog d;
    EXPECT_FALSE(d.dialog->Show(d.engine.FormDefinition(), false));
    scope.session().RunUntilIdle();
    Control& who = d.Text(1);
    Control& qty = d.Text(2);
    Control& note = d.Text(3);
    EXPECT_EQ(who.Text(), u"Dear Ann");
    EXPECT_NE(GetWindowLongW(note.Window(), GWL_STYLE) & ES_READONLY, 0) << "ptq.Disabled locks the note";
    d.log.clear();
    // Change scripts run in the order the changes come.
    qty.SetText(u"12");
    EXPECT_EQ(note.Text(), u"qty 12 for Dear Ann");
    EXPECT_EQ(d.log, (Log{"Notify note OnChange [qty 12 for Dear Ann] ctrl_txt", "Notify qty OnChange [12] ctrl_txt"}));
    d.log.clear();
    who.SetText(u"Bo");
    EXPECT_EQ(d.log, Log{}) << "who's change script vetoes";
    ASSERT_TRUE(d.dialog->Command(u"OK"));
    scope.session().RunUntilIdle();
    EXPECT_TRUE(d.dialog->Frame().form().Loaded()) << "OK_OnClick returned 1";
    qty.SetText(u"3");
    ASSERT_TRUE(d.dialog->Command(u"OK"));
    scope.session().RunUntilIdle();
    EXPECT_EQ(d.log.back(), "EndDialog -1");
    EXPECT_EQ(d.engine.StatusId(), 0) << Narrow(d.engine.StatusString());
    const std::u16string updated = d.engine.UpdatedXml();
    EXPECT_NE(updated.find(u"<order><who>Bo</who><qty>3</qty><note>qty 3 for Bo</note></order>"), std::u16string::npos)
        << Narrow(updated);
}

// Every control the build makes for an element with an "_ID_" is
// registered: GetControl answers for it, scripts reach it by "@id"; the
// ids go into the controls' tags.
TEST(FormsXFDefScripts, TheBuildRegistersEachControlWithAnId) {
    formstest::WindowScope scope;
    EngineDialog d;
    EXPECT_FALSE(d.dialog->Show(d.engine.FormDefinition(), false));
    scope.session().RunUntilIdle();
    clsID& ids = *d.engine.Globals().gclsID;
    EXPECT_EQ(ids.getCount(), 3);
    const struct {
        const char16_t* id;
        std::int32_t index;
        std::int16_t valueType;
    } cases[] = {{u"who", 1, 0}, {u"QTY", 2, kTypeInt}, {u"note", 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.id));
        std::shared_ptr<clsIDInfo> info;
        ASSERT_TRUE(ids.getInfo(c.id, info));
        EXPECT_EQ(info->hCtrlWnd, d.Text(c.index).hWnd());
        EXPECT_EQ(info->ctrlType_, kIdTextBox);
        EXPECT_EQ(info->nValType, c.valueType);
        EXPECT_EQ(info->szXPath, GetTagField(d.Text(c.index).Tag(), kTagPath));
        EXPECT_TRUE(SameKey(GetTagField(d.Text(c.index).Tag(), kTagScriptId), c.id));
        const _com_ptr_t<IDispatch> wrapper(d.engine.GetControl(u"@" + std::u16string(c.id)), false);
        EXPECT_TRUE(wrapper);
    }
    EXPECT_EQ(ids.getType(u"qty"), u"TEXTBOX");
    const _com_ptr_t<IDispatch> none(d.engine.GetControl(u"qty"), false);
    EXPECT_FALSE(none);
}

// Tab off the last control and Shift+Tab off the first leave the content
// window: an embedded dialog's host hears SetClientCtrlFocus (1 forward,
// -1 backward) and the focus stays put for it to move; a dialog in its own
// frame moves on to the frame's first or last button. Tab between the
// controls stays inside.
TEST(FormsXFDefScripts, TheFocusLeavesAtEitherEndOfTheDialog) {
    formstest::WindowScope scope;
    ui::test::Session& s = scope.session();
    const auto shiftTab = [&] {
        ui::InputKey(VK_LSHIFT, true);
        s.Key(VK_TAB);
        ui::InputKey(VK_LSHIFT, false);
    };
    for (const bool embedded : {true, false}) {
        SCOPED_TRACE(embedded ? "embedded" : "own frame");
        EngineDialog d("scripted_dialog.vbs", embedded);
        Log focus;
        d.engine.hostEvents.SetClientCtrlFocus = [&focus](std::int16_t mode) {
            focus.push_back("SetClientCtrlFocus " + std::to_string(mode));
        };
        EXPECT_FALSE(d.dialog->Show(d.engine.FormDefinition(), false));
        s.RunUntilIdle();
        focus.clear();
        Control& first = d.Text(1);
        Control& last = d.Text(3);
        first.SetFocus();
        s.Key(VK_TAB);
        EXPECT_EQ(GetFocus(), d.Text(2).Window()) << "inside the window";
        // Off an end: the host hears mode, or the frame's button takes the focus.
        const auto leaves = [&](Control& from, bool backward, const char* mode, std::int16_t button) {
            focus.clear();
            from.SetFocus();
            if (backward)
                shiftTab();
            else
                s.Key(VK_TAB);
            EXPECT_EQ(focus, embedded ? Log{std::string("SetClientCtrlFocus ") + mode} : Log{});
            EXPECT_EQ(GetFocus(), embedded ? from.Window() : d.dialog->Frame().CmdBtn(button).Window());
        };
        leaves(last, false, "1", 0);
        leaves(first, true, "-1", 1);
    }
}

// Each kind of value control the build makes for an element with an id
// is registered as the control it ended up as: lists by their form, the
// check box, a folder picker's combo box (the text box it replaced is
// gone) with its button, a colour box with its swatch, a repeated group's
// entry selector. GetControl answers for each.
TEST(FormsXFDefScripts, TheBuildRegistersEveryKindOfControl) {
    formstest::WindowScope scope;
    EngineDialog d(u"<order><xfd_header CAPTION=\"Registered\"/><who/><kind/><plain/><tags/><paid/><folder/>"
                   u"<colour/><Item><id/><v/></Item></order>",
                   "registered", false);
    EXPECT_FALSE(d.dialog->Show(d.engine.FormDefinition(), false));
    scope.session().RunUntilIdle();
    clsID& ids = *d.engine.Globals().gclsID;
    Form& window = d.dialog->Content().Window();
    const struct {
        const char16_t* id;
        const char16_t* type;
        const char16_t* array;  // where the registered control lives
        const char16_t* side;   // its picker's array, or null
    } cases[] = {
        {u"who", u"TEXTBOX", u"ctrl_txt", nullptr},         {u"kind", u"COMBOBOX", u"ctrl_cb", nullptr},
        {u"plain", u"COMBOBOX_NS", u"ctrl_cb_ns", nullptr}, {u"tags", u"LISTBOX", u"ctrl_lst", nullptr},
        {u"paid", u"CHECKBOX", u"ctrl_chk", nullptr},       {u"folder", u"COMBOBOX_NS", u"ctrl_cb_ns", u"ctrl_btn"},
        {u"colour", u"TEXTBOX", u"ctrl_txt", u"ctrl_pic"},  {u"items", u"COMBOBOX", u"ctrl_cb", nullptr},
    };
    EXPECT_EQ(ids.getCount(), static_cast<std::int32_t>(std::size(cases)));
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.id));
        EXPECT_EQ(ids.getType(c.id), c.type);
        std::shared_ptr<clsIDInfo> info;
        ASSERT_TRUE(ids.getInfo(c.id, info));
        Control* control = info->Ctrl();
        ASSERT_NE(control, nullptr) << "the registered control is loaded";
        EXPECT_EQ(Narrow(control->Name()), Narrow(c.array));
        EXPECT_EQ(info->hCtrlWnd, control->hWnd());
        EXPECT_TRUE(SameKey(GetTagField(control->Tag(), kTagScriptId), c.id));
        if (c.side) {
            Control* side = nullptr;
            for (Control* k : window.Controls())
                if (k->hWnd() == info->hCmdWnd) side = k;
            ASSERT_NE(side, nullptr);
            EXPECT_EQ(Narrow(side->Name()), Narrow(c.side));
        } else {
            EXPECT_EQ(info->hCmdWnd, 0);
        }
        // List boxes have no wrapper.
        const _com_ptr_t<IDispatch> wrapper(d.engine.GetControl(u"@" + std::u16string(c.id)), false);
        EXPECT_EQ(static_cast<bool>(wrapper), std::u16string_view(c.type) != u"LISTBOX");
    }
    // A script command button: kind 11, value type 13, no parent path.
    Control& button = d.dialog->Content().AddControl(u"ctrl_btn", 40, u"");
    EXPECT_TRUE(RegisterCommandButton(d.engine.Globals(), u"run", button));
    EXPECT_FALSE(RegisterCommandButton(d.engine.Globals(), u"RUN", button));
    EXPECT_EQ(ids.getType(u"run"), u"COMMAND");
    std::shared_ptr<clsIDInfo> info;
    ASSERT_TRUE(ids.getInfo(u"run", info));
    EXPECT_EQ(info->nValType, kTypeCommand);
    EXPECT_EQ(info->szXPath, u"");
    const _com_ptr_t<IDispatch> wrapper(d.engine.GetControl(u"@run"), false);
    EXPECT_TRUE(wrapper);
}

// The engine's dialog tells its host of list-view clicks as "Click" and
// "DblClick" (Id "PtqListView"), keeps the selection in nLvSelIndex, and
// after a double click on a folder shows the lists the host put into the
// settings while it was told.
TEST(FormsXFDefScripts, ListViewClicksReachTheHostAndAFolderShowsItsNewLists) {
    formstest::WindowScope scope;
    EngineDialog d;
    EXPECT_FALSE(d.dialog->Show(d.engine.FormDefinition(), false));
    scope.session().RunUntilIdle();
    Log heard;
    d.engine.hostEvents.Notify = [&](Control* sender, EventInfo& e) {
        heard.push_back(Narrow(e.Id) + " " + Narrow(e.Name) + " " + Narrow(e.szUserData1) + (sender ? " sender" : ""));
        if (e.Name != u"DblClick") return;
        EXPECT_TRUE(d.engine.setProperty(u"LIST_FIELDS", u"<list_fields><Name width=\"10\"/></list_fields>"));
        EXPECT_TRUE(d.engine.setProperty(
            u"LIST_VALUES", u"<list_values><Maps icon=\"fldr\" Name=\"\"/><Notes icon=\"file\" Name=\"\"/></list_values>"));
    };
    ListView& lv = d.dialog->Content().mlv();
    ASSERT_TRUE(lv.Init(u"<root><xfd_header view_type=\"listview\"><list_fields><Name width=\"10\"/></list_fields>"
                        u"<list_values><Docs icon=\"fldr\" Name=\"\"><Leaf icon=\"file\" Name=\"\"/></Docs>"
                        u"<Readme icon=\"file\" Name=\"\"/></list_values></xfd_header></root>",
                        u""));
    MoveWindow(lv.Window(), 0, 0, 360, 240, TRUE);
    scope.session().RunUntilIdle();
    // The rows' texts without the index behind each.
    const auto rows = [&lv] {
        std::vector<std::string> out;
        for (const std::u16string& row : lv.RowTexts()) out.push_back(Narrow(row.substr(0, row.find(u'\0'))));
        return out;
    };
    const auto rowPoint = [&](int i) {
        RECT r{};
        r.left = LVIR_LABEL;
        SendMessageW(lv.List(), LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        return POINT{r.left + 4, (r.top + r.bottom) / 2};
    };
    scope.session().ClickAt(lv.List(), rowPoint(1));
    scope.session().RunUntilIdle();
    EXPECT_EQ(d.engine.nLvSelIndex, lv.SelectedIndex());
    EXPECT_NE(d.engine.nLvSelIndex, -1);
    EXPECT_EQ(rows(), (Log{"Docs", "Readme"}));
    scope.session().ClickAt(lv.List(), rowPoint(0));
    scope.session().ClickAt(lv.List(), rowPoint(0));
    scope.session().RunUntilIdle();
    EXPECT_EQ(rows(), (Log{"..", "Leaf"})) << "the list view opened the folder itself";
    // Back up through "..": the lists the host set are shown.
    scope.session().ClickAt(lv.List(), rowPoint(0));
    scope.session().ClickAt(lv.List(), rowPoint(0));
    scope.session().RunUntilIdle();
    EXPECT_EQ(heard, (Log{"PtqListView Click Readme", "PtqListView Click Docs", "PtqListView DblClick Docs",
                          "PtqListView Click ..", "PtqListView DblClick .."}));
    EXPECT_EQ(rows(), (Log{"Maps", "Notes"}));
    std::vector<_com_ptr_t<IXMLDOMNode>> viewType;
    ASSERT_TRUE(dom::Select(d.engine.FormDefinition(), u"//xfd_header/@view_type", viewType));
    ASSERT_EQ(viewType.size(), 1u);
    EXPECT_EQ(dom::ValueOf(viewType[0]), u"listview");
}

// A definition that names one id twice: the first control keeps it, the
// second is built and placed all the same.
TEST(FormsXFDefScripts, ADuplicateIdKeepsTheFirstControl) {
    formstest::WindowScope scope;
    clssGlobals_ g;
    xmlWin content;
    content.setSettings(&g);
    Control& first = content.AddControl(u"ctrl_txt", 1, u"");
    Control& second = content.AddControl(u"ctrl_txt", 2, u"");
    EXPECT_TRUE(RegisterControl(g, u"who", u"/#document/order/who", first, kIdTextBox, 0));
    EXPECT_FALSE(RegisterControl(g, u"WHO", u"/#document/order/who2", second, kIdTextBox, 0));
    EXPECT_FALSE(RegisterControl(g, u"", u"/#document/order/x", second, kIdTextBox, 0));
    std::shared_ptr<clsIDInfo> info;
    ASSERT_TRUE(g.gclsID->getInfo(u"who", info));
    EXPECT_EQ(info->hCtrlWnd, first.hWnd());
    EXPECT_EQ(g.gclsID->getCount(), 1);
    content.extrnUnload();
}

// The engine's own calls over a dialog it holds: a script's ListIndex
// replays the list's click in that dialog's content window.
TEST(FormsXFDefScripts, TheEnginesScriptsReplayListPicksInItsDialog) {
    formstest::WindowScope scope;
    XFDef engine;
    engine.SetXFDef(
        u"<XFDef><Script language=\"VBScript\"><![CDATA[Function Pick()\nptq.GetControl(\"@kind\").ListIndex = 1\n"
        u"End Function\nFunction kind_OnClick()\nptq.MessageBox ptq.getValueOf(\"@kind\", True), \"t\"\n"
        u"End Function]]></Script></XFDef>");
    auto frame = std::make_unique<clsxmlMain>();
    frame->Init();
    frame->setSettings(&engine.Globals());
    auto content = std::make_unique<xmlWin>();
    content->setSettings(&engine.Globals());
    xmlWin& window = *content;
    Control& kind = window.AddControl(u"ctrl_cb", 1, u"");
    for (const char16_t* item : {u"Bridge", u"Road"}) kind.AddItem(item);
    ASSERT_TRUE(RegisterControl(engine.Globals(), u"kind", u"", kind, kIdComboBox, 0));
    engine.AttachDialog(std::move(frame), std::move(content));
    const ScriptEntry entry = [&](std::u16string& proc, std::u16string& value, std::u16string& args,
                                  std::int32_t& status, std::int32_t& result) {
        engine.doScriptEvent(proc, value, args, status, result);
    };
    window.events.doScriptEvent = entry;
    std::int32_t result = 0, ret = 0;
    engine.doScript(u"VBScript:Pick", u"", result, ret);
    EXPECT_EQ(result, kScriptRan);
    EXPECT_EQ(kind.ListIndex(), 1);
    EXPECT_EQ(engine.Globals().gszMessagesNotShown, (std::vector<std::u16string>{u"Road"}));
    EXPECT_TRUE(engine.Globals().g_bIsDirty);
    window.events.doScriptEvent = nullptr;
    engine.Globals().g_bIsDirty = false;
    engine.DisposeDialog();
}

}  // namespace
}  // namespace forms
