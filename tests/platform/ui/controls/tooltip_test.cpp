// Tooltips: tools kept and removed, the tip shown after the initial delay
// on the test clock for relayed and subclassed mouse moves, popped after
// the auto-pop delay, and callback text.
#include "tests/platform/ui/controls/controls_fixture.h"

namespace {

using namespace ctltest;

class TooltipTest : public ControlsTest {
protected:
    // The always-tip style lets tips show even when the owner window is not active.
    HWND MakeTip() {
        HWND tt = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, parent, nullptr,
                                  nullptr, nullptr);
        created.push_back(tt);
        return tt;
    }
    // The window and the id together identify a tool in later messages. The rectangle bounds a
    // tool that is an area of its window; with TTF_IDISHWND the id is itself a window handle and
    // that whole window is the tool.
    TTTOOLINFOW Tool(HWND hwnd, UINT_PTR id, UINT flags, const char16_t* text, RECT r = {0, 0, 600, 400}) {
        TTTOOLINFOW ti{};
        ti.cbSize = sizeof ti;
        ti.uFlags = flags;
        ti.hwnd = hwnd;
        ti.uId = id;
        ti.rect = r;
        ti.lpszText = const_cast<LPWSTR>(text);
        return ti;
    }
    // Does what an owner's message loop would do, handing the tip a mouse move. The point is in
    // client coordinates of the window named in the message.
    void Relay(HWND tt, HWND over, POINT p) {
        MSG m{over, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y), 0, {}};
        Send(tt, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    }
};

TEST_F(TooltipTest, ShownAfterTheInitialDelayAndPoppedLater) {
    HWND tt = MakeTip();
    TTTOOLINFOW ti = Tool(parent, 1, 0, u"Zoom in", RECT{0, 0, 50, 50});
    EXPECT_TRUE(Send(tt, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    Take();
    Relay(tt, parent, POINT{10, 10});
    // One millisecond short of the 500 ms delay, so that the next step of 1 shows the tip is
    // neither early nor late.
    session->Advance(499);
    EXPECT_FALSE(IsWindowVisible(tt));
    session->Advance(1);
    EXPECT_TRUE(IsWindowVisible(tt));
    EXPECT_EQ(Text(tt), "Zoom in");
    EXPECT_EQ(Take(), (Notes{"notify 1 " + Code(TTN_SHOW)}));
    // Window and id are unchanged, so the same structure finds the tool again and only its text is
    // replaced, even while the tip is showing.
    ti.lpszText = const_cast<LPWSTR>(u"Zoom out");
    Send(tt, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(Text(tt), "Zoom out");
    // The tip came up at 500 on the clock, and 5000 ms later it is popped with no further mouse
    // move.
    session->Advance(5000);
    EXPECT_FALSE(IsWindowVisible(tt));
    EXPECT_EQ(Take(), (Notes{"notify 1 " + Code(TTN_POP)}));
    Relay(tt, parent, POINT{100, 100});  // outside the tool
    session->Advance(1000);
    EXPECT_FALSE(IsWindowVisible(tt));
    // Switched off, the tip must stay hidden even over a point that showed it before. The 1000 ms
    // wait is twice the initial delay.
    Send(tt, TTM_ACTIVATE, FALSE);
    Relay(tt, parent, POINT{10, 10});
    session->Advance(1000);
    EXPECT_FALSE(IsWindowVisible(tt));
}

TEST_F(TooltipTest, ADeletedToolIsGone) {
    HWND tt = MakeTip();
    HWND b = Make(WC_BUTTONW, 0, 60);
    TTTOOLINFOW one = Tool(b, reinterpret_cast<UINT_PTR>(b), TTF_IDISHWND | TTF_SUBCLASS, u"button");
    TTTOOLINFOW two = Tool(parent, 2, 0, u"area");
    Send(tt, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&one));
    Send(tt, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&two));
    EXPECT_EQ(Send(tt, TTM_GETTOOLCOUNT), 2);
    EXPECT_EQ(ui::ToolCount(tt), 2u);
    Send(tt, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&one));
    EXPECT_EQ(Send(tt, TTM_GETTOOLCOUNT), 1);
    char16_t text[80] = {};
    // The lookup needs only the window and the id. The buffer is supplied because a successful
    // call would copy the tool's text into it.
    TTTOOLINFOW probe = Tool(b, reinterpret_cast<UINT_PTR>(b), 0, nullptr);
    probe.lpszText = text;
    EXPECT_FALSE(Send(tt, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&probe)));
    TTTOOLINFOW e{};
    e.cbSize = sizeof e;
    e.lpszText = text;
    // Enumeration goes by index, so the empty structure needs no window or id. After the deletion
    // index 0 is the area tool, and index 1 is past the end.
    EXPECT_TRUE(Send(tt, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&e)));
    EXPECT_EQ(e.uId, 2u);
    EXPECT_FALSE(Send(tt, TTM_ENUMTOOLSW, 1, reinterpret_cast<LPARAM>(&e)));
    // The button's own procedure is back: moving over it shows nothing.
    EXPECT_NE(GetWindowLongPtrW(b, GWLP_WNDPROC), 0);
    session->MoveTo(b, POINT{5, 5});
    session->Advance(1000);
    EXPECT_FALSE(IsWindowVisible(tt));
    // The answer is the previous width, with -1 meaning no limit was set. The second call
    // therefore returns the 200 set by the first.
    EXPECT_EQ(Send(tt, TTM_SETMAXTIPWIDTH, 0, 200), -1);
    EXPECT_EQ(Send(tt, TTM_SETMAXTIPWIDTH, 0, 300), 200);
}

