// Tree views and tab controls: insertion, selection and its notifications,
// item data and the delete notifications, stale handles, keys and clicks.
#include <cstring>

#include "tests/platform/ui/controls/controls_fixture.h"

namespace {

using namespace ctltest;

class TreeTabTest : public ControlsTest {
protected:
    // The result is null when the control refuses the insertion, for instance when the item to
    // insert after is not a child of the given parent.
    HTREEITEM Insert(HWND tv, HTREEITEM parentItem, const char16_t* text, LPARAM data, HTREEITEM after = TVI_LAST) {
        TVINSERTSTRUCTW is{};
        is.hParent = parentItem;
        is.hInsertAfter = after;
        is.item.mask = TVIF_TEXT | TVIF_PARAM;
        is.item.pszText = const_cast<LPWSTR>(text);
        is.item.lParam = data;
        return reinterpret_cast<HTREEITEM>(Send(tv, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
    }
    // The starting item is left null for queries such as the root or the selected item, which need
    // none.
    HTREEITEM Next(HWND tv, UINT how, HTREEITEM from = nullptr) {
        return reinterpret_cast<HTREEITEM>(Send(tv, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
    }
    // Returns "?" when the control does not know the item, which is how the tests recognise a
    // stale handle.
    std::string TextOf(HWND tv, HTREEITEM item) {
        char16_t b[32] = {};
        TVITEMW it{};
        it.mask = TVIF_TEXT;
        it.hItem = item;
        it.pszText = b;
        it.cchTextMax = 32;
        if (!Send(tv, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) return "?";
        std::string s;
        for (const char16_t* p = b; *p; ++p) s += static_cast<char>(*p);
        return s;
    }
    // A deletion carries the item's data in the old-item half of the structure, while a selection
    // change carries the chosen item's data in the new half. Reading the wrong half would give
    // unrelated values.
    void DescribeTree() {
        describe = [](const NMHDR* nm) {
            if (nm->code != TVN_SELCHANGEDW && nm->code != TVN_DELETEITEMW) return std::string();
            const auto* t = reinterpret_cast<const NMTREEVIEWW*>(nm);
            if (nm->code == TVN_DELETEITEMW) return " data=" + std::to_string(t->itemOld.lParam);
            return " action=" + std::to_string(t->action) + " new=" + std::to_string(t->itemNew.lParam);
        };
    }
};

// Builds an expected note for control 40, so a tree tested with it must be created with that id.
// The extra text has to match what DescribeTree appends, including the leading space.
std::string T(UINT code, const std::string& rest = "") { return "notify 40 " + Code(code) + rest; }

TEST_F(TreeTabTest, TreeInsertNavigateAndData) {
    HWND tv = Make(WC_TREEVIEWW, TVS_HASBUTTONS | TVS_LINESATROOT, 40, 10, 10, 200, 200);
    HTREEITEM b = Insert(tv, TVI_ROOT, u"b", 2);
    HTREEITEM a = Insert(tv, TVI_ROOT, u"a", 1, TVI_FIRST);
    // The sorted position is found among the siblings a and b, so c goes last and the roots read
    // a, b, c although b was inserted first.
    HTREEITEM c = Insert(tv, TVI_ROOT, u"c", 3, TVI_SORT);
    HTREEITEM b1 = Insert(tv, b, u"b1", 21);
    HTREEITEM b0 = Insert(tv, b, u"b0", 20, TVI_FIRST);
    ASSERT_TRUE(a && b && c && b0 && b1);
    EXPECT_EQ(Insert(tv, a, u"x", 0, b1), nullptr);  // b1 is no child of a
    // Five successful insertions; the refused one must not be counted.
    EXPECT_EQ(Send(tv, TVM_GETCOUNT), 5);
    EXPECT_EQ(Next(tv, TVGN_ROOT), a);
    EXPECT_EQ(Next(tv, TVGN_NEXT, a), b);
    EXPECT_EQ(Next(tv, TVGN_NEXT, b), c);
    EXPECT_EQ(Next(tv, TVGN_NEXT, c), nullptr);
    EXPECT_EQ(Next(tv, TVGN_PREVIOUS, b), a);
    EXPECT_EQ(Next(tv, TVGN_CHILD, b), b0);
    EXPECT_EQ(Next(tv, TVGN_PARENT, b1), b);
    // A top-level item reports a null parent, not the TVI_ROOT constant it was inserted under.
    EXPECT_EQ(Next(tv, TVGN_PARENT, b), nullptr);
    EXPECT_EQ(Next(tv, TVGN_CARET), nullptr);
    EXPECT_EQ(TextOf(tv, b0), "b0");
    TVITEMW it{};
    it.mask = TVIF_PARAM;
    it.hItem = b1;
    it.lParam = 99;
    EXPECT_TRUE(Send(tv, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    // Cleared so that the 99 checked below must come from the control and not from the value just
    // sent.
    it.lParam = 0;
    EXPECT_TRUE(Send(tv, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    EXPECT_EQ(it.lParam, 99);
    // A stale handle fails and changes nothing.
    EXPECT_TRUE(Send(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(c)));
    EXPECT_FALSE(Send(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(c)));
    EXPECT_EQ(TextOf(tv, c), "?");
    EXPECT_FALSE(Send(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(c)));
    EXPECT_EQ(Next(tv, TVGN_NEXT, c), nullptr);
    // A deleted item cannot serve as a parent either. The count then shows that the refused
    // insertion added nothing: 5 - 1 = 4.
    EXPECT_EQ(Insert(tv, c, u"orphan", 0), nullptr);
    EXPECT_EQ(Send(tv, TVM_GETCOUNT), 4);
}

TEST_F(TreeTabTest, TreeSelectionAsksThenTells) {
    HWND tv = Make(WC_TREEVIEWW, TVS_HASBUTTONS, 40, 10, 10, 200, 200);
    HTREEITEM a = Insert(tv, TVI_ROOT, u"a", 1);
    HTREEITEM b = Insert(tv, TVI_ROOT, u"b", 2);
    HTREEITEM b0 = Insert(tv, b, u"b0", 20);
    DescribeTree();
    Take();
    EXPECT_TRUE(Send(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(b0)));
    // The owner is asked first and told afterwards. Action 0 means the change came from the
    // program; further down, 2 stands for the keyboard and 1 for the mouse.
    EXPECT_EQ(Take(), (Notes{T(TVN_SELCHANGINGW), T(TVN_SELCHANGEDW, " action=0 new=20")}));
    EXPECT_EQ(Next(tv, TVGN_CARET), b0);
    TVITEMW st{};
    st.mask = TVIF_STATE;
    st.hItem = b;
    st.stateMask = TVIS_EXPANDED;
    Send(tv, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&st));
    EXPECT_EQ(st.state, static_cast<UINT>(TVIS_EXPANDED));  // selecting showed it
    // A nonzero answer to the changing notification refuses the change, so the selection stays on
    // b0.
    answers[TVN_SELCHANGINGW] = [](const NMHDR*) -> LRESULT { return TRUE; };
    EXPECT_FALSE(Send(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a)));
    EXPECT_EQ(Next(tv, TVGN_CARET), b0);
    // The refusal has to be lifted here, or the keys below could not move the selection.
    answers.clear();
    SetFocus(tv);
    Take();
    // The child b0 is the row right under b, so Up lands on its parent.
    session->Key(VK_UP);
    EXPECT_EQ(Next(tv, TVGN_CARET), b);
    session->Key(VK_LEFT);  // collapses
    session->Key(VK_DOWN);  // nothing below b now
    EXPECT_EQ(Next(tv, TVGN_CARET), b);
    // The first Right only expands b again, and the second steps to its first child. With a single
    // press the selection would still be on b.
    session->Key(VK_RIGHT);
    session->Key(VK_RIGHT);
    EXPECT_EQ(Next(tv, TVGN_CARET), b0);
    const Notes n = Take();
    EXPECT_NE(std::find(n.begin(), n.end(), T(TVN_SELCHANGEDW, " action=2 new=2")), n.end());
    EXPECT_NE(std::find(n.begin(), n.end(), T(TVN_ITEMEXPANDEDW)), n.end());
    TVHITTESTINFO hi{};
    hi.pt = POINT{40, 2};
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(Send(tv, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi))), a);
    // Rows are 16 pixels high, so y = 8 is the middle of the first row, which is item a.
    session->ClickAt(tv, POINT{30, 8});
    EXPECT_EQ(Next(tv, TVGN_CARET), a);
    EXPECT_NE(std::find(notes.begin(), notes.end(), T(TVN_SELCHANGEDW, " action=1 new=1")), notes.end());
}

TEST_F(TreeTabTest, TreeItemRectsOfShownItemsOnly) {
    HWND tv = Make(WC_TREEVIEWW, TVS_HASBUTTONS | TVS_LINESATROOT, 40, 10, 10, 200, 200);
    HTREEITEM a = Insert(tv, TVI_ROOT, u"a", 1);
    HTREEITEM a0 = Insert(tv, a, u"a0", 10);
    HTREEITEM b = Insert(tv, TVI_ROOT, u"bb", 2);
    RECT r{};
    // The item handle travels in the first bytes of the rectangle that the answer overwrites, so
    // it has to be copied in again before each call.
    std::memcpy(&r, &b, sizeof b);
    ASSERT_TRUE(Send(tv, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
    // The child a0 is hidden under its collapsed parent and takes no row, so b is the second row
    // and starts at 16.
    EXPECT_EQ(r.top, 16);  // the second row shown
    // TRUE asks for the label alone: two characters give 2 * 6 + 4 = 16 pixels.
    EXPECT_EQ(r.right - r.left, 2 * 6 + 4);
    std::memcpy(&r, &a0, sizeof a0);
    EXPECT_FALSE(Send(tv, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));  // under a collapsed item
    EXPECT_TRUE(Send(tv, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(a0)));
    std::memcpy(&r, &a0, sizeof a0);
    ASSERT_TRUE(Send(tv, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&r)));
    // Making a0 visible expanded a, so a0 now has the second row and b moves down to the third.
    EXPECT_EQ(r.top, 16);
    EXPECT_EQ(Next(tv, TVGN_NEXTVISIBLE, a), a0);
    EXPECT_EQ(Next(tv, TVGN_PREVIOUSVISIBLE, b), a0);
}

TEST_F(TreeTabTest, EveryTreeItemIsDeletedToTheOwner) {
    HWND tv = Make(WC_TREEVIEWW, 0, 40, 10, 10, 200, 200);
    HTREEITEM a = Insert(tv, TVI_ROOT, u"a", 1);
    Insert(tv, a, u"a0", 10);
    HTREEITEM a1 = Insert(tv, a, u"a1", 11);
    Insert(tv, a1, u"a10", 110);
    Insert(tv, TVI_ROOT, u"b", 2);
    DescribeTree();
    Take();
    EXPECT_TRUE(Send(tv, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a1)));
    // The child's notification comes before its parent's, so an owner can free the data from the
    // leaves upwards.
    EXPECT_EQ(Take(), (Notes{T(TVN_DELETEITEMW, " data=110"), T(TVN_DELETEITEMW, " data=11")}));
    Send(tv, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a));
    Take();
    DestroyWindow(tv);
    const Notes n = Take();
    Notes deletes;
    // Destroying a tree with a selected item may send other notes as well, so only the deletions
    // are kept.
    for (const std::string& l : n)
        if (l.find(Code(TVN_DELETEITEMW)) != std::string::npos) deletes.push_back(l);
    // On destruction the last root goes first and children still go before their parent: b, then
    // a0, then a. The items deleted earlier are not reported again.
    EXPECT_EQ(deletes, (Notes{T(TVN_DELETEITEMW, " data=2"), T(TVN_DELETEITEMW, " data=10"), T(TVN_DELETEITEMW, " data=1")}));
}

TEST_F(TreeTabTest, TabsChangeByUserOnce) {
    HWND tc = Make(WC_TABCONTROLW, 0, 41, 10, 10, 300, 200);
    const char16_t* names[] = {u"General", u"Symbols", u"Labels"};
    for (int i = 0; i < 3; ++i) {
        TCITEMW it{TCIF_TEXT | TCIF_PARAM, 0, 0, const_cast<LPWSTR>(names[i]), 0, -1, 100 + i};
        EXPECT_EQ(Send(tc, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it)), i);
    }
    // The first tab inserted becomes the current one without being selected.
    EXPECT_EQ(Send(tc, TCM_GETCURSEL), 0);
    Take();
    // The answer is the previously selected index, so moving from 0 to 2 returns 0. Index 3 is
    // past the last tab, and neither it nor -1 moves the selection.
    EXPECT_EQ(Send(tc, TCM_SETCURSEL, 2), 0);
    EXPECT_EQ(Send(tc, TCM_SETCURSEL, 3), -1);
    EXPECT_EQ(Send(tc, TCM_SETCURSEL, static_cast<WPARAM>(-1)), -1);
    EXPECT_EQ(Send(tc, TCM_GETCURSEL), 2);
    EXPECT_EQ(Take(), Notes{});
    auto n = [](UINT code) { return "notify 41 " + Code(code); };
    ASSERT_TRUE(session->Select(tc, 1));
    EXPECT_EQ(Take(), (Notes{n(TCN_SELCHANGING), n(TCN_SELCHANGE), n(NM_CLICK)}));
    // Moves past the double-click time, so the next click on the same tab is not paired with the
    // last one.
    session->Advance(600);
    ASSERT_TRUE(session->Select(tc, 1));  // the current tab: no change
    EXPECT_EQ(Take(), (Notes{n(NM_CLICK)}));
    answers[TCN_SELCHANGING] = [](const NMHDR*) -> LRESULT { return TRUE; };
    // The result is not checked, because the owner refuses this change; what matters is that tab 1
    // stays current.
    session->Select(tc, 0);
    EXPECT_EQ(Send(tc, TCM_GETCURSEL), 1);
    answers.clear();
    Take();
    session->Key(VK_RIGHT);
    EXPECT_EQ(Send(tc, TCM_GETCURSEL), 2);
    // The selection does not wrap round at the end, so the two key presses give only one change
    // note.
    session->Key(VK_RIGHT);  // the last tab: nothing
    Notes keys = Take();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), n(TCN_SELCHANGE)), 1);
    EXPECT_FALSE(Send(tc, TCM_DELETEITEM, 5));
    // Removing a tab in front of the current one shifts its index from 2 to 1; the same tab stays
    // selected.
    EXPECT_TRUE(Send(tc, TCM_DELETEITEM, 0));
    EXPECT_EQ(Send(tc, TCM_GETCURSEL), 1);
    RECT r{0, 0, 300, 200};
    // FALSE turns the control's rectangle into the page area below the tabs, and TRUE does the
    // reverse, so the top goes from 0 to 22 and back.
    Send(tc, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.top, 22);
    Send(tc, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.top, 0);
}

TEST_F(TreeTabTest, TabTextIsCutAtTheCallersSize) {
    HWND tc = Make(WC_TABCONTROLW, 0, 41, 10, 10, 300, 200);
    std::u16string longName(300, u'x');
    TCITEMW it{TCIF_TEXT, 0, 0, longName.data(), 0, -1, 0};
    Send(tc, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    // Filled with a marker so that places the control did not write can be told from those it did.
    std::vector<char16_t> b(300, u'#');
    // The size of 256 counts the terminator. Of the 300 characters, 255 fit at indexes 0 to 254,
    // the null goes at 255, and index 256 must keep its marker.
    TCITEMW get{TCIF_TEXT | TCIF_PARAM, 0, 0, b.data(), 256, 0, 0};
    EXPECT_TRUE(Send(tc, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
    EXPECT_EQ(b[254], u'x');
    EXPECT_EQ(b[255], 0);
    EXPECT_EQ(b[256], u'#');
    EXPECT_FALSE(Send(tc, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&get)));
}

}  // namespace
