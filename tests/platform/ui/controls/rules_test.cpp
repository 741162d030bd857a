// The notification rules the owners rely on, one case each, and the rule
// that a built-in control answers only its own messages.
#include "tests/platform/ui/controls/controls_fixture.h"

namespace {

using namespace ctltest;

class RulesTest : public ControlsTest {};

TEST_F(RulesTest, SetTextOnAnEditSendsUpdateThenChange) {
    HWND e = Make(WC_EDITW, 0, 10);
    // Creating the control may already have left notes. They are drained here because the
    // comparison below is exact and would count them.
    Take();
    SetWindowTextW(e, u"abc");
    // The lists are compared element by element, so the order is part of the rule: the update note
    // has to come before the change note, with nothing else around them.
    EXPECT_EQ(Take(), (Notes{"cmd 10 " + std::to_string(EN_UPDATE), "cmd 10 " + std::to_string(EN_CHANGE)}));
    EXPECT_EQ(Text(e), "abc");
}

TEST_F(RulesTest, SetCurSelAndSetCheckSendNothing) {
    HWND c = Make(WC_COMBOBOXW, CBS_DROPDOWNLIST, 11, 10, 10, 120, 200);
    HWND b = Make(WC_BUTTONW, BS_AUTOCHECKBOX, 12, 10, 50);
    for (const char16_t* t : {u"a", u"b", u"c"}) SendText(c, CB_ADDSTRING, 0, t);
    Take();
    // The message answers with the index it selected. The program's own choice and check below
    // must leave no notes, yet the text and the check state still have to follow them.
    EXPECT_EQ(Send(c, CB_SETCURSEL, 1), 1);
    Send(b, BM_SETCHECK, BST_CHECKED);
    EXPECT_EQ(Take(), Notes{});
    EXPECT_EQ(Text(c), "b");
    EXPECT_EQ(Send(b, BM_GETCHECK), BST_CHECKED);
}

TEST_F(RulesTest, AUsersComboChoiceSendsSelChange) {
    HWND c = Make(WC_COMBOBOXW, CBS_DROPDOWNLIST, 11, 10, 10, 120, 200);
    for (const char16_t* t : {u"a", u"b", u"c"}) SendText(c, CB_ADDSTRING, 0, t);
    Take();
    ASSERT_TRUE(session->Select(c, 2));
    const Notes n = Take();
    // Counted rather than compared as a whole list, since working the drop-down may send other
    // notes too. The rule is only that the choice is told exactly once.
    EXPECT_EQ(std::count(n.begin(), n.end(), "cmd 11 " + std::to_string(CBN_SELCHANGE)), 1) << ::testing::PrintToString(n) << session->Dump();
    EXPECT_EQ(Send(c, CB_GETCURSEL), 2);
    EXPECT_EQ(Text(c), "c");
}

TEST_F(RulesTest, TheCheckImageChangesWithItemChanged) {
    HWND lv = Make(WC_LISTVIEWW, LVS_REPORT, 13, 10, 10, 300, 200);
    // The first argument is the mask of style bits to change and the second their new values, so
    // passing the same bit twice sets it and leaves the others alone.
    Send(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    LVCOLUMNW col{LVCF_WIDTH | LVCF_TEXT, 0, 100, const_cast<LPWSTR>(u"Name"), 0, 0};
    Send(lv, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.pszText = const_cast<LPWSTR>(u"one");
    Send(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    Take();
    // The hook's text is appended to the note, hence its leading space. An empty string leaves
    // notes with other codes as they were.
    describe = [](const NMHDR* nm) {
        if (nm->code != LVN_ITEMCHANGED) return std::string();
        const auto* v = reinterpret_cast<const NMLISTVIEW*>(nm);
        return " item=" + std::to_string(v->iItem) + " old=" + std::to_string(v->uOldState) +
               " new=" + std::to_string(v->uNewState);
    };
    // On input the left field says which part of the item is wanted; the call then overwrites the
    // whole rectangle with the bounds of item 0.
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    Send(lv, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    // Four pixels in from the left and halfway down the row falls on the check image, so the click
    // toggles the box.
    session->ClickAt(lv, POINT{4, (r.top + r.bottom) / 2});
    // State image 1 is unchecked and 2 is checked, and the macro shifts the index left by 12 bits,
    // so the note must read old=4096 new=8192.
    const std::string changed = "notify 13 " + Code(LVN_ITEMCHANGED) + " item=0 old=" +
                                std::to_string(INDEXTOSTATEIMAGEMASK(1)) + " new=" + std::to_string(INDEXTOSTATEIMAGEMASK(2));
    const Notes n = Take();
    EXPECT_NE(std::find(n.begin(), n.end(), changed), n.end()) << ::testing::PrintToString(n);
    EXPECT_TRUE(ListView_GetCheckState(lv, 0));
}

TEST_F(RulesTest, AnotherMessageToABuiltInControlIsRecorded) {
    // Empties the record before the loop, where each case expects exactly one entry.
    ui::TakeUnimplemented();
    const struct {
        const char16_t* cls;
        UINT msg;
    } cases[] = {{WC_BUTTONW, WM_USER + 77}, {WC_EDITW, WM_USER + 200}, {WC_LISTVIEWW, LVM_FIRST + 200},
                 {WC_TREEVIEWW, TVM_FIRST + 99}, {TOOLTIPS_CLASSW, WM_USER + 90},
                 {WC_EDITW, 0x00C7},          // an edit message not in the table
                 {WC_LISTBOXW, 0x019D},       // a list box message not in the table
                 {WC_COMBOBOXW, 0x0155},      // a combo box message not in the table
                 {WC_STATICW, BM_GETCHECK}};  // a button message to a static
    for (const auto& c : cases) {
        HWND h = Make(c.cls, 0, 20);
        Send(h, c.msg);
        // Taking the record also clears it. Its single entry must be the message just sent, so
        // creating the control may not record anything either.
        const auto got = ui::TakeUnimplemented();
        ASSERT_EQ(got.size(), 1u) << uitest::Name(h);
        EXPECT_EQ(got[0].className, c.cls);
        EXPECT_EQ(got[0].message, c.msg);
        DestroyWindow(h);
    }
    // The last window was destroyed after the last take, so this also shows that destroying a
    // control records nothing.
    EXPECT_TRUE(ui::TakeUnimplemented().empty());
}

TEST_F(RulesTest, EveryControlClassIsBuiltIn) {
    const auto names = ui::BuiltInClassNames();
    for (const char16_t* n : {WC_BUTTONW, WC_STATICW, WC_EDITW, WC_LISTBOXW, WC_COMBOBOXW, WC_COMBOLBOXW, WC_SCROLLBARW,
                              UPDOWN_CLASSW, TRACKBAR_CLASSW, WC_TABCONTROLW, WC_LISTVIEWW, WC_TREEVIEWW, TOOLTIPS_CLASSW})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end());
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // The structure size has to be set before the call. With a null instance the lookup finds the
    // classes the system itself provides.
    EXPECT_TRUE(GetClassInfoExW(nullptr, WC_LISTVIEWW, &wc));
}

}  // namespace

namespace {

using namespace ctltest;

class DoubleClickTest : public ControlsTest {};

TEST_F(DoubleClickTest, OnlyClassesWithDblClksGetThem) {
    HWND plain = Child(parent, u"plain", 90, 10, 10, 80, 20);  // the log class: no CS_DBLCLKS
    HWND lb = Make(WC_LISTBOXW, LBS_NOTIFY, 91, 10, 100, 100, 60);
    SendText(lb, LB_ADDSTRING, 0, u"a");
    uitest::Log().clear();
    // The clock does not move between these two clicks, so they would pair up on a class that has
    // the style. Without it the second press must arrive as another plain button-down.
    session->Click(plain);
    session->Click(plain);
    EXPECT_EQ(Only({"WM_LBUTTONDOWN"}), (std::vector<std::string>{"plain WM_LBUTTONDOWN", "plain WM_LBUTTONDOWN"}));
    Take();
    const POINT p{10, 5};
    // First click of the series, at (10, 5). The three that follow are each judged against the
    // click just before them.
    session->ClickAt(lb, p);
    session->MoveClock(501);  // too late: two clicks
    session->ClickAt(lb, p);
    session->MoveClock(100);
    session->ClickAt(lb, POINT{p.x + 3, p.y});  // too far: two clicks
    session->MoveClock(100);
    // Measured from the third click, this one is 0 across and 2 down after 100 ms, so those two
    // pair up. Measured from the first point it would be 3 across, which was already too far.
    session->ClickAt(lb, POINT{p.x + 3, p.y + 2});  // soon and near: a double-click
    const Notes n = Take();
    EXPECT_EQ(std::count(n.begin(), n.end(), "cmd 91 " + std::to_string(LBN_DBLCLK)), 1) << ::testing::PrintToString(n);
}

}  // namespace