TEST_F(TooltipTest, ASubclassedToolShowsOnHoverWithCallbackText) {
    HWND tt = MakeTip();
    HWND b = Make(WC_BUTTONW, 0, 60);
    // The callback value in place of a text makes the control ask the tool's owner, here the
    // parent window, each time it needs the words.
    TTTOOLINFOW ti = Tool(parent, reinterpret_cast<UINT_PTR>(b), TTF_IDISHWND | TTF_SUBCLASS, LPSTR_TEXTCALLBACKW);
    Send(tt, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    answers[TTN_GETDISPINFOW] = [](const NMHDR* nm) -> LRESULT {
        auto* di = reinterpret_cast<NMTTDISPINFOW*>(const_cast<NMHDR*>(nm));
        // The copy writes five characters without a terminator, so the null is added by hand at
        // index 5.
        std::u16string(u"asked").copy(di->szText, 5);
        di->szText[5] = 0;
        return 0;
    };
    Take();
    session->MoveTo(b, POINT{5, 5});
    session->Advance(500);
    EXPECT_TRUE(IsWindowVisible(tt));
    EXPECT_EQ(Text(tt), "asked");
    session->Click(b);  // a press pops it
    EXPECT_FALSE(IsWindowVisible(tt));
    const std::string id = std::to_string(reinterpret_cast<UINT_PTR>(b));
    const Notes n = Take();
    // The text has to be asked for before the tip is shown, so the first two notes are checked by
    // position. The pop is searched for, since the click may add notes of the button's own.
    EXPECT_EQ(n[0], "notify " + id + " " + Code(TTN_GETDISPINFOW));
    EXPECT_EQ(n[1], "notify " + id + " " + Code(TTN_SHOW));
    EXPECT_NE(std::find(n.begin(), n.end(), "notify " + id + " " + Code(TTN_POP)), n.end());
    DestroyWindow(b);  // the tool window goes first
    // Destroying the window does not remove its tool; the count still includes it.
    EXPECT_EQ(Send(tt, TTM_GETTOOLCOUNT), 1);
}

// The tip goes as soon as the mouse leaves its tool's window, long before
// the auto-pop delay; moving straight onto another tool shows that one.
TEST_F(TooltipTest, TheTipGoesWhenTheMouseLeavesItsTool) {
    HWND tt = MakeTip();
    // With the auto-pop at 20 seconds, the 1100 ms this test runs cannot hide the tip by timeout,
    // so only the mouse leaving can.
    Send(tt, TTM_SETDELAYTIME, TTDT_AUTOPOP, 20000);
    HWND a = Make(WC_BUTTONW, 0, 60), b = Make(WC_BUTTONW, 0, 61, 10, 60);
    TTTOOLINFOW one = Tool(parent, reinterpret_cast<UINT_PTR>(a), TTF_IDISHWND | TTF_SUBCLASS, u"first");
    TTTOOLINFOW two = Tool(parent, reinterpret_cast<UINT_PTR>(b), TTF_IDISHWND | TTF_SUBCLASS, u"second");
    Send(tt, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&one));
    Send(tt, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&two));
    session->MoveTo(a, POINT{5, 5});
    session->Advance(500);
    EXPECT_TRUE(IsWindowVisible(tt));
    session->MoveTo(b, POINT{5, 5});
    session->Advance(500);
    EXPECT_TRUE(IsWindowVisible(tt));
    EXPECT_EQ(Text(tt), "second");
    // This point lies outside both buttons, and the parent itself has no tool here, so nothing can
    // take over from the second tip.
    session->MoveTo(parent, POINT{300, 300});
    session->Advance(100);
    EXPECT_FALSE(IsWindowVisible(tt));
}

}  // namespace
