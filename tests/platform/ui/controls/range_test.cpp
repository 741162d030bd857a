// Up-down, trackbar and scroll bar controls: ranges and positions by
// message (no notifications), steps by arrow, the thumb tracked and ended.
#include "tests/platform/ui/controls/controls_fixture.h"

namespace {

using namespace ctltest;

// Exercises an up-down, a trackbar and a scroll bar by messages, clicks and keys, and checks both
// the values read back and the notes the parent collected. A scroll note is the scroll code
// followed by the position, so "vscroll 4 9" is SB_THUMBPOSITION at 9, and code 8 ends a gesture.
// Take empties the notes, and is called after setup so that a later comparison holds only what
// followed. The describe and answers hooks set how a notification is noted and what the owner
// replies.
class RangeTest : public ControlsTest {};

TEST_F(RangeTest, UpDownStepsItsBuddyByTheDelta) {
    // The edit has to be created before the up-down, because UDS_AUTOBUDDY takes the previous
    // window in z-order as the buddy.
    HWND e = Make(WC_EDITW, 0, 50, 10, 10, 80, 20, u"5");
    HWND ud = Make(UPDOWN_CLASSW, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 51, 0, 0, 16, 20);
    EXPECT_EQ(reinterpret_cast<HWND>(Send(ud, UDM_GETBUDDY)), e);
    RECT er, ur;
    GetWindowRect(e, &er);
    GetWindowRect(ud, &ur);
    EXPECT_EQ(er.right, ur.left);  // placed at the buddy's right
    Send(ud, UDM_SETRANGE32, 0, 20);
    EXPECT_EQ(Send(ud, UDM_GETPOS32), 5);  // read from the buddy
    Take();
    Send(ud, UDM_SETPOS32, 0, 30);
    EXPECT_EQ(Send(ud, UDM_GETPOS32), 20);  // held in the range
    EXPECT_EQ(Text(e), "20");
    Send(ud, UDM_SETPOS32, 0, 4);
    Take();  // the buddy's EN_CHANGE
    describe = [](const NMHDR* nm) {
        if (nm->code != UDN_DELTAPOS) return std::string();
        const auto* u = reinterpret_cast<const NMUPDOWN*>(nm);
        return " pos=" + std::to_string(u->iPos) + " delta=" + std::to_string(u->iDelta);
    };
    answers[UDN_DELTAPOS] = [](const NMHDR* nm) -> LRESULT {
        // The control steps by the delta it finds here after the handler returns: 1 becomes 5, so
        // position 4 goes to 9. Returning 0 lets the step go ahead.
        reinterpret_cast<NMUPDOWN*>(const_cast<NMHDR*>(nm))->iDelta *= 5;  // the owner steps by 5
        return 0;
    };
    session->ClickAt(ud, POINT{8, 3});  // the up arrow
    EXPECT_EQ(Text(e), "9");
    const Notes n = Take();
    // delta=1 shows that the note is made before the answer multiplies the delta. The buddy's text
    // changes before the scroll codes arrive.
    const Notes want{"notify 51 " + Code(UDN_DELTAPOS) + " pos=4 delta=1", "cmd 50 " + std::to_string(EN_UPDATE),
                     "cmd 50 " + std::to_string(EN_CHANGE), "vscroll 4 9", "vscroll 8 9"};
    EXPECT_EQ(n, want);
    session->Advance(600);
    session->ClickAt(ud, POINT{8, 17});  // the down arrow
    EXPECT_EQ(Text(e), "4");
    session->Advance(600);
    // 4 - 5 would be -1, below the range, so the position stops at 0.
    session->ClickAt(ud, POINT{8, 17});
    EXPECT_EQ(Text(e), "0");  // held at the end
    // A nonzero answer to UDN_DELTAPOS cancels the step.
    answers[UDN_DELTAPOS] = [](const NMHDR*) -> LRESULT { return TRUE; };  // refused
    session->Advance(600);
    session->ClickAt(ud, POINT{8, 3});
    EXPECT_EQ(Text(e), "0");
    SetWindowTextW(e, u"abc");
    // Text that is not a number is reported in two ways: UDM_GETPOS32 sets the flag behind lParam,
    // UDM_GETPOS returns a nonzero high word.
    LRESULT bad = 0;
    Send(ud, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&bad));
    EXPECT_TRUE(bad);
    EXPECT_NE(HIWORD(Send(ud, UDM_GETPOS)), 0);
}

