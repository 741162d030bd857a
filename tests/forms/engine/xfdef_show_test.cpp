#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "forms/engine/DefinitionSettings.h"
#include "forms/engine/Dialog.h"
#include "forms/engine/Dom.h"
#include "forms/engine/XFDef.h"
#include "forms/model/CmdBar.h"
#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "platform/ui/controls/scrollbar.h"
#include "platform/ui/metrics.h"
#include "platform/ui/pump.h"
#include "platform/win32/handles.h"
#include "tests/forms/FormsHost.h"
#include "tests/forms/FormsRender.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/TempDir.h"

namespace forms {
namespace {

constexpr char16_t kInput[] = u"<order><who>Ann</who><qty>2</qty></order>";
constexpr char16_t kForm[] =
    u"<order><xfd_header CAPTION='Order'><cmdBar><BUTTON command='OK' caption='&amp;OK'/>"
    u"<BUTTON command='CANCEL' caption='&amp;Cancel'/><BUTTON command='SAVE_AND_EXIT' caption='E&amp;xit'/>"
    u"</cmdBar></xfd_header><who/><qty/></order>";

std::string Narrow(const std::u16string& s) { return {s.begin(), s.end()}; }

struct Events {
    std::vector<std::string> lines;
    void Bind(XFDef& x) {
        x.dialogEvents.EndDialog = [this](std::int16_t r) { lines.push_back("EndDialog " + std::to_string(r)); };
        x.dialogEvents.Apply = [this] { lines.push_back("Apply"); };
        x.dialogEvents.doScript = [this](std::u16string& p, std::u16string&, std::u16string&, std::int32_t&, std::int32_t&) { lines.push_back("script " + Narrow(p)); };
    }
};

void Press(XFDef& x, const char16_t* command) {
    std::shared_ptr<clsCmdInfo> cmd;
    ASSERT_TRUE(x.Globals().gclsCmdBtn->GetCmdAtKey(command, cmd));
    ClickWindow(x.FrameWrapper()->CmdBtn(cmd->nIndex).hWnd());
}

Control& Text(XFDef& x, std::int32_t k) { return x.ContentWindow()->Window().Item(u"ctrl_txt", k); }

// A modal show runs the dialog inside the call and drops it before
// returning: true after OK or Save-and-exit, false after Cancel; the host
// hears one EndDialog and the values reach UpdatedXml and OutputXml.
TEST(FormsXFDefShow, ModalShowRunsTheDialogAndDropsIt) {
    struct Case {
        const char16_t* command;
        bool result;
        const char* endDialog;
        bool written;
    } cases[] = {
        {u"OK", true, "EndDialog -1", true},
        {u"SAVE_AND_EXIT", true, "EndDialog -1", true},
        {u"CANCEL", false, "EndDialog 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.command));
        formstest::WindowScope scope;
        testsupport::TempDir dir;
        XFDef x;
        x.SetXFDef(kForm);
        x.SetInputXml(kInput);
        x.SetOutputXml(dir.Win("out.xml"));
        ASSERT_EQ(x.StatusId(), 0);
        Events events;
        events.Bind(x);
        // The start-up script types a value and queues the click; the
        // modal loop delivers it.
        x.dialogEvents.doScript = [&](std::u16string& p, std::u16string&, std::u16string&, std::int32_t&, std::int32_t&) {
            events.lines.push_back("script " + Narrow(p));
            if (p != u"Ptq_Initialize") return;
            ASSERT_NE(x.ContentWindow(), nullptr);
            EXPECT_EQ(Text(x, 1).Text(), u"Ann");
            Text(x, 1).SetText(u"Bo");
            Press(x, c.command);
        };
        EXPECT_EQ(x.show(), c.result);
        EXPECT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
        EXPECT_EQ(x.FrameWrapper(), nullptr);
        EXPECT_EQ(x.ContentWindow(), nullptr);
        EXPECT_EQ(std::count(events.lines.begin(), events.lines.end(), std::string(c.endDialog)), 1);
        EXPECT_EQ(events.lines.front(), "script Ptq_Initialize");
        EXPECT_EQ(x.UpdatedXml().find(u"<who>Bo</who>") != std::u16string::npos, c.written);
        EXPECT_EQ(std::filesystem::exists(dir.File("out.xml")), c.written);
        // The object can show again once the dialog is gone.
        x.dialogEvents.doScript = [&](std::u16string& p, std::u16string&, std::u16string&, std::int32_t&, std::int32_t&) {
            if (p == u"Ptq_Initialize") Press(x, u"CANCEL");
        };
        EXPECT_FALSE(x.show());
        EXPECT_EQ(x.StatusId(), 0);
    }
}

// A modeless dialog stays up after show; a second show is refused with
// status 500 and touches nothing (same windows, same values); once the
// dialog has ended the object shows a new one; DisposeDialog drops it.
TEST(FormsXFDefShow, ModelessDialogsStayUpAndASecondShowIsRefused) {
    formstest::WindowScope scope;
    XFDef x;
    x.SetModeless(true);
    x.SetSaveOnOK(false);
    x.SetXFDef(kForm);
    x.SetInputXml(kInput);
    Events events;
    events.Bind(x);
    EXPECT_FALSE(x.show());
    ASSERT_NE(x.Dialog(), nullptr);
    const xmlWin* content = x.ContentWindow();
    EXPECT_TRUE(IsWindowVisible(x.FrameWrapper()->form().Window()));
    EXPECT_EQ(x.FrameWrapper()->form().Caption(), u"Order");
    Text(x, 1).SetText(u"Bo");
    EXPECT_FALSE(x.show());
    EXPECT_EQ(x.StatusId(), 500);
    EXPECT_EQ(x.StatusString(), u"Form is already displayed.");
    EXPECT_EQ(x.ContentWindow(), content);
    EXPECT_EQ(Text(x, 1).Text(), u"Bo");
    EXPECT_EQ(events.lines, std::vector<std::string>{"script Ptq_Initialize"});

    Press(x, u"OK");
    scope.session().RunUntilIdle();
    EXPECT_NE(std::find(events.lines.begin(), events.lines.end(), "EndDialog -1"), events.lines.end());
    EXPECT_NE(x.UpdatedXml().find(u"<who>Bo</who>"), std::u16string::npos);
    // Ended: a new dialog over the input, which holds the written value.
    EXPECT_FALSE(x.show());
    EXPECT_EQ(x.StatusId(), 0);
    ASSERT_NE(x.ContentWindow(), nullptr);
    EXPECT_NE(x.ContentWindow(), content);
    EXPECT_EQ(Text(x, 1).Text(), u"Bo");
    x.DisposeDialog();
    EXPECT_EQ(x.Dialog(), nullptr);
    EXPECT_EQ(x.FrameWrapper(), nullptr);
    scope.session().RunUntilIdle();
}


// With a Parent window the show returns at once (modeless forced), both
// windows are the host's children at Left and Top, shown only when Visible;
// Parent 0 takes the dialog down, also from inside the host's own handler.
TEST(FormsXFDefShow, EmbeddedDialogsLiveInTheHostWindow) {
    for (bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "visible" : "hidden");
        formstest::WindowScope scope;
        formstest::HostWindow host(true);
        XFDef x;
        x.SetXFDef(kForm);
        x.SetInputXml(kInput);
        x.SetVisible(visible);
        x.SetParent(host.Handle());
        x.SetLeft(7);
        x.SetTop(9);
        Events events;
        events.Bind(x);
        // Taking the dialog away while it tells its end.
        x.dialogEvents.EndDialog = [&](std::int16_t r) {
            events.lines.push_back("EndDialog " + std::to_string(r));
            x.SetParent(0);
            EXPECT_EQ(x.Dialog(), nullptr);
        };
        EXPECT_FALSE(x.show());
        EXPECT_TRUE(x.Modeless());
        ASSERT_NE(x.Dialog(), nullptr);
        const HWND frame = x.FrameWrapper()->form().Window();
        const HWND content = x.ContentWindow()->Window().Window();
        EXPECT_EQ(GetParent(frame), host.window);
        EXPECT_EQ(GetParent(content), host.window);
        RECT r{};
        GetWindowRect(content, &r);
        EXPECT_EQ(r.left, 30 + 7);
        EXPECT_EQ(r.top, 40 + 9);
        EXPECT_EQ(IsWindowVisible(content) != FALSE, visible);
        scope.session().RunUntilIdle();
        x.SetParent(0);
        EXPECT_EQ(x.Dialog(), nullptr);
        EXPECT_EQ(std::count(events.lines.begin(), events.lines.end(), "EndDialog 0"), 1);
        scope.session().RunUntilIdle();
    }
}

// Without a form definition the input, its X_DEF settings taken out, is
// the form; without an input the default XML of the attribute definition
// is shown.
TEST(FormsXFDefShow, MissingDocumentsAreSettledBeforeTheBuild) {
    formstest::WindowScope scope;
    {
        XFDef x;
        x.SetModeless(true);
        x.SetInputXml(u"<order><X_DEF><SaveOnOK>no</SaveOnOK></X_DEF><who>Ann</who><qty>2</qty></order>");
        EXPECT_FALSE(x.show());
        EXPECT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
        ASSERT_NE(x.ContentWindow(), nullptr);
        std::vector<std::u16string> labels;
        for (std::int32_t k : x.ContentWindow()->Window().Indexes(u"ctrl_lbl"))
            if (k > 0) labels.push_back(x.ContentWindow()->Window().Item(u"ctrl_lbl", k).Caption());
        EXPECT_EQ(labels, (std::vector<std::u16string>{u"who:", u"qty:"}));
        EXPECT_EQ(x.XFDefSource().find(u"X_DEF"), std::u16string::npos);
        EXPECT_NE(x.XFDefSource().find(u"<who>Ann</who>"), std::u16string::npos);
    }
    {
        XFDef x;
        x.SetModeless(true);
        x.SetXADef(u"<order><who/><qty>1</qty></order>");
        ASSERT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
        EXPECT_FALSE(x.show());
        EXPECT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
        ASSERT_NE(x.ContentWindow(), nullptr);
        EXPECT_NE(x.InputXml().find(u"<order>"), std::u16string::npos);
        EXPECT_GE(x.ContentWindow()->Window().Indexes(u"ctrl_txt").size(), 2u);
    }
    scope.session().RunUntilIdle();
}

RECT ClientRect(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// A shown dialog in its own frame follows width and Height at once: the
// button row stays right-aligned 2 pixels past the control area (the width
// less 5) and its 25-pixel row 5 pixels above the client's bottom; the tab
// strip spans the control area.
TEST(FormsXFDefShow, LiveResizesLayTheFrameOutAgain) {
    formstest::WindowScope scope;
    XFDef x;
    x.SetModeless(true);
    x.SetXFDef(u"<order><xfd_header CAPTION='Order'><cmdBar><BUTTON command='OK' caption='&amp;OK'/>"
               u"<BUTTON command='CANCEL' caption='&amp;Cancel'/></cmdBar></xfd_header>"
               u"<__TAB__ index='1' heading='A'><who/></__TAB__><__TAB__ index='2' heading='B'><qty/></__TAB__></order>");
    x.SetInputXml(kInput);
    x.show();
    ASSERT_NE(x.Dialog(), nullptr);
    FormDialog& d = *x.Dialog();
    const HWND ok = x.FrameWrapper()->CmdBtn(0).Window();
    const HWND cancel = x.FrameWrapper()->CmdBtn(1).Window();
    for (std::int32_t width : {600, 350}) {
        SCOPED_TRACE(width);
        x.Setwidth(width);
        EXPECT_EQ(ClientRect(cancel).right, width - 5 + 2);
        EXPECT_EQ(ClientRect(ok).right, ClientRect(cancel).left - 4);
        RECT strip{};
        GetWindowRect(d.Tabs().Window(), &strip);
        EXPECT_EQ(strip.right - strip.left, width - 5);
    }
    x.SetHeight(400);
    const std::int32_t borders = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
    // The row's top: 5 pixels and a 25-pixel button row above the bottom.
    EXPECT_EQ(ClientRect(ok).top, 400 - borders - 5 - 25);
    EXPECT_EQ(ClientRect(cancel).top, ClientRect(ok).top);
    EXPECT_EQ(ClientRect(cancel).right, 350 - 5 + 2);
    x.DisposeDialog();
}

std::vector<std::u16string> Captions(xmlWin& content) {
    std::vector<std::u16string> labels;
    for (std::int32_t k : content.Window().Indexes(u"ctrl_lbl"))
        if (k > 0) labels.push_back(content.Window().Item(u"ctrl_lbl", k).Caption());
    return labels;
}

// A repeated group of the input gets an entry selector: its key values
// when the attribute definition keys the group and every entry has its
// own, else "<name>: k"; the first entry chosen. The key member has no
// box of its own: its tag is folded into the selector's; the other
// members show the first entry's values.
TEST(FormsXFDefShow, RepeatedGroupsGetAnEntrySelector) {
    constexpr char16_t kKeyed[] =
        u"<Root><Title>t</Title><Item Item_KEY_='id' Item_GROUP_='1'><id>1</id><v>a</v></Item></Root>";
    constexpr char16_t kForm[] = u"<Root><Title/><Item><id/><v/></Item></Root>";
    struct Case {
        const char* golden;  // the dialog's tree dump and picture
        const char16_t* definition;
        const char16_t* form;
        const char16_t* ids[3];
        std::vector<std::u16string> entries;
        bool keyFolded;
        std::vector<std::u16string> labels, texts;  // captions; ctrl_txt 1.. texts
    } cases[] = {
        {"group-selector-keyed", kKeyed, kForm, {u"7", u"8", u"9"}, {u"7", u"8", u"9"}, true,
         {u"Title:", u"Item:", u"v:"}, {u"x", u"a"}},
        {"group-selector-shared-key", kKeyed, kForm, {u"7", u"7", u"9"}, {u"Item: 1", u"Item: 2", u"Item: 3"}, true,
         {u"Title:", u"Item:", u"v:"}, {u"x", u"a"}},
        {"group-selector-numbered", u"<Root><Title>t</Title><Item><id>1</id><v>a</v></Item></Root>", kForm,
         {u"7", u"8", u"9"}, {u"Item: 1", u"Item: 2", u"Item: 3"}, false, {u"Title:", u"Item:", u"id:", u"v:"},
         {u"x", u"7", u"a"}},
        // The key is the dialog's only text element: no box is left but the
        // design-time box 0, which stays hidden.
        {"group-selector-only-key", kKeyed, u"<Root><Item><id/></Item></Root>", {u"7", u"8", u"9"},
         {u"7", u"8", u"9"}, true, {u"Item:"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        formstest::WindowScope scope;
        XFDef x;
        x.SetModeless(true);
        x.SetXADef(c.definition);
        x.SetXFDef(c.form);
        std::u16string input = u"<Root><Title>x</Title>";
        const char16_t* values[3] = {u"a", u"b", u"c"};
        for (int k = 0; k < 3; ++k)
            input += u"<Item><id>" + std::u16string(c.ids[k]) + u"</id><v>" + values[k] + u"</v></Item>";
        x.SetInputXml(input + u"</Root>");
        ASSERT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
        x.show();
        EXPECT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
        ASSERT_NE(x.ContentWindow(), nullptr);
        Form& window = x.ContentWindow()->Window();
        ASSERT_EQ(window.Indexes(u"ctrl_cb").size(), 2u);  // member 0 and the selector
        Control& selector = window.Item(u"ctrl_cb", 1);
        std::vector<std::u16string> entries;
        for (std::int32_t k = 0; k < selector.ListCount(); ++k) entries.push_back(selector.List(k));
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(selector.ListIndex(), 0);
        EXPECT_EQ(GetTagField(selector.Tag(), kTagPath), u"/#document/Root/Item");
        EXPECT_EQ(GetTagField(selector.Tag(), kTagGroup), u"10");
        EXPECT_EQ(selector.Tag().find(u"(id,") != std::u16string::npos, c.keyFolded) << Narrow(selector.Tag());
        EXPECT_EQ(Captions(*x.ContentWindow()), c.labels);
        // The members show the first entry.
        std::vector<std::u16string> texts;
        for (std::int32_t k : window.Indexes(u"ctrl_txt"))
            if (k > 0) texts.push_back(window.Item(u"ctrl_txt", k).Text());
        EXPECT_EQ(texts, c.texts);
        EXPECT_FALSE(window.Item(u"ctrl_txt", 0).Visible());
        scope.session().RunUntilIdle();
        formstest::ExpectRender(scope.session(), win32::HandleFromValue<HWND>(x.FrameWrapper()->hWnd()), c.golden);
        x.DisposeDialog();
    }
}

// An attribute of the input on a shown element gets a control when the
// definition's element names it, unless "<name>_VISIBLE_" there is no true
// word; an attribute the definition does not name gets none.
TEST(FormsXFDefShow, AttributesShowWhereTheDefinitionNamesThem) {
    struct Case {
        const char16_t* definition;
        std::vector<std::u16string> labels;
    } cases[] = {
        {u"<order><who unit=''/><qty/></order>", {u"who:", u"unit:", u"qty:"}},
        {u"<order><who unit='' unit_VISIBLE_='yes'/><qty/></order>", {u"who:", u"unit:", u"qty:"}},
        {u"<order><who unit='' unit_VISIBLE_='no'/><qty/></order>", {u"who:", u"qty:"}},
        {u"<order><who/><qty/></order>", {u"who:", u"qty:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.definition));
        formstest::WindowScope scope;
        XFDef x;
        x.SetModeless(true);
        x.SetXFDef(c.definition);
        x.SetInputXml(u"<order><who unit='kg'>Ann</who><qty>2</qty></order>");
        x.show();
        EXPECT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
        ASSERT_NE(x.ContentWindow(), nullptr);
        EXPECT_EQ(Captions(*x.ContentWindow()), c.labels);
        if (c.labels.size() == 3) {
            EXPECT_EQ(Text(x, 2).Text(), u"kg");
        }
        x.DisposeDialog();
    }
}

}  // namespace
}  // namespace forms

namespace forms {
namespace {

// An element whose rule names a list form gets that box, filled from its
// "_LIST_"; without a rule, or with a bracket keyword, it stays a text
// box. The chosen item's value is what the input held and what OK writes.
TEST(FormsXFDefShow, ListElementsGetTheirBoxFilledFromTheirList) {
    struct Case {
        const char16_t* rule;  // null: none
        const char16_t* list;
        const char16_t* array;
        const char16_t* tagRule;
    } cases[] = {
        {u"_LIST_", u"1:one;2:two;3:three", u"ctrl_cb", u"_LIST_"},
        {u"_LIST_NS_ ; [1-3] ", u"1:one;2:two;3:three", u"ctrl_cb_ns", u"[1-3]"},
        {u"_M_LIST_", u"1:one;2:two;3:three", u"ctrl_lst", u"_M_LIST_"},
        {nullptr, u"1:one;2:two;3:three", u"ctrl_txt", u""},
        {u"_LIST_", u"[COLOR]", u"ctrl_txt", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.array) + " " + (c.rule ? Narrow(c.rule) : std::string("no rule")));
        formstest::WindowScope scope;
        XFDef x;
        x.SetModeless(true);
        x.SetSaveOnOK(false);
        std::u16string xad = u"<order qty_TYPE_='INT' qty_LIST_='" + std::u16string(c.list) + u"'";
        if (c.rule) xad += u" qty_VALIDATIONRULE_='" + std::u16string(c.rule) + u"'";
        x.SetXADef(xad + u"><who/><qty/></order>");
        x.SetXFDef(kForm);
        x.SetInputXml(kInput);
        x.show();
        EXPECT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
        ASSERT_NE(x.ContentWindow(), nullptr);
        Form& window = x.ContentWindow()->Window();
        const std::vector<std::int32_t> members = window.Indexes(c.array);
        ASSERT_FALSE(members.empty());
        Control& box = window.Item(c.array, members.back());
        EXPECT_EQ(GetTagField(box.Tag(), kTagName), u"qty");
        EXPECT_EQ(GetTagField(box.Tag(), kTagRule), c.tagRule);
        if (std::u16string(c.array) == u"ctrl_txt") {
            EXPECT_EQ(box.Text(), u"2");
        } else {
            std::vector<std::u16string> items;
            for (std::int32_t k = 0; k < box.ListCount(); ++k) items.push_back(box.List(k));
            EXPECT_EQ(items, (std::vector<std::u16string>{u"one", u"two", u"three"}));
            EXPECT_EQ(box.ListIndex(), 1);
        }
        Press(x, u"OK");
        scope.session().RunUntilIdle();
        EXPECT_NE(x.UpdatedXml().find(u"<qty>2</qty>"), std::u16string::npos) << Narrow(x.UpdatedXml());
        x.DisposeDialog();
    }
}

}  // namespace
}  // namespace forms

namespace forms {
namespace {

// The definition's description and unit label an element; a constant
// element and every element of a read-only dialog are locked.
TEST(FormsXFDefShow, DescriptionsUnitsAndLocksComeFromTheDefinition) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "editable");
        formstest::WindowScope scope;
        XFDef x;
        x.SetModeless(true);
        x.SetXADef(u"<order who_SOURCE_='constant' qty_DESCRIPTION_='Quantity' qty_UOM_='kg' when_SOURCE_='COMPUTED'"
                   u" qty_LONGDESCRIPTION_='How many'"
                   u" when_COMPUTEAS_='DATE_NOW' note_UOM_='  '><who/><qty/><when/><note/></order>");
        x.SetXFDef(u"<order><who/><qty/><when/><note/></order>");
        x.SetInputXml(u"<order><who>Ann</who><qty>2</qty><when/><note>n</note></order>");
        x.Globals().g_bisReadOnly = readOnly;
        x.show();
        EXPECT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
        ASSERT_NE(x.ContentWindow(), nullptr);
        EXPECT_EQ(Captions(*x.ContentWindow()),
                  (std::vector<std::u16string>{u"who:", u"Quantity: ", u"kg", u"when:", u"note:"}));
        // The long description is the value control's tooltip.
        EXPECT_NE(x.Dialog()->Tooltips().Window(), 0u);
        EXPECT_EQ(x.Dialog()->Tooltips().ToolCount(), 1);
        const std::vector<bool> locked{true, readOnly, readOnly, readOnly};
        for (std::int32_t k = 1; k <= 4; ++k) EXPECT_EQ(IsControlLocked(Text(x, k)), locked[k - 1]) << k;
        // The unit stands right of its value control, on its row.
        Form& window = x.ContentWindow()->Window();
        Control& unit = window.Item(u"ctrl_lbl", 3);
        EXPECT_GT(unit.Left(), Text(x, 2).Left() + Text(x, 2).Width());
        EXPECT_EQ(unit.Top(), window.Item(u"ctrl_lbl", 2).Top());
        // An empty value takes the computed date, "YYYYMMDD", and OK keeps it.
        const std::string today = Narrow(Text(x, 3).Text());
        EXPECT_EQ(today.size(), 8u);
        EXPECT_EQ(today.find_first_not_of("0123456789"), std::string::npos) << today;
        if (!readOnly) {
            Press(x, u"OK");
            scope.session().RunUntilIdle();
            EXPECT_NE(Narrow(x.UpdatedXml()).find("<when>" + today + "</when>"), std::string::npos);
        }
        x.DisposeDialog();
    }
}

}  // namespace
}  // namespace forms

namespace forms {
namespace {

// Two definitions that switch to each other through the jump list KIND,
// on the second tab of each; the note on the first.
struct Switchable {
    testsupport::TempDir root{"forms-show-switch"};
    XFDef x;
    Events events;

