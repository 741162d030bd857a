// List boxes and combo boxes: each message with normal, edge and
// out-of-range arguments, sorting, bounded text copies, keys, type-ahead,
// mouse choices and owner draw.
#include "tests/platform/ui/controls/controls_fixture.h"

namespace {

using namespace ctltest;

class ListTest : public ControlsTest {
protected:
    // Serves list boxes and combo boxes alike, since their count and text messages take the same
    // arguments. The text message carries no buffer size, so entries must stay below 256 units,
    // and the narrowing to char suits ASCII only.
    std::vector<std::string> Items(HWND h, UINT countMsg, UINT textMsg) {
        std::vector<std::string> out;
        const LRESULT n = Send(h, countMsg);
        for (LRESULT i = 0; i < n; ++i) {
            char16_t b[256] = {};
            Send(h, textMsg, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(b));
            std::string s;
            for (const char16_t* p = b; *p; ++p) s += static_cast<char>(*p);
            out.push_back(s);
        }
        return out;
    }
};

// Tests that compare with this create their list box with id 20 and LBS_NOTIFY, the style that
// makes a list box report at all.
const std::string kSelChange = "cmd 20 " + std::to_string(LBN_SELCHANGE);

TEST_F(ListTest, ListBoxMessagesAndTheirErrors) {
    HWND lb = Make(WC_LISTBOXW, LBS_NOTIFY, 20, 10, 10, 120, 130);
    for (const char16_t* t : {u"pear", u"apple", u"fig"}) SendText(lb, LB_ADDSTRING, 0, t);
    EXPECT_EQ(Items(lb, LB_GETCOUNT, LB_GETTEXT), (std::vector<std::string>{"pear", "apple", "fig"}));
    // The rows run in order on one list, and later rows rely on what earlier ones left: the
    // selection stays at 1 through the refused calls until the delete of item 1 removes it. A
    // delete returns the number of items left, here 2. Setting the selection to -1 clears it, yet
    // returns LB_ERR as a failure does.
    const struct {
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        LRESULT want;
    } cases[] = {
        {LB_SETCURSEL, 1, 0, 1},          {LB_GETCURSEL, 0, 0, 1},
        {LB_SETCURSEL, 99, 0, LB_ERR},    {LB_GETCURSEL, 0, 0, 1},  // out of range: unchanged
        {LB_SETCURSEL, static_cast<WPARAM>(-2), 0, LB_ERR}, {LB_GETCURSEL, 0, 0, 1},
        {LB_DELETESTRING, static_cast<WPARAM>(-2), 0, LB_ERR}, {LB_GETCOUNT, 0, 0, 3},
        {LB_DELETESTRING, 3, 0, LB_ERR},  {LB_GETTEXTLEN, 0, 0, 4},
        {LB_GETTEXTLEN, 3, 0, LB_ERR},    {LB_GETITEMDATA, 3, 0, LB_ERR},
        {LB_SETITEMDATA, 2, 0x77, TRUE},  {LB_GETITEMDATA, 2, 0, 0x77},
        {LB_SETITEMDATA, 9, 0x77, LB_ERR}, {LB_GETSEL, 1, 0, 1},
        {LB_GETSEL, 5, 0, LB_ERR},        {LB_SETSEL, TRUE, 0, LB_ERR},  // single selection
        {LB_GETSELCOUNT, 0, 0, LB_ERR},   {LB_SETTOPINDEX, 7, 0, LB_ERR},
        {LB_INSERTSTRING, 4, 0, LB_ERR},  {LB_DELETESTRING, 1, 0, 2},
        {LB_GETCURSEL, 0, 0, LB_ERR},     {LB_SETCURSEL, static_cast<WPARAM>(-1), 0, LB_ERR},
    };
    for (const auto& c : cases) EXPECT_EQ(Send(lb, c.msg, c.wp, c.lp), c.want) << std::hex << c.msg << " " << c.wp;
    EXPECT_EQ(Take(), Notes{});  // messages never notify
    // An index of -1 appends. The rows above left "pear" and "fig", so the new item lands at 2.
    EXPECT_EQ(SendText(lb, LB_INSERTSTRING, static_cast<WPARAM>(-1), u"kiwi"), 2);
    EXPECT_EQ(SendText(lb, LB_INSERTSTRING, 0, u"date"), 0);
    EXPECT_EQ(Items(lb, LB_GETCOUNT, LB_GETTEXT), (std::vector<std::string>{"date", "pear", "fig", "kiwi"}));
    Send(lb, LB_RESETCONTENT);
    EXPECT_EQ(Send(lb, LB_GETCOUNT), 0);
    // The list is empty now, so even a search from the start finds nothing.
    EXPECT_EQ(SendText(lb, LB_FINDSTRING, static_cast<WPARAM>(-1), u"a"), LB_ERR);
}

TEST_F(ListTest, TextIsCutAtTheCallersSize) {
    HWND lb = Make(WC_LISTBOXW, 0, 20, 10, 10, 120, 100);
    HWND cb = Make(WC_COMBOBOXW, CBS_DROPDOWNLIST, 21, 10, 150, 120, 100);
    SendText(lb, LB_ADDSTRING, 0, u"abcdefgh");
    SendText(cb, CB_ADDSTRING, 0, u"abcdefgh");
    for (HWND h : {lb, cb}) {
        // Both functions take the window, the index, a buffer and its size, so one loop can hold
        // them to the same rules.
        const auto text = h == lb ? &ui::ListBoxText : &ui::ComboBoxText;
        char16_t b[8];
        // The filler shows up any write past the size given.
        std::fill(std::begin(b), std::end(b), u'#');
        // The size counts the terminator: 4 leaves room for three characters and a zero, and the
        // result is 3.
        EXPECT_EQ(text(h, 0, b, 4), 3);
        EXPECT_EQ(std::u16string(b, 4), (std::u16string{u'a', u'b', u'c', 0}));
        EXPECT_EQ(b[4], u'#');
        // With size 0 there is no room even for a terminator, so the "a" from the call before must
        // survive.
        EXPECT_EQ(text(h, 0, b, 0), 0);
        EXPECT_EQ(b[0], u'a');  // nothing written
        // The list has one item, so index 1 is out of range and gives -1, which differs from the 0
        // for an empty copy.
        EXPECT_EQ(text(h, 1, b, 8), -1);
        // Eight characters and the terminator fit exactly.
        char16_t full[9];
        EXPECT_EQ(text(h, 0, full, 9), 8);
    }
    char16_t b[16] = {};
    // This message has no size argument, so the buffer must be large enough beforehand. The result
    // leaves out the terminator.
    EXPECT_EQ(Send(cb, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(b)), 8);
    EXPECT_EQ(Send(cb, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(b)), CB_ERR);
    EXPECT_EQ(Send(cb, CB_GETLBTEXTLEN, 0), 8);
}

TEST_F(ListTest, SortedListsInsertInOrderWithoutCase) {
    HWND lb = Make(WC_LISTBOXW, LBS_SORT, 20, 10, 10, 120, 100);
    HWND cb = Make(WC_COMBOBOXW, CBS_DROPDOWNLIST | CBS_SORT, 21, 10, 150, 120, 100);
    const char16_t* in[] = {u"pear", u"Apple", u"fig", u"apple", u"Banana"};
    std::vector<LRESULT> lbAt, cbAt;
    for (const char16_t* t : in) {
        lbAt.push_back(SendText(lb, LB_ADDSTRING, 0, t));
        cbAt.push_back(SendText(cb, CB_ADDSTRING, 0, t));
    }
    const std::vector<std::string> want{"Apple", "apple", "Banana", "fig", "pear"};
    EXPECT_EQ(Items(lb, LB_GETCOUNT, LB_GETTEXT), want);
    EXPECT_EQ(Items(cb, CB_GETCOUNT, CB_GETLBTEXT), want);
    // Each value is the place at the time of that insert: "pear" 0, "Apple" 0 before it, "fig" 1
    // between them, "apple" 1 after its equal "Apple", "Banana" 2 before "fig". Equal texts
    // therefore keep the order in which they were added.
    EXPECT_EQ(cbAt, (std::vector<LRESULT>{0, 0, 1, 1, 2}));
    EXPECT_EQ(lbAt, cbAt);
    // Insertion at a place keeps that place, sorted or not.
    EXPECT_EQ(SendText(cb, CB_INSERTSTRING, 0, u"zz"), 0);
}

TEST_F(ListTest, FindStringAndExactSearchAfterTheStartAndWrap) {
    HWND cb = Make(WC_COMBOBOXW, CBS_DROPDOWNLIST, 21, 10, 10, 120, 100);
    for (const char16_t* t : {u"alpha", u"beta", u"alphabet", u"Alp"}) SendText(cb, CB_ADDSTRING, 0, t);
    // The search begins one past the start and wraps: from 0, "alp" skips "alpha" and finds
    // "alphabet" at 2; from 3 it comes round to 0. The start item itself is tried last, which is
    // why an exact "alpha" from 0 still gives 0. Case is ignored, and an empty prefix matches the
    // first item tried.
    const struct {
        UINT msg;
        int start;
        const char16_t* text;
        LRESULT want;
    } cases[] = {
        {CB_FINDSTRING, -1, u"alp", 0},     {CB_FINDSTRING, 0, u"alp", 2},   {CB_FINDSTRING, 2, u"alp", 3},
        {CB_FINDSTRING, 3, u"alp", 0},      {CB_FINDSTRING, -1, u"gamma", CB_ERR},
        {CB_FINDSTRINGEXACT, -1, u"ALP", 3}, {CB_FINDSTRINGEXACT, -1, u"alphabe", CB_ERR},
        {CB_FINDSTRINGEXACT, 0, u"alpha", 0}, {CB_FINDSTRING, 99, u"b", 1},  // a bad start searches all
        {CB_FINDSTRING, -1, u"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SendText(cb, c.msg, static_cast<WPARAM>(c.start), c.text), c.want) << c.start;
    // Selecting by prefix also changes the shown text. The failed search for "q" below leaves both
    // the choice and the text alone.
    EXPECT_EQ(SendText(cb, CB_SELECTSTRING, static_cast<WPARAM>(-1), u"be"), 1);
    EXPECT_EQ(Text(cb), "beta");
    EXPECT_EQ(SendText(cb, CB_SELECTSTRING, static_cast<WPARAM>(-1), u"q"), CB_ERR);
    EXPECT_EQ(Send(cb, CB_GETCURSEL), 1);
}

TEST_F(ListTest, ComboSetCurSelOutOfRangeChangesNothing) {
    HWND cb = Make(WC_COMBOBOXW, CBS_DROPDOWN, 21, 10, 10, 120, 100);
    for (const char16_t* t : {u"a", u"b", u"c"}) SendText(cb, CB_ADDSTRING, 0, t);
    EXPECT_EQ(Send(cb, CB_SETCURSEL, 1), 1);
    Take();
    // Far out of range, one past the last item, and -2, which must not be taken for the -1 that
    // clears.
    for (WPARAM bad : {WPARAM{99}, WPARAM{3}, static_cast<WPARAM>(-2)}) {
        EXPECT_EQ(Send(cb, CB_SETCURSEL, bad), CB_ERR);
        EXPECT_EQ(Send(cb, CB_GETCURSEL), 1);
        EXPECT_EQ(Text(cb), "b");
    }
    EXPECT_EQ(Send(cb, CB_SETCURSEL, static_cast<WPARAM>(-1)), CB_ERR);  // clears
    EXPECT_EQ(Send(cb, CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(Text(cb), "");
    EXPECT_EQ(Send(cb, CB_DELETESTRING, 5), CB_ERR);
    // The result is the number of items left, not the index removed.
    EXPECT_EQ(Send(cb, CB_DELETESTRING, 0), 2);
    EXPECT_EQ(Send(cb, CB_GETITEMDATA, 7), CB_ERR);
    EXPECT_EQ(Send(cb, CB_SETITEMDATA, 1, 0xBEEF), TRUE);
    EXPECT_EQ(Send(cb, CB_GETITEMDATA, 1), 0xBEEF);
    // The result is the width now in force, which may differ from the one asked for.
    EXPECT_EQ(Send(cb, CB_SETDROPPEDWIDTH, 300), 300);
    EXPECT_EQ(Send(cb, CB_GETDROPPEDWIDTH), 300);
    EXPECT_EQ(Send(cb, CB_SETDROPPEDWIDTH, 10), 120);  // never narrower than the box
    EXPECT_EQ(Send(cb, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(-5)), CB_ERR);
    // Nothing since the last Take() came from the user, so none of these messages may notify.
    EXPECT_EQ(Take(), Notes{});
}

TEST_F(ListTest, ComboKeysDropChooseAndClose) {
    HWND cb = Make(WC_COMBOBOXW, CBS_DROPDOWNLIST, 21, 10, 10, 120, 100);
    for (const char16_t* t : {u"a", u"b", u"c"}) SendText(cb, CB_ADDSTRING, 0, t);
    SetFocus(cb);
    Take();
    auto cmd = [](UINT code) { return "cmd 21 " + std::to_string(code); };
    // With the list closed and nothing chosen yet, Down takes the first item and reports only the
    // change of choice.
    session->Key(VK_DOWN);
    EXPECT_EQ(Take(), Notes{cmd(CBN_SELCHANGE)});
    EXPECT_EQ(Text(cb), "a");
    session->Key(VK_F4);
    EXPECT_TRUE(Send(cb, CB_GETDROPPEDSTATE));
    EXPECT_TRUE(IsWindowVisible(ui::ComboBoxList(cb)));
    // While the list is open, End already moves the choice to the last item; the F4 after it
    // accepts that choice and closes.
    session->Key(VK_END);
    session->Key(VK_F4);
    EXPECT_FALSE(Send(cb, CB_GETDROPPEDSTATE));
    // The whole sequence for one opening: dropped, changed, accepted, closed.
    EXPECT_EQ(Take(), (Notes{cmd(CBN_DROPDOWN), cmd(CBN_SELCHANGE), cmd(CBN_SELENDOK), cmd(CBN_CLOSEUP)}));
    EXPECT_EQ(Send(cb, CB_GETCURSEL), 2);
    // Alt+Down opens the list. Home then moves the choice from 2 to 0, which gives Escape
    // something to undo.
    session->Key(VK_DOWN, ui::kAlt);
    session->Key(VK_HOME);
    session->Key(VK_ESCAPE);  // cancel puts the choice back
    EXPECT_EQ(Send(cb, CB_GETCURSEL), 2);
    EXPECT_EQ(Text(cb), "c");
    Take();
    session->Type(u"b");  // type-ahead
    EXPECT_EQ(Send(cb, CB_GETCURSEL), 1);
    EXPECT_EQ(Take(), Notes{cmd(CBN_SELCHANGE)});
}

TEST_F(ListTest, ComboEditTypingAndFocus) {
    HWND cb = Make(WC_COMBOBOXW, CBS_DROPDOWN, 21, 10, 10, 120, 100);
    HWND other = Make(WC_BUTTONW, BS_PUSHBUTTON, 22, 10, 200);
    // A CBS_DROPDOWN combo holds its edit as a child window, and the focus and the typed text go
    // there.
    HWND edit = GetWindow(cb, GW_CHILD);
    ASSERT_TRUE(edit);
    EXPECT_EQ(GetDlgCtrlID(edit), 1001);
    session->Click(cb);
    EXPECT_EQ(GetFocus(), edit);
    // Makes sure the list is closed whatever the click did, so that the typing below meets a plain
    // edit.
    Send(cb, CB_SHOWDROPDOWN, FALSE);
    Take();
    session->Type(u"hi");
    auto cmd = [](UINT code) { return "cmd 21 " + std::to_string(code); };
    // The edit's own notifications reach the parent as the combo's, under id 21 and with combo
    // codes, one pair for a key.
    EXPECT_EQ(Take(), (Notes{cmd(CBN_EDITUPDATE), cmd(CBN_EDITCHANGE), cmd(CBN_EDITUPDATE), cmd(CBN_EDITCHANGE)}));
    EXPECT_EQ(Text(cb), "hi");
    SetWindowTextW(cb, u"set");  // the program's text is no edit change
    EXPECT_EQ(Take(), Notes{});
    EXPECT_EQ(Text(edit), "set");
    SetFocus(other);
    // The focus leaves the combo as a whole, so one notification comes; the button gaining it
    // sends none here.
    EXPECT_EQ(Take(), Notes{cmd(CBN_KILLFOCUS)});
    EXPECT_EQ(Send(cb, CB_LIMITTEXT, 2), TRUE);
}

TEST_F(ListTest, ListBoxKeysMouseAndTypeAhead) {
    // Four rows of 13 pixels fit, which sets the page size for the keys below.
    HWND lb = Make(WC_LISTBOXW, LBS_NOTIFY | LBS_SORT, 20, 10, 10, 120, 13 * 4);
    for (const char16_t* t : {u"cherry", u"apple", u"cabbage", u"banana", u"carrot", u"date"}) SendText(lb, LB_ADDSTRING, 0, t);
    // apple banana cabbage carrot cherry date
    SetFocus(lb);
    Take();
    // Page Down goes from 0 to 3, the last of the four visible rows. Up at item 0 stays there.
    const struct {
        UINT vk;
        LRESULT want;
    } keys[] = {{VK_DOWN, 0}, {VK_DOWN, 1}, {VK_END, 5}, {VK_UP, 4}, {VK_HOME, 0}, {VK_UP, 0}, {VK_NEXT, 3}, {VK_PRIOR, 0}};
    // Counts only the keys that move the choice: 0, 1, 5, 4, 0, then no move, then 3 and 0, which
    // makes seven.
    std::size_t changes = 0;
    LRESULT last = -1;
    for (const auto& k : keys) {
        session->Key(k.vk);
        EXPECT_EQ(Send(lb, LB_GETCURSEL), k.want) << k.vk;
        changes += k.want != last;
        last = k.want;
    }
    // The parentheses build a list of that many equal notes; a key that moves nothing must add
    // none.
    EXPECT_EQ(Take(), Notes(changes, kSelChange));
    session->Type(u"ca");  // a sorted list searches the prefix typed
    EXPECT_EQ(Send(lb, LB_GETCURSEL), 2);
    // Typed soon after "ca", this extends the prefix to "car" and moves from "cabbage" to
    // "carrot".
    session->Type(u"r");
    EXPECT_EQ(Send(lb, LB_GETCURSEL), 3);
    // Without the pause the next key would make the prefix "card", which no item has.
    session->Advance(1500);  // the prefix starts again
    session->Type(u"d");
    EXPECT_EQ(Send(lb, LB_GETCURSEL), 5);
    Take();
    ASSERT_TRUE(session->Select(lb, 1));
    EXPECT_EQ(Send(lb, LB_GETCURSEL), 1);
    RECT r{};
    // The centre of the item's own rectangle is used, so the click hits it however the list has
    // scrolled.
    Send(lb, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    session->ClickAt(lb, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});  // the second press: a double-click
    // The first press changes the choice; the second lands on the item already chosen and reports
    // only the double-click.
    EXPECT_EQ(Take(), (Notes{kSelChange, "cmd 20 " + std::to_string(LBN_DBLCLK)}));
    // With rows of 13 pixels, y = 27 lies in the third visible row, so the item is the top index
    // plus 2.
    EXPECT_EQ(Send(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 13 * 2 + 1)), Send(lb, LB_GETTOPINDEX) + 2);
    // The high word is 1 when the point is outside; the low word still names the nearest item,
    // here the last.
    EXPECT_EQ(Send(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 500)), MAKELONG(5, 1));  // below the items: outside
}

TEST_F(ListTest, MultipleSelection) {
    HWND lb = Make(WC_LISTBOXW, LBS_NOTIFY | LBS_MULTIPLESEL, 20, 10, 10, 120, 100);
    for (const char16_t* t : {u"a", u"b", u"c", u"d"}) SendText(lb, LB_ADDSTRING, 0, t);
    // LB_SETCURSEL serves single selection only.
    EXPECT_EQ(Send(lb, LB_SETCURSEL, 1), LB_ERR);
    // Success is 0 here, not the count or the index.
    EXPECT_EQ(Send(lb, LB_SETSEL, TRUE, 2), 0);
    EXPECT_EQ(Send(lb, LB_SETSEL, TRUE, 9), LB_ERR);
    // An item of -1 means the whole list, for setting and for clearing alike.
    EXPECT_EQ(Send(lb, LB_SETSEL, TRUE, -1), 0);
    EXPECT_EQ(Send(lb, LB_GETSELCOUNT), 4);
    EXPECT_EQ(Send(lb, LB_SETSEL, FALSE, -1), 0);
    session->Select(lb, 0);
    // Lets the double-click time pass, so the next press counts as a click of its own.
    session->Advance(600);
    session->Select(lb, 3);
    int items[4] = {};
    // The result is the number of indexes copied, and they come in ascending order.
    EXPECT_EQ(Send(lb, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(items)), 2);
    EXPECT_EQ(items[0], 0);
    EXPECT_EQ(items[1], 3);
    SetFocus(lb);
    // Up moves only the focus, from 3 to 2; Space then toggles that item and leaves 0 and 3
    // selected.
    session->Key(VK_UP);
    session->Key(VK_SPACE);
    EXPECT_EQ(Send(lb, LB_GETSEL, 2), 1);
    EXPECT_EQ(Send(lb, LB_GETSELCOUNT), 3);
    EXPECT_EQ(SendText(lb, LB_SELECTSTRING, static_cast<WPARAM>(-1), u"a"), LB_ERR);
}

TEST_F(ListTest, OwnerDrawnListsMeasureAndDraw) {
    // A fixed-height list asks for its height once, while it is created, so the answer must be
    // ready before Make().
    measureHeight = 20;
    HWND lb = Make(WC_LISTBOXW, LBS_OWNERDRAWFIXED, 20, 10, 10, 120, 100);
    EXPECT_EQ(Take(), Notes{"measure 20 item=0"});
    EXPECT_EQ(Send(lb, LB_GETITEMHEIGHT), 20);
    // Without LBS_HASSTRINGS the item is its data, never freed here.
    EXPECT_EQ(Send(lb, LB_ADDSTRING, 0, 0x1111), 0);
    EXPECT_EQ(Send(lb, LB_ADDSTRING, 0, 0x2222), 1);
    EXPECT_EQ(Send(lb, LB_GETITEMDATA, 1), 0x2222);
    // Such an item has no text, so the search compares the lParam itself with the stored data.
    EXPECT_EQ(Send(lb, LB_FINDSTRING, static_cast<WPARAM>(-1), 0x2222), 1);
    Send(lb, LB_SETCURSEL, 1);
    // Painting has to happen now, before Take() reads the notes.
    UpdateWindow(lb);
    // Type 2 is ODT_LISTBOX, and state 1 is ODS_SELECTED for the item chosen above.
    EXPECT_EQ(Take(), (Notes{"draw 20 type=2 item=0 state=0", "draw 20 type=2 item=1 state=1"}));
    HWND var = Make(WC_LISTBOXW, LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, 21, 200, 10, 120, 100);
    Take();
    // A variable-height list measures an item when it is added, so setting the height after
    // creation is early enough.
    measureHeight = 30;
    SendText(var, LB_ADDSTRING, 0, u"x");
    EXPECT_EQ(Take(), Notes{"measure 21 item=0"});
    EXPECT_EQ(Send(var, LB_GETITEMHEIGHT, 0), 30);
    UpdateWindow(var);
    Take();
    HWND cb = Make(WC_COMBOBOXW, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 22, 10, 150, 120, 100);
    EXPECT_EQ(Take(), Notes{"measure 22 item=0"});
    SendText(cb, CB_ADDSTRING, 0, u"x");
    Send(cb, CB_SHOWDROPDOWN, TRUE);
    // The opened list paints through the message loop, so the draw note exists only once that has
    // run.
    session->RunUntilIdle();
    // Type 3 is ODT_COMBOBOX: the draw request names the combo and its id, not the list window
    // that shows the item.
    EXPECT_EQ(Take(), (Notes{"cmd 22 " + std::to_string(CBN_DROPDOWN), "draw 22 type=3 item=0 state=0"}));
    Send(cb, CB_SHOWDROPDOWN, FALSE);
}

}  // namespace
