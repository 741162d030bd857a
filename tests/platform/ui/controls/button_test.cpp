// Buttons and statics: check cycles by click and key, radio groups, the
// image slots, owner draw and the statics' notifications.
#include "tests/platform/ui/controls/controls_fixture.h"

namespace {

using namespace ctltest;

// Drives buttons and statics with simulated clicks, keys and messages, then checks both the
// control's own state and the lines its parent logged. Make() puts a control on the logging
// parent. Take() returns the log and empties it, so a bare Take() before an action discards
// whatever creating or focusing the control produced. Two clicks on one control with no Advance()
// between them count as a double-click, which some tests avoid and others rely on.
class ButtonTest : public ControlsTest {};

// Must match the fixture's WM_COMMAND line: the control's id, here 30, then the notification code.
const std::string kClicked = "cmd 30 " + std::to_string(BN_CLICKED);

TEST_F(ButtonTest, ClicksCycleTheCheckOfEachKind) {
    const struct {
        DWORD style;
        std::vector<UINT> after;  // the check after each of three clicks
    } cases[] = {
        {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
        {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
        {BS_CHECKBOX, {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},  // the owner checks a manual box
        {BS_3STATE, {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},
        {BS_AUTORADIOBUTTON, {BST_CHECKED, BST_CHECKED, BST_CHECKED}},
        {BS_PUSHBUTTON, {BST_UNCHECKED, BST_UNCHECKED, BST_UNCHECKED}},
    };
    for (const auto& c : cases) {
        HWND b = Make(WC_BUTTONW, c.style, 30);
        Take();
        for (UINT want : c.after) {
            session->Advance(600);  // apart: no double-clicks
            session->Click(b);
            EXPECT_EQ(Send(b, BM_GETCHECK), want) << "style " << c.style;
            // Exactly one click is reported each time, even by the kinds whose check does not
            // move.
            EXPECT_EQ(Take(), Notes{kClicked}) << "style " << c.style;
        }
        // The next row reuses the same id and position, so the old button has to go first.
        DestroyWindow(b);
    }
}

TEST_F(ButtonTest, SpaceClicksAndBmClickToo) {
    HWND b = Make(WC_BUTTONW, BS_AUTO3STATE, 30);
    // Key() names no window, so the button needs the focus to receive the space.
    SetFocus(b);
    Take();
    session->Key(VK_SPACE);
    EXPECT_EQ(Send(b, BM_GETCHECK), BST_CHECKED);
    EXPECT_EQ(Take(), Notes{kClicked});
    Send(b, BM_CLICK);
    EXPECT_EQ(Send(b, BM_GETCHECK), BST_INDETERMINATE);
    EXPECT_EQ(Take(), Notes{kClicked});
    EnableWindow(b, FALSE);
    Send(b, BM_CLICK);
    EXPECT_EQ(Take(), Notes{});
}

TEST_F(ButtonTest, SetCheckTakesOnlyItsValues) {
    HWND two = Make(WC_BUTTONW, BS_AUTOCHECKBOX, 30);
    HWND three = Make(WC_BUTTONW, BS_3STATE, 31, 10, 40);
    HWND push = Make(WC_BUTTONW, BS_PUSHBUTTON, 32, 10, 70);
    // A two-state box turns any nonzero value, such as 7, into checked. A three-state box lowers 3
    // to indeterminate, and a push button keeps no check at all.
    const struct {
        HWND b;
        WPARAM set;
        LRESULT want;
    } cases[] = {{two, BST_INDETERMINATE, BST_CHECKED}, {two, 7, BST_CHECKED}, {two, BST_UNCHECKED, BST_UNCHECKED},
                 {three, BST_INDETERMINATE, BST_INDETERMINATE}, {three, 3, BST_INDETERMINATE},
                 {push, BST_CHECKED, BST_UNCHECKED}};
    for (const auto& c : cases) {
        Send(c.b, BM_SETCHECK, c.set);
        EXPECT_EQ(Send(c.b, BM_GETCHECK), c.want) << c.set;
    }
    EXPECT_EQ(Take(), Notes{});
}

TEST_F(ButtonTest, AnAutoRadioUnchecksItsGroupOnly) {
    // A group runs from one WS_GROUP control up to the next in creation order, so a and b form one
    // group and c starts another.
    HWND a = Make(WC_BUTTONW, BS_AUTORADIOBUTTON | WS_GROUP, 40, 10, 10);
    HWND b = Make(WC_BUTTONW, BS_AUTORADIOBUTTON, 41, 10, 40);
    HWND c = Make(WC_BUTTONW, BS_AUTORADIOBUTTON | WS_GROUP, 42, 10, 70);
    Send(a, BM_SETCHECK, BST_CHECKED);
    Send(c, BM_SETCHECK, BST_CHECKED);
    session->Click(b);
    EXPECT_EQ(Send(a, BM_GETCHECK), BST_UNCHECKED);
    EXPECT_EQ(Send(b, BM_GETCHECK), BST_CHECKED);
    EXPECT_EQ(Send(c, BM_GETCHECK), BST_CHECKED);
    // Make() did not give b this style; the button gains it when it becomes the checked one of its
    // group.
    EXPECT_TRUE(GetWindowLongW(b, GWL_STYLE) & WS_TABSTOP);
    EXPECT_EQ(IsDlgButtonChecked(parent, 41), BST_CHECKED);
    // The range 40 to 41 leaves out button 42.
    EXPECT_TRUE(CheckRadioButton(parent, 40, 41, 40));
    EXPECT_EQ(IsDlgButtonChecked(parent, 40), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(parent, 41), BST_UNCHECKED);
}

TEST_F(ButtonTest, ADoubleClickOnARadioTellsTheOwner) {
    HWND r = Make(WC_BUTTONW, BS_RADIOBUTTON, 30);
    HWND p = Make(WC_BUTTONW, BS_PUSHBUTTON, 31, 10, 40);
    Take();
    session->Click(r);
    session->Click(r);
    EXPECT_EQ(Take(), (Notes{kClicked, "cmd 30 " + std::to_string(BN_DOUBLECLICKED)}));
    session->Click(p);
    session->Click(p);  // a push button takes the second press as a click
    EXPECT_EQ(Take(), (Notes{"cmd 31 0", "cmd 31 0"}));
}

TEST_F(ButtonTest, APressLeftOutsideDoesNotClick) {
    HWND b = Make(WC_BUTTONW, BS_AUTOCHECKBOX, 30, 10, 10, 100, 20);
    Take();
    session->Press(b, POINT{5, 5});
    EXPECT_EQ(Send(b, BM_GETSTATE) & BST_PUSHED, BST_PUSHED);
    // The button is 100 wide, so x = 300 lies outside it. The pushed look goes while the mouse
    // button is still down, and the release there neither checks the box nor notifies.
    session->MoveTo(b, POINT{300, 5});
    EXPECT_EQ(Send(b, BM_GETSTATE) & BST_PUSHED, 0);
    session->Release(b, POINT{300, 5});
    EXPECT_EQ(Send(b, BM_GETCHECK), BST_UNCHECKED);
    EXPECT_EQ(Take(), Notes{});
}

TEST_F(ButtonTest, ImagesAndOwnerDraw) {
    HWND b = Make(WC_BUTTONW, BS_PUSHBUTTON | BS_BITMAP, 30);
    // Not a real bitmap. The test checks only that the slot hands the same value back, and empties
    // it again before anything is updated.
    auto* fake = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x1234));
    EXPECT_EQ(Send(b, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(fake)), 0);
    EXPECT_EQ(Send(b, BM_GETIMAGE, IMAGE_BITMAP), reinterpret_cast<LRESULT>(fake));
    // Setting an image returns the one it replaces.
    EXPECT_EQ(Send(b, BM_SETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(fake));
    EXPECT_EQ(Send(b, BM_SETIMAGE, 5, 0), 0);
    HWND od = Make(WC_BUTTONW, BS_OWNERDRAW, 31, 10, 40);
    Take();
    UpdateWindow(od);
    EXPECT_EQ(Take(), (Notes{"draw 31 type=4 item=0 state=0"}));
    SetFocus(od);
    Send(od, BM_SETSTATE, TRUE);
    UpdateWindow(od);
    // Focus and the pushed state changed separately, yet a single draw call reports both. The type
    // is 4 (ODT_BUTTON) for buttons and 5 (ODT_STATIC) for statics.
    EXPECT_EQ(Take(), (Notes{"draw 31 type=4 item=0 state=" + std::to_string(ODS_SELECTED | ODS_FOCUS)}));
}

TEST_F(ButtonTest, StaticsNotifyOnlyWithSsNotify) {
    HWND quiet = Make(WC_STATICW, SS_LEFT, 50, 10, 10, 100, 20, u"quiet");
    HWND loud = Make(WC_STATICW, SS_NOTIFY, 51, 10, 40, 100, 20, u"loud");
    Take();
    session->Click(quiet);
    // Keeps the click on the quiet static apart from those on the loud one, whose second click
    // must be the double-click.
    session->Advance(600);
    session->Click(loud);
    session->Click(loud);
    EXPECT_EQ(Take(), (Notes{"cmd 51 " + std::to_string(STN_CLICKED), "cmd 51 " + std::to_string(STN_DBLCLK)}));
    // This hit-test answer is how a static without SS_NOTIFY lets the mouse through to what lies
    // below.
    EXPECT_EQ(SendMessageW(quiet, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    HWND od = Make(WC_STATICW, SS_OWNERDRAW, 52, 10, 70);
    Take();
    UpdateWindow(od);
    EXPECT_EQ(Take(), (Notes{"draw 52 type=5 item=0 state=0"}));
    auto* icon = reinterpret_cast<HICON>(static_cast<std::intptr_t>(0x40));
    EXPECT_EQ(Send(od, STM_SETICON, reinterpret_cast<WPARAM>(icon)), 0);
    EXPECT_EQ(Send(od, STM_GETICON), reinterpret_cast<LRESULT>(icon));
    // STM_SETICON, STM_GETICON and STM_GETIMAGE work on the same slot.
    EXPECT_EQ(Send(od, STM_GETIMAGE, IMAGE_ICON), reinterpret_cast<LRESULT>(icon));
}

}  // namespace

// A group box made before the buttons it frames lies above them, yet a
// click on a framed button reaches the button: the group box passes the
// point on to the windows below it, as a plain static does.
TEST_F(ButtonTest, ClicksPassThroughTheGroupBoxOverAButton) {
    HWND group = Make(WC_BUTTONW, BS_GROUPBOX, 60, 10, 10, 200, 100, u"Output");
    Make(WC_STATICW, SS_LEFT, 61, 20, 30, 180, 60, u"framed");
    HWND button = Make(WC_BUTTONW, BS_PUSHBUTTON, 62, 40, 40, 60, 24, u"...");
    POINT centre{30, 12};
    ClientToScreen(button, &centre);
    EXPECT_EQ(WindowFromPoint(centre), button);
    // In the parent's coordinates the point is inside both the group box and the static, but
    // outside the button, which spans 40 to 100 by 40 to 64. Both let it through, so the parent is
    // hit.
    POINT inside{150, 80};
    ClientToScreen(GetParent(group), &inside);
    EXPECT_EQ(WindowFromPoint(inside), GetParent(group));
    Take();
    EXPECT_TRUE(session->Click(button));
    EXPECT_EQ(Take(), (Notes{"cmd 62 " + std::to_string(BN_CLICKED)}));
}
