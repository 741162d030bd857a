// The edit control: typing, the limit, read-only, selection keys, multiple
// lines and the focus notifications.
#include "tests/platform/ui/controls/controls_fixture.h"

namespace {

using namespace ctltest;

class EditTest : public ControlsTest {
protected:
    // EM_GETSEL writes both ends through the pointers in wParam and lParam. They arrive as full
    // DWORDs, whereas the message's return value has only 16 bits for each end.
    std::pair<DWORD, DWORD> Sel(HWND e) {
        DWORD a = 0, b = 0;
        Send(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        return {a, b};
    }
};

// These follow the form in which Take() reports a command, the control's id and then the code, so
// a test that compares with them must create its edit with id 10.
const std::string kChange = "cmd 10 " + std::to_string(EN_CHANGE);
const std::string kUpdate = "cmd 10 " + std::to_string(EN_UPDATE);

TEST_F(EditTest, TypingChangesTheTextOnceAKey) {
    HWND e = Make(WC_EDITW, 0, 10);
    SetFocus(e);
    // Discards the notes from creation and focus, so that the next Take() holds only what typing
    // caused.
    Take();
    session->Type(u"ab");
    // Two keys give two pairs, and within a pair EN_UPDATE comes before EN_CHANGE.
    EXPECT_EQ(Take(), (Notes{kUpdate, kChange, kUpdate, kChange}));
    EXPECT_EQ(Text(e), "ab");
    EXPECT_TRUE(Send(e, EM_GETMODIFY));
    session->Key(VK_BACK);
    EXPECT_EQ(Text(e), "a");
    session->Key(VK_BACK);
    session->Key(VK_BACK);  // nothing left: no change
    // Three presses leave two pairs: "ab" to "a", then "a" to "".
    EXPECT_EQ(Take(), (Notes{kUpdate, kChange, kUpdate, kChange}));
}

TEST_F(EditTest, TheLimitCutsTypingAndReplaceButNotSetText) {
    HWND e = Make(WC_EDITW, 0, 10);
    Send(e, EM_LIMITTEXT, 3);
    EXPECT_EQ(Send(e, EM_GETLIMITTEXT), 3);
    SetFocus(e);
    Take();
    session->Type(u"abcde");
    EXPECT_EQ(Text(e), "abc");
    const Notes n = Take();
    // Of the five keys, a, b and c fit and report a change; d and e each report EN_MAXTEXT
    // instead.
    EXPECT_EQ(std::count(n.begin(), n.end(), kChange), 3);
    EXPECT_EQ(std::count(n.begin(), n.end(), "cmd 10 " + std::to_string(EN_MAXTEXT)), 2);
    // The text already fills the limit and nothing is selected, so the replacement finds no room.
    SendText(e, EM_REPLACESEL, TRUE, u"xyz");
    EXPECT_EQ(Text(e), "abc");
    SetWindowTextW(e, u"longer than three");
    EXPECT_EQ(Text(e), "longer than three");
    // Zero asks for the largest limit, and that value is what reads back, not zero.
    Send(e, EM_LIMITTEXT, 0);
    EXPECT_EQ(Send(e, EM_GETLIMITTEXT), 0x7FFFFFFE);
}

TEST_F(EditTest, ReadOnlyNumberAndCaseStyles) {
    // The last two rows type the same Return: a single-line edit drops it, a multi-line one stores
    // it as CR LF.
    const struct {
        DWORD style;
        const char16_t* typed;
        const char* want;
    } cases[] = {{ES_READONLY, u"abc", ""}, {ES_NUMBER, u"a1b2", "12"}, {ES_UPPERCASE, u"aBc", "ABC"},
                 {ES_LOWERCASE, u"aBc", "abc"}, {0, u"a\rb", "ab"}, {ES_MULTILINE, u"a\rb", "a\r\nb"}};
    for (const auto& c : cases) {
        HWND e = Make(WC_EDITW, c.style, 10);
        SetFocus(e);
        session->Type(c.typed);
        EXPECT_EQ(Text(e), c.want) << c.style;
        // The id and place are used again on the next pass, so the old edit has to go first.
        DestroyWindow(e);
    }
    HWND e = Make(WC_EDITW, 0, 10);
    Send(e, EM_SETREADONLY, TRUE);
    EXPECT_TRUE(GetWindowLongW(e, GWL_STYLE) & ES_READONLY);
    SetFocus(e);
    session->Type(u"x");
    EXPECT_EQ(Text(e), "");
}

TEST_F(EditTest, SelectionByMessageAndKeys) {
    HWND e = Make(WC_EDITW, 0, 10, 10, 10, 120, 24, u"hello");
    // An end of -1 means the end of the text, here 5.
    Send(e, EM_SETSEL, 0, -1);
    EXPECT_EQ(Sel(e), (std::pair<DWORD, DWORD>{0, 5}));
    Send(e, EM_SETSEL, 4, 1);  // either order
    EXPECT_EQ(Sel(e), (std::pair<DWORD, DWORD>{1, 4}));
    // An end past the text is clipped to its length, so 99 becomes 5.
    Send(e, EM_SETSEL, 2, 99);
    EXPECT_EQ(Sel(e), (std::pair<DWORD, DWORD>{2, 5}));
    SetFocus(e);
    // End drops the selection and puts the caret at 5; Shift+Home then extends from there back to
    // 0. EM_GETSEL still reports the smaller position first.
    session->Key(VK_END);
    session->Key(VK_HOME, ui::kShift);
    EXPECT_EQ(Sel(e), (std::pair<DWORD, DWORD>{0, 5}));
    session->Type(u"J");
    EXPECT_EQ(Text(e), "J");
    session->Key(VK_HOME);
    session->Key(VK_DELETE);
    EXPECT_EQ(Text(e), "");
    // New window text puts the caret back at 0, so Right moves it to 1 and Shift+Right selects the
    // "b" between 1 and 2.
    SetWindowTextW(e, u"abc");
    session->Key(VK_RIGHT);
    session->Key(VK_RIGHT, ui::kShift);
    EXPECT_EQ(Sel(e), (std::pair<DWORD, DWORD>{1, 2}));
    SendText(e, EM_REPLACESEL, FALSE, u"XY");
    EXPECT_EQ(Text(e), "aXYc");
    // Typing had set the flag; the new window text cleared it, and a replace with FALSE leaves it
    // clear.
    EXPECT_FALSE(Send(e, EM_GETMODIFY));
}

TEST_F(EditTest, LinesOfAMultiLineEdit) {
    HWND one = Make(WC_EDITW, 0, 10, 10, 10, 120, 24, u"a");
    // Two CR LF breaks make three lines.
    HWND many = Make(WC_EDITW, ES_MULTILINE | ES_WANTRETURN, 11, 10, 40, 120, 60, u"a\r\nb\r\nc");
    EXPECT_EQ(Send(one, EM_GETLINECOUNT), 1);
    EXPECT_EQ(Send(many, EM_GETLINECOUNT), 3);
    // With ES_WANTRETURN the edit claims the keys a dialog would otherwise handle itself, such as
    // Return for the default button.
    EXPECT_TRUE(Send(many, WM_GETDLGCODE) & DLGC_WANTALLKEYS);
    EXPECT_FALSE(Send(one, WM_GETDLGCODE) & DLGC_WANTALLKEYS);
}

TEST_F(EditTest, FocusNotifiesSetThenKill) {
    HWND a = Make(WC_EDITW, 0, 10);
    HWND b = Make(WC_EDITW, 0, 11, 10, 40);
    SetFocus(a);
    Take();
    session->Click(b);
    // The edit losing the focus reports before the one that gains it.
    EXPECT_EQ(Take(), (Notes{"cmd 10 " + std::to_string(EN_KILLFOCUS), "cmd 11 " + std::to_string(EN_SETFOCUS)}));
}

}  // namespace
