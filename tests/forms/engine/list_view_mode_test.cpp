#include "forms/engine/ListViewMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "forms/controls/ListView.h"
#include "forms/controls/XmlTree.h"
#include "forms/engine/Dialog.h"
#include "forms/engine/Dom.h"
#include "forms/engine/XFDef.h"
#include "forms/model/CmdBar.h"
#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "forms/windows/Frame.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/input.h"
#include "platform/ui/controls/treeview.h"
#include "platform/ui/metrics.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/TempDir.h"

using formstest::U8;

namespace forms {
namespace {

std::string Shown(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c == 0 ? '|' : static_cast<char>(c);
    return out;
}

// Three levels of folders: the root (Docs, Pics, notes), Docs (Deep,
// Readme) and Docs/Deep (Leaf); a text box for the input's note below the
// list.
constexpr char16_t kForm[] =
    u"<root><xfd_header view_type='ListView' caption='Files'><cmdBar><BUTTON command='OK' caption='&amp;OK'/>"
    u"<BUTTON command='CANCEL' caption='&amp;Cancel'/></cmdBar>"
    u"<list_fields><Name width='20'/><Size width='6'/></list_fields>"
    u"<list_values>"
    u"<notes icon='file' Name='' Size='3'/>"
    u"<Docs icon='fldr' Name='' Size=''><Readme icon='file' Name='' Size='9'/>"
    u"<Deep icon='fldr' Name='' Size=''><Leaf icon='file' Name='' Size='1'/></Deep></Docs>"
    u"<Pics icon='fldr' Name='' Size=''><Cat icon='file' Name='' Size='2'/></Pics>"
    u"</list_values></xfd_header><note/></root>";
constexpr char16_t kInput[] = u"<root><note>old</note></root>";

// A modeless list-view dialog whose host writes every Notify to the log.
struct ListDialog {
    formstest::WindowScope scope;
    testsupport::TempDir dir;
    XFDef x;
    std::vector<std::string> log;
    std::size_t questions = 0;
    std::function<void(EventInfo&)> onNotify;