TEST_F(RangeTest, UpDownWrapsAndKeepsItsSettings) {
    HWND ud = Make(UPDOWN_CLASSW, UDS_WRAP | UDS_ARROWKEYS, 51, 10, 10, 16, 20);
    // The low word is the upper limit (3) and the high word the lower (1). With UDS_WRAP, up from
    // 3 gives 1 and down from 1 gives 3.
    Send(ud, UDM_SETRANGE, 0, MAKELPARAM(3, 1));
    EXPECT_EQ(Send(ud, UDM_GETRANGE), MAKELONG(3, 1));
    Send(ud, UDM_SETPOS, 0, 3);
    SetFocus(ud);
    Take();
    session->Key(VK_UP);
    EXPECT_EQ(LOWORD(Send(ud, UDM_GETPOS)), 1);
    session->Key(VK_DOWN);
    EXPECT_EQ(LOWORD(Send(ud, UDM_GETPOS)), 3);
    UDACCEL acc[2] = {{0, 2}, {2, 10}};
    EXPECT_TRUE(Send(ud, UDM_SETACCEL, 2, reinterpret_cast<LPARAM>(acc)));
    EXPECT_EQ(Send(ud, UDM_GETACCEL, 0, 0), 2);
    // UDM_SETBASE returns the former base, or 0 when it refuses the new one; the refused 7 leaves
    // 16 in force.
    EXPECT_EQ(Send(ud, UDM_SETBASE, 16), 10);
    EXPECT_EQ(Send(ud, UDM_SETBASE, 7), 0);
    EXPECT_EQ(Send(ud, UDM_GETBASE), 16);
}

TEST_F(RangeTest, TrackbarThumbTrackedAndEnded) {
    HWND tb = Make(TRACKBAR_CLASSW, TBS_AUTOTICKS, 52, 10, 10, 216, 30);
    Send(tb, TBM_SETRANGE, TRUE, MAKELPARAM(0, 200));
    Send(tb, TBM_SETPOS, TRUE, 50);
    EXPECT_EQ(Send(tb, TBM_GETPOS), 50);
    Send(tb, TBM_SETPOS, TRUE, 500);
    EXPECT_EQ(Send(tb, TBM_GETPOS), 200);
    Send(tb, TBM_SETPOS, TRUE, -3);
    EXPECT_EQ(Send(tb, TBM_GETPOS), 0);
    EXPECT_EQ(Send(tb, TBM_GETRANGEMAX), 200);
    EXPECT_EQ(Take(), Notes{});
    Send(tb, TBM_SETPOS, TRUE, 100);
    RECT t{};
    Send(tb, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&t));
    const int x = (t.left + t.right) / 2;
    // Position 100 is halfway along the channel. Its 199 pixels span 200 positions, so dragging 10
    // pixels moves the thumb by about 10.
    EXPECT_EQ(x, 107);  // the channel runs from 8 to 207
    session->Press(tb, POINT{x, 15});
    session->MoveTo(tb, POINT{x + 10, 15});
    session->MoveTo(tb, POINT{x + 20, 15});
    session->Release(tb, POINT{x + 20, 15});
    EXPECT_EQ(Take(), (Notes{"hscroll 5 110", "hscroll 5 120", "hscroll 4 120", "hscroll 8 0"}));
    EXPECT_EQ(Send(tb, TBM_GETPOS), 120);
    session->Advance(600);
    session->ClickAt(tb, POINT{20, 15});  // the channel before the thumb: a page
    EXPECT_EQ(Send(tb, TBM_GETPOS), 100);
    EXPECT_EQ(Take(), (Notes{"hscroll 2 0", "hscroll 8 0"}));
    session->Key(VK_RIGHT);
    session->Key(VK_END);
    EXPECT_EQ(Send(tb, TBM_GETPOS), 200);
    EXPECT_EQ(Take(), (Notes{"hscroll 1 0", "hscroll 8 0", "hscroll 7 0", "hscroll 8 0"}));
    // One tick for each position, both ends counted.
    EXPECT_EQ(Send(tb, TBM_GETNUMTICS), 201);
}

TEST_F(RangeTest, ScrollBarTellsTheOwnerWhichPart) {
    HWND sb = Make(WC_SCROLLBARW, SBS_VERT, 53, 10, 10, 17, 200);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 500, 0};
    // 99 - 10 + 1 = 90, the position at which the last page shows 90 to 99.
    EXPECT_EQ(SetScrollInfo(sb, SB_CTL, &si, TRUE), 90);  // held at max - page + 1
    EXPECT_EQ(GetScrollPos(sb, SB_CTL), 90);
    EXPECT_EQ(SetScrollPos(sb, SB_CTL, 20, TRUE), 90);
    int lo = -1, hi = -1;
    EXPECT_TRUE(GetScrollRange(sb, SB_CTL, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 99);
    EXPECT_EQ(SetScrollPos(parent, SB_VERT, 3, TRUE), 0);
    EXPECT_EQ(Take(), Notes{});
    // The three clicks hit the top arrow, the bottom arrow and the trough below the thumb, giving
    // codes 0, 1 and 3.
    session->ClickAt(sb, POINT{8, 3});
    session->Advance(600);
    session->ClickAt(sb, POINT{8, 196});
    session->Advance(600);
    session->ClickAt(sb, POINT{8, 150});
    EXPECT_EQ(Take(), (Notes{"vscroll 0 0", "vscroll 8 0", "vscroll 1 0", "vscroll 8 0", "vscroll 3 0", "vscroll 8 0"}));
    EXPECT_EQ(GetScrollPos(sb, SB_CTL), 20);  // the owner moves it
}

}  // namespace