    std::string Definition(const char* own, const char* value, const char* to) const {
        return std::string("<order kind_ID_='KIND' kind_LIST_='A:A;B:B' kind_VALIDATIONRULE_='_LIST_'><kind/><note/><") +
               own + "/><X_DEF><If ID='KIND' VALUE='" + value + "'><XAD_PATH>" + Narrow(root.Win(std::string(to) + ".xad")) +
               "</XAD_PATH><XFD_PATH>" + Narrow(root.Win(std::string(to) + ".xfd")) + "</XFD_PATH></If></X_DEF></order>";
    }
    static std::string Form(const char* root) {
        return std::string("<") + root + "><xfd_header/><__TAB__ index='1' heading='Main'><note/></__TAB__>"
               "<__TAB__ index='2' heading='Choice'><kind/></__TAB__></" + root + ">";
    }
    Switchable() {
        root.Write("a.xad", Definition("A", "B", "b"));
        root.Write("b.xad", Definition("B", "A", "a"));
        root.Write("a.xfd", Form("FA"));
        root.Write("b.xfd", Form("FB"));
        DefinitionPlaces places;
        places.root = root.Win();
        x.SetDefinitionPlaces(places);
        x.SetModeless(true);
        x.SetSaveOnOK(false);
        x.SetXADef(root.Win("a.xad"));
        x.SetXFDef(root.Win("a.xfd"));
        x.SetInputXml(u"<order><kind>A</kind><note>old</note></order>");
        events.Bind(x);
    }
    std::string FormRoot() {
        std::vector<_com_ptr_t<IXMLDOMNode>> roots;
        dom::Select(x.FormDefinition(), u"/*", roots);
        return roots.empty() ? "" : Narrow(dom::NameOf(roots.front()));
    }
    Control& Kind() { return x.ContentWindow()->Window().Item(u"ctrl_cb", 1); }
};

// Picking a jump list's entry closes the frame and builds the dialog again
// from the include's definitions, over the values entered so far and on
// the tab that was shown; the host hears no end until the last dialog ends.
TEST(FormsXFDefShow, AJumpListSwitchesTheShownDialogToOtherDefinitions) {
    formstest::WindowScope scope;
    Switchable s;
    s.x.show();
    ASSERT_EQ(s.x.StatusId(), 0) << Narrow(s.x.StatusString());
    ASSERT_NE(s.x.Dialog(), nullptr);
    EXPECT_EQ(s.FormRoot(), "FA");
    Text(s.x, 1).SetText(u"entered");
    ASSERT_TRUE(s.x.Dialog()->Tabs().Select(2));
    const xmlWin* before = s.x.ContentWindow();
    s.Kind().SetListIndex(1);
    scope.session().RunUntilIdle();
    EXPECT_EQ(s.x.StatusId(), 0) << Narrow(s.x.StatusString());
    ASSERT_NE(s.x.Dialog(), nullptr);
    EXPECT_NE(s.x.ContentWindow(), before);
    EXPECT_EQ(s.FormRoot(), "FB");
    EXPECT_EQ(s.x.nLastTabIndex, 2);
    EXPECT_EQ(s.x.Dialog()->Tabs().Current(), 2);
    EXPECT_EQ(Text(s.x, 1).Text(), u"entered");
    EXPECT_EQ(s.Kind().ListIndex(), 1);
    std::vector<_com_ptr_t<IXMLDOMNode>> own;
    EXPECT_TRUE(dom::Select(s.x.Globals().xad_, u"//order/B", own));
    EXPECT_EQ(own.size(), 1u);
    // The rebuilt dialog runs the load procedure, not the start-up one.
    EXPECT_EQ(s.events.lines, (std::vector<std::string>{"script Ptq_Initialize", "script Ptq_Load"}));
    // The new dialog ends as any other.
    Press(s.x, u"OK");
    scope.session().RunUntilIdle();
    EXPECT_EQ(s.events.lines.back(), "EndDialog -1");
    EXPECT_NE(Narrow(s.x.UpdatedXml()).find("<note>entered</note>"), std::string::npos) << Narrow(s.x.UpdatedXml());
    EXPECT_NE(Narrow(s.x.UpdatedXml()).find("<kind>B</kind>"), std::string::npos);
    s.x.DisposeDialog();
    scope.session().RunUntilIdle();
}

// The frame of a dialog rebuilt by a switch stands where the last one
// stood, not at the header's place.
TEST(FormsXFDefShow, ARebuiltFrameStandsWhereTheLastOneStood) {
    formstest::WindowScope scope;
    Switchable s;
    for (const char* name : {"a", "b"}) {
        std::string form = Switchable::Form(name[0] == 'a' ? "FA" : "FB");
        const std::string header = "<xfd_header/>";
        form.replace(form.find(header), header.size(), "<xfd_header STARTUPPOSITION='MANUAL' LEFT='10' TOP='20'/>");
        s.root.Write(std::string(name) + ".xfd", form);
    }
    s.x.SetXFDef(s.root.Win("a.xfd"));
    s.x.show();
    ASSERT_NE(s.x.Dialog(), nullptr) << Narrow(s.x.StatusString());
    const HWND first = win32::HandleFromValue<HWND>(s.x.FrameWrapper()->hWnd());
    RECT r{};
    GetWindowRect(first, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    // The user moves the frame, then switches.
    SetWindowPos(first, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_TRUE(s.x.Dialog()->Tabs().Select(2));
    s.Kind().SetListIndex(1);
    scope.session().RunUntilIdle();
    ASSERT_NE(s.x.Dialog(), nullptr);
    EXPECT_EQ(s.FormRoot(), "FB");
    GetWindowRect(win32::HandleFromValue<HWND>(s.x.FrameWrapper()->hWnd()), &r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 150);
    s.x.DisposeDialog();
    scope.session().RunUntilIdle();
}

}  // namespace
}  // namespace forms

namespace forms {
namespace {

// A page taller than the room under the tab strip gets the scroll bar,
// whose moves scroll the page in lines under the strip; a page that fits
// hides it and starts at its top again.
TEST(FormsXFDefShow, ATallPageScrollsUnderTheTabStrip) {
    formstest::WindowScope scope;
    XFDef x;
    x.SetModeless(true);
    std::u16string form = u"<r><xfd_header HEIGHT='220'/><__TAB__ index='1' heading='Long'>";
    std::u16string input = u"<r>";
    for (int k = 0; k < 26; ++k) {
        const std::u16string name = u"e" + std::u16string(1, static_cast<char16_t>(u'a' + k));
        form += u"<" + name + u"/>";
        input += u"<" + name + u">v</" + name + u">";
    }
    form += u"</__TAB__><__TAB__ index='2' heading='Short'><last/></__TAB__></r>";
    x.SetXFDef(form);
    x.SetInputXml(input + u"<last>z</last></r>");
    x.show();
    ASSERT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
    ASSERT_NE(x.Dialog(), nullptr);
    FormDialog& d = *x.Dialog();
    DialogScroll& bar = d.ScrollBar();
    ASSERT_NE(bar.Window(), nullptr);
    ASSERT_EQ(d.TabTops().size(), 2u);
    ScrollRange expected;
    ASSERT_TRUE(TabScrollRange(d.TabTops(), 1, d.ClientHeight(), x.Globals().g_nTextExtY, 0, expected));
    ASSERT_GE(expected.max, 3);
    EXPECT_TRUE(bar.Shown());
    EXPECT_EQ(bar.Max(), expected.max);
    Control& pane = x.ContentWindow()->Window().Item(u"ctrls_f");
    const float atTop = static_cast<float>(PixelsToTwips(kTabStripHeight, true));
    EXPECT_EQ(pane.Top(), atTop);
    HWND content = x.ContentWindow()->Window().Window();
    const std::int32_t line = x.Globals().g_nTextExtY;
    struct Step {
        std::int32_t code, thumb, value;
    } steps[] = {
        {SB_LINEDOWN, 0, 1}, {SB_LINEDOWN, 0, 2}, {SB_LINEUP, 0, 1}, {SB_LINEUP, 0, 0}, {SB_LINEUP, 0, 0},
        {SB_BOTTOM, 0, expected.max}, {SB_LINEDOWN, 0, expected.max}, {SB_THUMBPOSITION, 1, 1}, {SB_TOP, 0, 0},
    };
    for (const Step& s : steps) {
        SendMessageW(content, WM_VSCROLL, MAKEWPARAM(s.code, s.thumb), reinterpret_cast<LPARAM>(bar.Window()));
        EXPECT_EQ(bar.Value(), s.value) << s.code;
        EXPECT_EQ(pane.Top(), static_cast<float>(PixelsToTwips(kTabStripHeight - line * s.value, true))) << s.code;
    }
    SendMessageW(content, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), reinterpret_cast<LPARAM>(bar.Window()));
    ASSERT_TRUE(d.Tabs().Select(2));
    EXPECT_FALSE(bar.Shown());
    EXPECT_EQ(pane.Top(), atTop);
    ASSERT_TRUE(d.Tabs().Select(1));
    EXPECT_TRUE(bar.Shown());
    EXPECT_EQ(bar.Value(), 0);
    x.DisposeDialog();
}

}  // namespace
}  // namespace forms

namespace forms {
namespace {

// A text element whose list is a bracket keyword gets its chooser beside
// its text box, on its row; a read-only dialog locks both.
TEST(FormsXFDefShow, PickerKeywordsPutTheirChooserBesideTheTextBox) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "editable");
        formstest::WindowScope scope;
        XFDef x;
        x.SetModeless(true);
        x.SetXADef(u"<order who_LIST_='[FILE=*.txt]' qty_LIST_='[DATE]' note_LIST_='no keyword'><who/><qty/><note/></order>");
        x.SetXFDef(u"<order><who/><qty/><note/></order>");
        x.SetInputXml(u"<order><who>a.txt</who><qty>20260101</qty><note>n</note></order>");
        x.Globals().g_bisReadOnly = readOnly;
        x.show();
        EXPECT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
        ASSERT_NE(x.ContentWindow(), nullptr);
        Form& window = x.ContentWindow()->Window();
        std::vector<Control*> sides;
        for (std::int32_t k : window.Indexes(u"ctrl_btn"))
            if (k > 0) sides.push_back(&window.Item(u"ctrl_btn", k));
        ASSERT_EQ(sides.size(), 2u);
        for (std::int32_t k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            Control& text = Text(x, k + 1);
            Control& side = *sides[static_cast<std::size_t>(k)];
            EXPECT_GT(side.Left(), text.Left() + text.Width());
            EXPECT_EQ(side.Top(), text.Top());
            EXPECT_TRUE(side.Visible());
            EXPECT_EQ(side.Enabled(), !readOnly);
            EXPECT_EQ(IsControlLocked(text), readOnly);
        }
        EXPECT_EQ(SplitTag(sides[0]->Tag()).at(2), u"FILE");
        EXPECT_EQ(SplitTag(sides[0]->Tag()).at(3), u"*.txt");
        EXPECT_EQ(SplitTag(sides[1]->Tag()).at(2), u"DATE");
        EXPECT_EQ(Text(x, 3).Text(), u"n");
        x.DisposeDialog();
    }
}

}  // namespace
}  // namespace forms
