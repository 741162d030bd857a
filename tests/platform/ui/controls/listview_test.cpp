// The list view: columns, items, state and its notifications, check boxes
// by click and space, sorting by callback, hit tests, bounded texts,
// callbacks, label editing and the delete notifications.
#include "tests/platform/ui/controls/controls_fixture.h"

namespace {

using namespace ctltest;

// The sort test stores a pointer to one of these as each item's lParam, and the comparison reads
// its texts from there.
struct Row {
    std::u16string cols[3];
};

class ListViewTest : public ControlsTest {
protected:
    // The id 30 is the one N() expects, and the column widths of 100 and the height of 300 are
    // what the click, hit-test and paging tests reckon with.
    HWND MakeReport(DWORD style = 0, DWORD ex = 0) {
        HWND lv = Make(WC_LISTVIEWW, LVS_REPORT | style, 30, 10, 10, 400, 300);
        // The same bits serve as mask and value, so other extended styles are left as they are.
        if (ex) Send(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
        const char16_t* names[] = {u"Name", u"Size", u"Kind"};
        for (int i = 0; i < 3; ++i) {
            LVCOLUMNW c{LVCF_TEXT | LVCF_WIDTH, 0, 100, const_cast<LPWSTR>(names[i]), 0, 0};
            EXPECT_EQ(Send(lv, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c)), i);
        }
        return lv;
    }
    // The default index lies far past the end, which appends; the result is the index the item
    // really got.
    int Add(HWND lv, const char16_t* label, LPARAM param = 0, int at = 1000) {
        LVITEMW it{};
        it.mask = LVIF_TEXT | LVIF_PARAM;
        it.iItem = at;
        it.pszText = const_cast<LPWSTR>(label);
        it.lParam = param;
        return static_cast<int>(Send(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    }
    // The item index travels in wParam; the structure supplies only the column and the text.
    void SetSub(HWND lv, int i, int sub, const char16_t* text) {
        LVITEMW it{};
        it.iSubItem = sub;
        it.pszText = const_cast<LPWSTR>(text);
        EXPECT_TRUE(Send(lv, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it)));
    }
    std::string Get(HWND lv, int i, int sub) {
        // Zeroed, so a query that writes nothing reads as an empty string. Texts must be shorter
        // than 64 units and plain ASCII.
        char16_t b[64] = {};
        LVITEMW it{};
        it.iSubItem = sub;
        it.pszText = b;
        it.cchTextMax = 64;
        Send(lv, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
        std::string s;
        for (const char16_t* p = b; *p; ++p) s += static_cast<char>(*p);
        return s;
    }
    std::vector<std::string> Column(HWND lv, int sub) {
        std::vector<std::string> out;
        for (int i = 0; i < Send(lv, LVM_GETITEMCOUNT); ++i) out.push_back(Get(lv, i, sub));
        return out;
    }
    void DescribeChanges() {
        // The text returned here is added to the note. Codes other than these three give an empty
        // string before the cast, because not every notification carries an NMLISTVIEW.
        describe = [](const NMHDR* nm) {
            if (nm->code != LVN_ITEMCHANGED && nm->code != LVN_ITEMCHANGING && nm->code != LVN_DELETEITEM)
                return std::string();
            const auto* v = reinterpret_cast<const NMLISTVIEW*>(nm);
            return " item=" + std::to_string(v->iItem) + " old=" + std::to_string(v->uOldState) +
                   " new=" + std::to_string(v->uNewState) + " param=" + std::to_string(v->lParam);
        };
    }
};

// Builds the note expected from list view 30; the second argument is the text added by
// DescribeChanges().
std::string N(UINT code, const std::string& rest = "") { return "notify 30 " + Code(code) + rest; }

TEST_F(ListViewTest, ItemsColumnsAndErrorValues) {
    HWND lv = MakeReport();
    EXPECT_EQ(Add(lv, u"b"), 0);
    // Inserting at 0 pushes "b" to index 1, which is why the column text below goes to item 1.
    EXPECT_EQ(Add(lv, u"a", 0, 0), 0);
    SetSub(lv, 1, 2, u"kind");
    EXPECT_EQ(Column(lv, 0), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Get(lv, 1, 2), "kind");
    EXPECT_EQ(Get(lv, 1, 1), "");
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    // A negative index is refused, though one past the end appends.
    it.iItem = -1;
    EXPECT_EQ(Send(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)), -1);
    it.iItem = 0;
    // An insert creates a whole row, so naming a later column is refused.
    it.iSubItem = 1;
    EXPECT_EQ(Send(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)), -1);
    Take();
    // With two items and three columns, 2 and 3 are the first bad indexes. LVM_GETNEXTITEM starts
    // after the index given, so -1 finds item 0 and 1 finds nothing.
    const struct {
        UINT msg;
        WPARAM wp;
        LRESULT want;
    } cases[] = {{LVM_DELETEITEM, 2, FALSE},        {LVM_DELETEITEM, static_cast<WPARAM>(-1), FALSE},
                 {LVM_GETITEMSTATE, 5, 0},          {LVM_ENSUREVISIBLE, 2, FALSE},
                 {LVM_GETCOLUMNWIDTH, 3, 0},        {LVM_DELETECOLUMN, 3, FALSE},
                 {LVM_GETNEXTITEM, static_cast<WPARAM>(-1), 0}, {LVM_GETNEXTITEM, 1, -1},
                 {LVM_GETITEMCOUNT, 0, 2},          {LVM_EDITLABELW, 4, 0}};
    for (const auto& c : cases) EXPECT_EQ(Send(lv, c.msg, c.wp), c.want) << std::hex << c.msg;
    // The left member is input here: it says which part of the item is wanted before the rectangle
    // is filled in.
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    EXPECT_FALSE(Send(lv, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)));
    it = LVITEMW{};
    it.mask = LVIF_TEXT;
    it.iItem = 9;
    EXPECT_FALSE(Send(lv, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    EXPECT_FALSE(Send(lv, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    it.iItem = 0;
    it.iSubItem = 7;  // no such column
    EXPECT_FALSE(Send(lv, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    EXPECT_EQ(Column(lv, 0), (std::vector<std::string>{"a", "b"}));
    // Refused calls must leave the owner undisturbed as well as the items.
    EXPECT_EQ(Take(), Notes{});
    EXPECT_EQ(Send(lv, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0)), TRUE);
    // The heading "Name" has four characters at 6 pixels each, plus 12 for the margins, which
    // makes 36.
    EXPECT_EQ(Send(lv, LVM_GETCOLUMNWIDTH, 0), 4 * 6 + 12);
}

TEST_F(ListViewTest, TextIsCutAtTheCallersSize) {
    HWND lv = MakeReport();
    Add(lv, u"abcdefgh");
    char16_t b[8];
    std::fill(std::begin(b), std::end(b), u'#');
    LVITEMW it{};
    it.pszText = b;
    // The size counts the terminator, so three characters are copied and the fifth element keeps
    // its filler.
    it.cchTextMax = 4;
    EXPECT_EQ(Send(lv, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&it)), 3);
    EXPECT_EQ(std::u16string(b, 5), (std::u16string{u'a', u'b', u'c', 0, u'#'}));
    // Size 0 forbids any write, even of a terminator.
    it.cchTextMax = 0;
    b[0] = u'#';
    EXPECT_EQ(Send(lv, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&it)), 0);
    EXPECT_EQ(b[0], u'#');
    it.cchTextMax = 8;
    // A missing item also gives 0, but as there is room the buffer is ended at once, so old text
    // cannot be read as the answer.
    EXPECT_EQ(Send(lv, LVM_GETITEMTEXTW, 5, reinterpret_cast<LPARAM>(&it)), 0);
    EXPECT_EQ(b[0], 0);
    it.mask = LVIF_TEXT;
    it.iItem = 0;
    // LVM_GETITEMW keeps to the same limit as LVM_GETITEMTEXTW: size 2 gives "a" and the
    // terminator.
    it.cchTextMax = 2;
    EXPECT_TRUE(Send(lv, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    EXPECT_EQ(std::u16string(b, 2), (std::u16string{u'a', 0}));
    char16_t h[3];
    // The heading "Name" is cut to "Na" by a size of 3.
    LVCOLUMNW c{LVCF_TEXT, 0, 0, h, 3, 0};
    EXPECT_TRUE(Send(lv, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&c)));
    EXPECT_EQ(std::u16string(h, 3), (std::u16string{u'N', u'a', 0}));
}

TEST_F(ListViewTest, StateChangesSendChangingThenChanged) {
    HWND lv = MakeReport(LVS_SINGLESEL);
    Add(lv, u"a", 100);
    Add(lv, u"b", 101);
    DescribeChanges();
    Take();
    LVITEMW st{};
    // The mask says which bits the call may change; the state gives their new values.
    st.stateMask = LVIS_SELECTED;
    st.state = LVIS_SELECTED;
    Send(lv, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&st));
    // The value 2 is LVIS_SELECTED, and param is the lParam given to Add(). Both notes describe
    // the same step, one before it happens and one after.
    EXPECT_EQ(Take(), (Notes{N(LVN_ITEMCHANGING, " item=0 old=0 new=2 param=100"), N(LVN_ITEMCHANGED, " item=0 old=0 new=2 param=100")}));
    Send(lv, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&st));  // no change: nothing
    EXPECT_EQ(Take(), Notes{});
    Send(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));  // single selection moves
    // Item 0 is fully deselected, with both of its notes, before item 1 is selected.
    EXPECT_EQ(Take(), (Notes{N(LVN_ITEMCHANGING, " item=0 old=2 new=0 param=100"), N(LVN_ITEMCHANGED, " item=0 old=2 new=0 param=100"),
                             N(LVN_ITEMCHANGING, " item=1 old=0 new=2 param=101"), N(LVN_ITEMCHANGED, " item=1 old=0 new=2 param=101")}));
    answers[LVN_ITEMCHANGING] = [](const NMHDR*) -> LRESULT { return TRUE; };  // the owner refuses
    // A zero state under the selected mask asks to deselect. As the owner answers TRUE, the item
    // must stay selected by every way of asking.
    st.state = 0;
    Send(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));
    EXPECT_EQ(Send(lv, LVM_GETITEMSTATE, 1, LVIS_SELECTED), LVIS_SELECTED);
    EXPECT_EQ(Send(lv, LVM_GETSELECTEDCOUNT), 1);
    EXPECT_EQ(Send(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
}

TEST_F(ListViewTest, CheckBoxesByClickAndSpace) {
    HWND lv = MakeReport(0, LVS_EX_CHECKBOXES);
    Add(lv, u"a");
    Add(lv, u"b");
    EXPECT_FALSE(ListView_GetCheckState(lv, 0));
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    Send(lv, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    LVHITTESTINFO hi{};
    // With check boxes on, x = 4 falls on the box and x = 40 on the label; y = 290 below is under
    // both rows.
    hi.pt = POINT{4, r.top + 3};
    EXPECT_EQ(Send(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)), 1);
    EXPECT_EQ(hi.flags, static_cast<UINT>(LVHT_ONITEMSTATEICON));
    hi.pt = POINT{40, r.top + 3};
    Send(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(hi.flags, static_cast<UINT>(LVHT_ONITEMLABEL));
    hi.pt = POINT{40, 290};
    EXPECT_EQ(Send(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)), -1);
    EXPECT_EQ(hi.flags, static_cast<UINT>(LVHT_NOWHERE));
    DescribeChanges();
    Take();
    session->ClickAt(lv, POINT{4, r.top + 3});
    EXPECT_TRUE(ListView_GetCheckState(lv, 1));
    // The check mark is kept as a state image index, 1 for clear and 2 for set.
    // INDEXTOSTATEIMAGEMASK shifts it left by 12 bits, so the states read 4096 and 8192.
    const std::string on = N(LVN_ITEMCHANGED, " item=1 old=" + std::to_string(INDEXTOSTATEIMAGEMASK(1)) +
                                                  " new=" + std::to_string(INDEXTOSTATEIMAGEMASK(2)) + " param=0");
    Notes n = Take();
    // The click may raise other notes too, so only this one is counted; a second copy would mean
    // the box was toggled or reported twice.
    EXPECT_EQ(std::count(n.begin(), n.end(), on), 1) << ::testing::PrintToString(n);
    EXPECT_EQ(Send(lv, LVM_GETSELECTEDCOUNT), 0);  // a click on the box does not select
    // Space works on the focused item, so the row is selected first.
    ASSERT_TRUE(session->Select(lv, 0));
    session->Key(VK_SPACE);
    EXPECT_TRUE(ListView_GetCheckState(lv, 0));
    session->Key(VK_SPACE);
    EXPECT_FALSE(ListView_GetCheckState(lv, 0));
    ListView_SetCheckState(lv, 0, TRUE);
    EXPECT_TRUE(ListView_GetCheckState(lv, 0));
}

int CALLBACK ByColumn(LPARAM a, LPARAM b, LPARAM sort) {
    const auto* x = reinterpret_cast<const Row*>(a);
    const auto* y = reinterpret_cast<const Row*>(b);
    // The low byte picks the column and bit 0x100 reverses the order, so 0x102 sorts by column 2
    // downwards. The first two arguments are the items' lParams, not their indexes.
    const int col = static_cast<int>(sort & 0xFF);
    const int c = x->cols[col].compare(y->cols[col]);
    return (sort & 0x100) ? -c : c;
}

TEST_F(ListViewTest, SortByEachColumnBothWaysThroughTheCallback) {
    HWND lv = MakeReport();
    // The items keep pointers to these rows, so the rows must outlive the view.
    static const Row rows[] = {{{u"c", u"2", u"x"}}, {{u"a", u"3", u"z"}}, {{u"b", u"1", u"y"}}};
    for (const Row& r : rows) {
        const int i = Add(lv, r.cols[0].c_str(), reinterpret_cast<LPARAM>(&r));
        SetSub(lv, i, 1, r.cols[1].c_str());
        SetSub(lv, i, 2, r.cols[2].c_str());
    }
    // The labels identify the rows after a sort: by column 1 upwards, the sizes 1, 2 and 3 belong
    // to b, c and a. The same view is sorted again for each case, so every sort starts from the
    // order left by the one before.
    const struct {
        int col;
        bool down;
        std::vector<std::string> labels;
    } cases[] = {{0, false, {"a", "b", "c"}}, {0, true, {"c", "b", "a"}}, {1, false, {"b", "c", "a"}},
                 {1, true, {"a", "c", "b"}}, {2, false, {"c", "b", "a"}}, {2, true, {"a", "b", "c"}}};
    for (const auto& c : cases) {
        EXPECT_TRUE(Send(lv, LVM_SORTITEMS, static_cast<WPARAM>(c.col | (c.down ? 0x100 : 0)), reinterpret_cast<LPARAM>(&ByColumn)));
        EXPECT_EQ(Column(lv, 0), c.labels) << c.col << c.down;
    }
    // Without a comparison function the sort is refused.
    EXPECT_FALSE(Send(lv, LVM_SORTITEMS, 0, 0));
    SetFocus(lv);
    // Taking the focus first and clearing its notes leaves the header click as the only source of
    // the next ones.
    Take();
    session->ClickAt(lv, POINT{150, 5});  // the header of column 1
    describe = nullptr;
    EXPECT_EQ(Take(), Notes{N(LVN_COLUMNCLICK)});
}

TEST_F(ListViewTest, CallbacksAskTheOwner) {
    HWND lv = MakeReport();
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    // Neither the text nor the image is stored, so each read has to go to the owner.
    it.pszText = LPSTR_TEXTCALLBACKW;
    it.iImage = I_IMAGECALLBACK;
    it.lParam = 7;
    Send(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    answers[LVN_GETDISPINFOW] = [](const NMHDR* nm) -> LRESULT {
        auto* di = reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(nm));
        if (di->item.mask & LVIF_TEXT) {
            // The answer is built from the request: "cb", the column and the lParam, so "cb07"
            // shows that the view filled in both 0 and 7.
            const std::u16string t = u"cb" + std::u16string(1, static_cast<char16_t>(u'0' + di->item.iSubItem)) +
                                     std::u16string(1, static_cast<char16_t>(u'0' + di->item.lParam));
            // The target is the buffer that came with the request, and copy() writes no
            // terminator, hence the next line.
            t.copy(di->item.pszText, t.size());
            di->item.pszText[t.size()] = 0;
        }
        if (di->item.mask & LVIF_IMAGE) di->item.iImage = 5;
        return 0;
    };
    EXPECT_EQ(Get(lv, 0, 0), "cb07");
    LVITEMW get{};
    get.mask = LVIF_IMAGE;
    EXPECT_TRUE(Send(lv, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
    EXPECT_EQ(get.iImage, 5);
    const Notes n = Take();
    // One request came for the text and one for the image. Neither answer was kept in place of
    // asking.
    EXPECT_EQ(std::count(n.begin(), n.end(), N(LVN_GETDISPINFOW)), 2);
    // The item has no text of its own, so the search must ask for it too, and it matches "cb07"
    // without regard to case.
    LVFINDINFOW fi{LVFI_STRING, u"CB07", 0, {}, 0};
    EXPECT_EQ(Send(lv, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&fi)), 0);
    fi = LVFINDINFOW{LVFI_PARAM, nullptr, 7, {}, 0};
    EXPECT_EQ(Send(lv, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&fi)), 0);
    fi.lParam = 8;
    EXPECT_EQ(Send(lv, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&fi)), -1);
}

TEST_F(ListViewTest, LabelEditingAsksBeforeAndAfter) {
    HWND lv = MakeReport(LVS_EDITLABELS);
    Add(lv, u"old");
    ASSERT_TRUE(session->Select(lv, 0));
    Take();
    bool keep = true;
    // The reply to the end of editing decides whether the text is kept. The flag is read through a
    // reference, so changing it later changes the reply.
    answers[LVN_ENDLABELEDITW] = [&](const NMHDR*) -> LRESULT { return keep; };
    session->Key(VK_F2);
    // The edit exists only while a label is being edited, so its handle is fetched after F2.
    HWND e = reinterpret_cast<HWND>(Send(lv, LVM_GETEDITCONTROL));
    ASSERT_TRUE(e);
    EXPECT_EQ(GetFocus(), e);
    // The old label starts out selected, so typing replaces "old" instead of adding to it.
    session->Type(u"new");
    session->Key(VK_RETURN);
    EXPECT_FALSE(IsWindow(e));
    EXPECT_EQ(Get(lv, 0, 0), "new");
    const Notes n = Take();
    // The end note is looked for from the begin note onwards, which checks their order while other
    // notes may lie between.
    const auto begin = std::find(n.begin(), n.end(), N(LVN_BEGINLABELEDITW));
    EXPECT_NE(begin, n.end());
    EXPECT_NE(std::find(begin, n.end(), N(LVN_ENDLABELEDITW)), n.end());
    keep = false;  // the owner refuses the text
    ASSERT_TRUE(Send(lv, LVM_EDITLABELW, 0));
    session->Type(u"x");
    session->Key(VK_RETURN);
    EXPECT_EQ(Get(lv, 0, 0), "new");
    // TRUE refuses the edit before it starts, so no edit window comes back and the focus stays
    // with the view.
    answers[LVN_BEGINLABELEDITW] = [](const NMHDR*) -> LRESULT { return TRUE; };
    EXPECT_EQ(Send(lv, LVM_EDITLABELW, 0), 0);
    EXPECT_EQ(GetFocus(), lv);
}

TEST_F(ListViewTest, EveryItemIsDeletedToTheOwner) {
    // Destroying the view and emptying it by message must tell the owner the same, so that it can
    // free what the lParams refer to on either path.
    for (bool destroy : {false, true}) {
        HWND lv = MakeReport();
        for (int i = 0; i < 3; ++i) Add(lv, u"x", 10 + i);
        DescribeChanges();
        Take();
        if (destroy) DestroyWindow(lv);
        else Send(lv, LVM_DELETEALLITEMS);
        EXPECT_EQ(Take(), (Notes{N(LVN_DELETEALLITEMS), N(LVN_DELETEITEM, " item=0 old=0 new=0 param=10"),
                                 N(LVN_DELETEITEM, " item=1 old=0 new=0 param=11"),
                                 N(LVN_DELETEITEM, " item=2 old=0 new=0 param=12")}))
            << destroy;
        // In the other pass the window is already gone.
        if (!destroy) {
            EXPECT_EQ(Send(lv, LVM_GETITEMCOUNT), 0);
            Add(lv, u"y", 20);
            Take();
            EXPECT_TRUE(Send(lv, LVM_DELETEITEM, 0));
            // A single delete sends no LVN_DELETEALLITEMS first.
            EXPECT_EQ(Take(), (Notes{N(LVN_DELETEITEM, " item=0 old=0 new=0 param=20")}));
            answers[LVN_DELETEALLITEMS] = [](const NMHDR*) -> LRESULT { return TRUE; };  // the owner frees them itself
            Add(lv, u"z", 21);
            Take();
            Send(lv, LVM_DELETEALLITEMS);
            // After a TRUE reply the notes for single items are left out.
            EXPECT_EQ(Take(), (Notes{N(LVN_DELETEALLITEMS)}));
            // Kept in place, the TRUE reply would also silence the item notes in the second pass,
            // which destroys the view.
            answers.clear();
            DestroyWindow(lv);
            Take();
        }
        describe = nullptr;
    }
}

TEST_F(ListViewTest, KeysMouseAndEnsureVisible) {
    HWND lv = MakeReport();
    for (int i = 0; i < 40; ++i) Add(lv, u"row");
    const LRESULT per = Send(lv, LVM_GETCOUNTPERPAGE);
    // The header takes 20 of the 300 pixels and a row 17, so 280 / 17 gives 16 whole rows.
    EXPECT_EQ(per, (300 - 20) / 17);
    EXPECT_TRUE(Send(lv, LVM_ENSUREVISIBLE, 30, FALSE));
    // The view scrolls only as far as needed, so item 30 becomes the last visible row and the top
    // is 30 - 16 + 1 = 15.
    EXPECT_EQ(Send(lv, LVM_GETTOPINDEX), 30 - per + 1);
    ASSERT_TRUE(session->Select(lv, 31));
    session->Key(VK_DOWN);
    // Both flags must hold for the same item, so the focus and the selection moved together.
    EXPECT_EQ(Send(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED | LVNI_SELECTED), 32);
    session->Key(VK_HOME);
    EXPECT_EQ(Send(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
    EXPECT_EQ(Send(lv, LVM_GETTOPINDEX), 0);
    session->Key(VK_END);
    EXPECT_EQ(Send(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 39);
    session->Key(VK_HOME);
    Take();
    RECT r{LVIR_LABEL, 0, 0, 0};
    Send(lv, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
    session->ClickAt(lv, POINT{r.left + 5, r.top + 5});
    // No time passes between the two clicks, so they make a double-click, which also activates the
    // item.
    session->ClickAt(lv, POINT{r.left + 5, r.top + 5});
    const Notes n = Take();
    EXPECT_NE(std::find(n.begin(), n.end(), N(NM_CLICK)), n.end());
    EXPECT_NE(std::find(n.begin(), n.end(), N(NM_DBLCLK)), n.end());
    EXPECT_NE(std::find(n.begin(), n.end(), N(LVN_ITEMACTIVATE)), n.end());
    EXPECT_EQ(Send(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
}

TEST_F(ListViewTest, IconViewHitTest) {
    HWND lv = Make(WC_LISTVIEWW, LVS_ICON, 30, 10, 10, 400, 300);
    Send(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    for (int i = 0; i < 6; ++i) Add(lv, u"icon");
    RECT icon{LVIR_ICON, 0, 0, 0};
    // The rectangle comes from the view itself, so the points below do not depend on how the icons
    // are laid out.
    ASSERT_TRUE(Send(lv, LVM_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&icon)));
    LVHITTESTINFO hi{};
    hi.pt = POINT{icon.left + 4, icon.top + 4};
    EXPECT_EQ(Send(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)), 5);
    EXPECT_EQ(hi.flags, static_cast<UINT>(LVHT_ONITEMICON));
    // Just left of the icon and near its bottom edge lies the check box, which still belongs to
    // the same item but gives a different flag.
    hi.pt = POINT{icon.left - 4, icon.bottom - 4};
    EXPECT_EQ(Send(lv, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)), 5);
    EXPECT_EQ(hi.flags, static_cast<UINT>(LVHT_ONITEMSTATEICON));
    // The point that tested as the state icon is also the one where a click sets the check mark.
    session->ClickAt(lv, hi.pt);
    EXPECT_TRUE(ListView_GetCheckState(lv, 5));
}

}  // namespace