    explicit ListDialog(const char16_t* form = kForm, std::int32_t width = -1) {
        x.SetModeless(true);
        x.SetAllowPopups(true);
        x.SetXFDef(form);
        x.SetInputXml(kInput);
        x.SetOutputXml(dir.Win("out.xml"));
        if (width >= 0) x.Setwidth(width);
        x.setProperty(u"ListViewSort", u"LVSORTASC");
        x.hostEvents.Notify = [this](Control* sender, EventInfo& e) {
            log.push_back("Notify " + U8(e.Name) + " " + U8(e.Id) + " path=" + U8(e.szUserData0) + " sel=" +
                          U8(e.szUserData1) + " key=" + std::to_string(e.KeyCode) + " args=" + Shown(e.Args) +
                          (sender ? " sender" : ""));
            if (onNotify) onNotify(e);
        };
    }
    void Show() {
        x.show();
        ASSERT_NE(x.ContentWindow(), nullptr);
        ASSERT_TRUE(x.ContentWindow()->HasListView());
        scope.session().RunUntilIdle();
    }
    ListView& lv() { return x.ContentWindow()->mlv(); }
    Control& Note() { return x.ContentWindow()->Window().Item(u"ctrl_txt", 1); }
    std::string Rows() {
        std::string out;
        for (const auto& r : lv().RowTexts()) out += (out.empty() ? "" : ",") + U8(r.substr(0, r.find(u'\0')));
        return out;
    }
    int Index(const char* name) {
        const auto& rows = lv().RowTexts();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (U8(rows[i].substr(0, rows[i].find(u'\0'))) == name) return static_cast<int>(i);
        ADD_FAILURE() << "no row " << name;
        return 0;
    }
    POINT RowPoint(int i) {
        RECT r{};
        r.left = LVIR_LABEL;
        SendMessageW(lv().List(), LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        return POINT{r.left + 4, (r.top + r.bottom) / 2};
    }
    // The questions asked since the last step, then the rows now shown.
    void Step(const std::string& what) {
        log.push_back(what);
        const auto& calls = scope.session().ModalCalls();
        for (; questions < calls.size(); ++questions)
            log.push_back("ask \"" + U8(calls[questions].text) + "\" " + U8(calls[questions].caption) + " style " +
                          std::to_string(calls[questions].style));
        log.push_back("rows " + Rows() + " level " + std::to_string(lv().Level()) +
                      (x.Globals().g_bIsDirty ? " dirty" : ""));
    }
    void DoubleClick(const char* name, const char* answer = nullptr) {
        if (answer) scope.session().Respond(u"Ptq", std::u16string(answer, answer + std::char_traits<char>::length(answer)));
        const POINT p = RowPoint(Index(name));
        scope.session().ClickAt(lv().List(), p);
        scope.session().ClickAt(lv().List(), p);
        scope.session().RunUntilIdle();
        Step(std::string("double click ") + name + (answer ? std::string(" answer ") + answer : ""));
    }
    // A key on the row selected first.
    void Key(const char* name, UINT vk) {
        lv().SetSelectedIndex(static_cast<std::int16_t>(Index(name) + 1));
        SetFocus(lv().List());
        scope.session().Key(vk);
        scope.session().RunUntilIdle();
        Step(std::string(vk == VK_RETURN ? "Enter on " : "Backspace on ") + name);
    }
    void Type(const char16_t* text) {
        Note().SetText(text);
        scope.session().RunUntilIdle();
    }
};

// The scenario: a list-view dialog over three levels of folders opened and
// walked in and out by double clicks, Enter and Backspace; with unsaved
// values a double click asks first: Cancel stays (values still unsaved),
// No goes on without writing them, Yes writes and saves them.
TEST(FormsListViewDialog, NavigatesThreeLevelsWithTheSaveQuestion) {
    ListDialog d;
    d.Show();
    d.Step("shown");
    d.DoubleClick("Docs");
    d.Key("Deep", VK_RETURN);
    d.Key("..", VK_BACK);
    d.Type(u"typed once");
    d.DoubleClick("..", "Cancel");
    d.DoubleClick("..", "No");
    const std::u16string afterNo = d.x.UpdatedXml();
    d.Type(u"typed twice");
    d.DoubleClick("Pics", "Yes");
    d.Key("Cat", VK_BACK);
    // A step into a folder leaves no row selected (empty attributes); only
    // Init sorts, so the levels opened later show document order.
    const std::vector<std::string> want = {
        "shown",
        "rows Docs,Pics,notes level 0",
        "Notify Click PtqListView path=/ sel=Docs key=0 args=icon|fldr;Name|;Size|",
        "Notify DblClick PtqListView path=/Docs sel=Docs key=0 args=",
        "double click Docs",
        "rows ..,Readme,Deep level 1",
        "Notify DblClick PtqListView path=/Docs/Deep sel=Deep key=13 args=",
        "Enter on Deep",
        "rows ..,Leaf level 2",
        "Notify DblClick PtqListView path=/Docs sel=.. key=8 args=icon|fldr;Name|;Size|",
        "Notify Click PtqListView path=/Docs sel=Deep key=8 args=icon|fldr;Name|;Size|",
        "Backspace on ..",
        "rows ..,Readme,Deep level 1",
        // Unsaved: Cancel keeps the level and the values marked.
        "Notify Click PtqListView path=/Docs sel=.. key=0 args=",
        "double click .. answer Cancel",
        "ask \"Do you want to save changes?\" Ptq style 51",
        "rows ..,Readme,Deep level 1 dirty",
        "Notify Click PtqListView path=/Docs sel=.. key=0 args=",
        "Notify DblClick PtqListView path=/ sel=.. key=0 args=",
        "double click .. answer No",
        "ask \"Do you want to save changes?\" Ptq style 51",
        "rows notes,Docs,Pics level 0",
        "Notify Click PtqListView path=/ sel=Pics key=0 args=icon|fldr;Name|;Size|",
        "Notify DblClick PtqListView path=/Pics sel=Pics key=0 args=",
        "double click Pics answer Yes",
        "ask \"Do you want to save changes?\" Ptq style 51",
        "rows ..,Cat level 1",
        "Notify DblClick PtqListView path=/ sel=Cat key=8 args=",
        "Notify Click PtqListView path=/ sel=Pics key=8 args=icon|fldr;Name|;Size|",
        "Backspace on Cat",
        "rows notes,Docs,Pics level 0",
    };
    EXPECT_EQ(d.log, want);
    // No dropped the first text without writing it; Yes wrote and saved
    // the second.
    EXPECT_EQ(afterNo.find(u"typed once"), std::u16string::npos);
    EXPECT_NE(U8(d.x.UpdatedXml()).find("<note>typed twice</note>"), std::string::npos) << U8(d.x.UpdatedXml());
    _com_ptr_t<IXMLDOMDocument> saved = dom::NewDocument();
    ASSERT_TRUE(dom::LoadFile(saved, d.dir.Win("out.xml")));
    EXPECT_NE(U8(dom::XmlOf(saved)).find("<note>typed twice</note>"), std::string::npos);
    EXPECT_FALSE(d.x.Globals().g_bIsDirty);
    d.x.DisposeDialog();
}

// A host that hands the list new lists while it hears a double click: the
// list shows them from its root once the click is on ".." or Backspace
// (a folder just opened has no row selected, so its attributes are empty);
// a double click on a file fills nothing again.
TEST(FormsListViewDialog, AHostsListsFillTheListAfterUpOrBackspace) {
    const char* ways[] = {"double click", "Backspace"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        ListDialog d;
        d.onNotify = [&](EventInfo& e) {
            if (e.Name != u"DblClick") return;
            d.x.setProperty(u"LIST_FIELDS", u"<list_fields><Name width='20'/></list_fields>");
            d.x.setProperty(u"LIST_VALUES", u"<list_values><b icon='file' Name=''/><a icon='fldr' Name=''/></list_values>");
        };
        d.Show();
        d.DoubleClick("notes");
        EXPECT_EQ(d.Rows(), "Docs,Pics,notes");
        d.DoubleClick("Docs");
        EXPECT_EQ(d.Rows(), "..,Readme,Deep");
        if (way == ways[0])
            d.DoubleClick("..");
        else
            d.Key("Readme", VK_BACK);
        EXPECT_EQ(d.Rows(), "a,b");
        EXPECT_EQ(d.lv().Level(), 0);
        // The lists the host gave are the ones a rebuild keeps.
        EXPECT_NE(U8(d.x.szLvHeaderXml).find("<b icon=\"file\""), std::string::npos) << U8(d.x.szLvHeaderXml);
        d.x.DisposeDialog();
    }
}

TEST(FormsListViewDialog, TheViewTypeOfTheHeader) {
    const struct {
        const char16_t* form;
        eViewType want;
    } cases[] = {
        {u"<r><xfd_header view_type='ListView'/></r>", vListView},
        {u"<r><xfd_header view_type='LISTVIEW'/></r>", vListView},
        {u"<r><xfd_header view_type='form'/></r>", vDefault},
        {u"<r><xfd_header/></r>", vDefault},
        {u"<r><x view_type='listview'/></r>", vDefault},
    };
    for (const auto& c : cases) {
        _com_ptr_t<IXMLDOMDocument> d = dom::NewDocument();
        ASSERT_TRUE(dom::LoadText(d, c.form));
        EXPECT_EQ(GetViewType(d), c.want) << U8(c.form);
    }
    EXPECT_EQ(GetViewType(nullptr), vDefault);
}

TEST(FormsListViewDialog, TheSaveQuestionByAnswer) {
    const struct {
        bool dirty;
        std::int32_t answer;
        bool asked, saved, cancel, dirtyAfter;
    } cases[] = {
        {false, kAnswerCancel, false, false, false, false},  // no changes: no question
        {true, kAnswerCancel, true, false, true, true},
        {true, kAnswerNo, true, false, false, false},
        {true, kAnswerYes, true, true, false, false},
    };
    for (const auto& c : cases) {
        clssGlobals_ g;
        g.g_bIsDirty = c.dirty;
        bool asked = false, saved = false, cancel = false;
        AskSaveBeforeOpen(
            g, [&] { asked = true; return c.answer; }, [&] { saved = true; }, cancel);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(cancel, c.cancel);
        EXPECT_EQ(g.g_bIsDirty, c.dirtyAfter);
    }
}

// Only the list view and its bottom frame stay visible; the frame's own
// children are left as they are.
TEST(FormsListViewDialog, ShowListViewOnlyHidesTheOtherControls) {
    formstest::WindowScope scope;
    Form form{u"f", u"f", 6000, 4500};
    form.Add(formstest::Desc(ControlKind::Label, u"lbl"));
    form.Add(formstest::Desc(ControlKind::TextBox, u"txt"));
    form.Add(formstest::Desc(ControlKind::Frame, u"bctrl_frm"));
    ControlDesc inner = formstest::Desc(ControlKind::CommandButton, u"btn");
    inner.container = u"bctrl_frm";
    form.Add(inner);
    ListView lv(form.Window(), 0, 0, 200, 100);
    form.Show();
    EXPECT_TRUE(ShowListViewOnly(form));
    EXPECT_FALSE(form.Item(u"lbl").Visible());
    EXPECT_FALSE(form.Item(u"txt").Visible());
    EXPECT_TRUE(form.Item(u"bctrl_frm").Visible());
    EXPECT_TRUE(IsWindowVisible(lv.Window()));
}

// "ListViewSort" lvsortdes (any case) shows each group in descending order.
TEST(FormsListViewDialog, ListViewSortDescending) {
    ListDialog d;
    d.x.setProperty(u"ListViewSort", u"lvsortdes");
    d.Show();
    EXPECT_EQ(d.lv().SortOrder(), 2);
    EXPECT_EQ(d.Rows(), "Pics,Docs,notes");
    d.x.DisposeDialog();
}

// Without a host width the list keeps its smallest width rather than a
// negative one; with one, the host width less the scroll bar and border;
// the controls start 15 pixels below it.
TEST(FormsListViewDialog, TheListsPlaceWithAndWithoutAHostWidth) {
    const ViewBox none = ListViewBox(-1, -1);
    EXPECT_EQ(none.left, 10);
    EXPECT_EQ(none.top, 10);
    EXPECT_EQ(none.width, kListViewMinimum - 10);
    EXPECT_EQ(none.height, 150);
    const ViewBox sized = ListViewBox(600, 400);
    EXPECT_EQ(sized.width, 600 - GetSystemMetrics(SM_CXHTHUMB) - GetSystemMetrics(SM_CXBORDER) - 10);
    EXPECT_EQ(sized.height, 320);

    ListDialog d;
    d.Show();
    RECT r{};
    GetWindowRect(d.lv().Window(), &r);
    EXPECT_EQ(r.right - r.left, kListViewMinimum - 10);
    EXPECT_EQ(r.bottom - r.top, 150);
    EXPECT_TRUE(IsWindowVisible(d.lv().Window()));
    EXPECT_EQ(forms::TwipsToPixels(static_cast<std::int32_t>(d.Note().Top()), true), 10 + 150 + 15);
    d.x.DisposeDialog();
}

// A rebuild of a dialog whose list was filled forces the list-view mode
// with the kept lists, also for a definition that lacks them, and opens the
// list at the folder shown last.
TEST(FormsListViewDialog, ARebuildKeepsTheListsAndTheFolder) {
    ListDialog d;
    d.Show();
    d.DoubleClick("Docs");
    d.x.DisposeDialog();
    d.x.SetXFDef(u"<root><xfd_header caption='Other'/><note/></root>");
    d.Show();
    EXPECT_EQ(d.Rows(), "..,Deep,Readme");  // Init sorts
    EXPECT_EQ(d.lv().Level(), 1);
    EXPECT_EQ(GetViewType(d.x.FormDefinition()), vListView);
    d.x.DisposeDialog();
}

// A definition that asks for no list shows none; one whose list does not
// fill drops the kept state and hides the list.
TEST(FormsListViewDialog, AListThatDoesNotFillIsDropped) {
    ListDialog d(u"<root><xfd_header view_type='listview' caption='c'><list_values/></xfd_header><note/></root>");
    d.x.SetListViewShown(false);
    d.x.show();
    ASSERT_NE(d.x.ContentWindow(), nullptr);
    ASSERT_TRUE(d.x.ContentWindow()->HasListView());
    EXPECT_FALSE(IsWindowVisible(d.lv().Window()));
    EXPECT_FALSE(d.x.ListViewShown());
    EXPECT_TRUE(d.x.szLvHeaderXml.empty());
    EXPECT_EQ(d.x.nLvSelIndex, -1);
    d.x.DisposeDialog();
}

// TreeViewDisplay yes without a host size: the tree of the input, 250
// pixels high and of its smallest width, and no element control.
TEST(FormsListViewDialog, TheTreeDisplayWithoutAHostSize) {
    const ViewBox box = TreeViewBox(-1, -1);
    EXPECT_EQ(box.height, kTreeViewHeight);
    EXPECT_EQ(box.width, kListViewMinimum);
    EXPECT_EQ(TreeViewBox(500, 400).width, 470);
    EXPECT_EQ(TreeViewBox(500, 400).height, 330);

    ListDialog d(u"<root><xfd_header caption='Tree'/><note/></root>");
    d.x.setProperty(u"TreeViewDisplay", u"yes");
    d.x.show();
    ASSERT_NE(d.x.ContentWindow(), nullptr);
    HWND tree = GetDlgItem(d.x.ContentWindow()->Window().Window(), kTreeViewId);
    ASSERT_NE(tree, nullptr);
    RECT r{};
    GetWindowRect(tree, &r);
    EXPECT_EQ(r.bottom - r.top, kTreeViewHeight);
    EXPECT_EQ(r.right - r.left, kListViewMinimum);
    EXPECT_GE(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 3);  // root, note, its text
    const std::vector<std::int32_t> texts = d.x.ContentWindow()->Window().Indexes(u"ctrl_txt");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), 1), 0);
    d.x.DisposeDialog();
}

}  // namespace
}  // namespace forms
