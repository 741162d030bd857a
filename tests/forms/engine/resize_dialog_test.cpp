#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "forms/engine/Dialog.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Common.h"
#include "forms/windows/ContentWindow.h"
#include "forms/windows/Frame.h"
#include "platform/ui/window.h"
#include "platform/win32/handles.h"
#include "tests/forms/FormsHost.h"
#include "tests/forms/FormsRender.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

constexpr char16_t kTabs[] =
    u"<order><xfd_header CAPTION='Order'><cmdBar><BUTTON command='OK' caption='&amp;OK'/>"
    u"<BUTTON command='CANCEL' caption='&amp;Cancel'/></cmdBar></xfd_header>"
    u"<__TAB__ index='1' heading='A'><who/></__TAB__><__TAB__ index='2' heading='B'><qty/></__TAB__></order>";
constexpr char16_t kInput[] = u"<order><who>Ann</who><qty>2</qty></order>";

// The session's tree dump against tests/data/forms/resize/<name>.tree
// (UI_UPDATE_GOLDENS=1 rewrites it).
void ExpectTree(ui::test::Session& session, const std::string& name) {
    const std::string path = std::string(QUILLON_TEST_DATA_DIR) + "/forms/resize/" + name + ".tree";
    const std::string tree = session.Dump();
    if (std::getenv("UI_UPDATE_GOLDENS")) std::ofstream(path, std::ios::binary) << tree;
    EXPECT_EQ(tree, formstest::ReadText(path)) << path;
}

// A window's place in its parent's client area.
RECT Placed(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The places of a window and all its descendants, in z-order.
void Places(HWND h, std::vector<RECT>& out) {
    out.push_back(Placed(h));
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) Places(c, out);
}

std::vector<RECT> PlacesOf(XFDef& x) {
    std::vector<RECT> out;
    Places(x.FrameWrapper()->form().Window(), out);
    Places(x.ContentWindow()->Window().Window(), out);
    return out;
}

bool Same(const std::vector<RECT>& a, const std::vector<RECT>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!EqualRect(&a[k], &b[k])) return false;
    return true;
}

void Show(XFDef& x, const std::u16string& form, const std::u16string& input = kInput) {
    x.SetModeless(true);
    x.SetXFDef(form);
    x.SetInputXml(input);
    x.show();
}

// The row stands at buttonTop, right-aligned 4 pixels apart, the last one
// ending 2 pixels past the control area; the content window ends 10 pixels
// above the row and the separator lines run at its bottom.
void ExpectRow(XFDef& x, std::int32_t count, std::int32_t top) {
    clsxmlMain& frame = *x.FrameWrapper();
    ASSERT_EQ(x.Globals().nCtrlCmdBtn, count);
    const std::int32_t area =
        TwipsToPixels(static_cast<std::int32_t>(x.ContentWindow()->Window().Item(u"ctrls_f").Width()), false);
    for (std::int16_t k = 0; k < count; ++k) {
        SCOPED_TRACE(k);
        const RECT r = Placed(frame.CmdBtn(k).Window());
        EXPECT_EQ(r.top, top);
        if (k + 1 == count) EXPECT_EQ(r.right, area + 2);
        else EXPECT_EQ(r.right, Placed(frame.CmdBtn(static_cast<std::int16_t>(k + 1)).Window()).left - 4);
    }
    RECT content{};
    GetWindowRect(x.ContentWindow()->Window().Window(), &content);
    EXPECT_EQ(content.bottom - content.top, top - 10);
    EXPECT_EQ(frame.LightLine().Y1, static_cast<float>(PixelsToTwips(top - 10, true)));
    EXPECT_EQ(frame.DarkLine().Y1, frame.LightLine().Y1 + 15);
}

// A dialog in its own frame: the new width, the row at the given top, the
// Apply button the host asked for added as "&Apply" and bound to APPLY;
// the client height is taken from the frame. Tree dumps before and after.
TEST(FormsResizeDialog, AnOwnFrameFitsTheNewWidthAndAddsTheApplyButton) {
    formstest::WindowScope scope;
    XFDef x;
    Show(x, kTabs);
    ASSERT_NE(x.Dialog(), nullptr) << std::string(x.StatusString().begin(), x.StatusString().end());
    scope.session().RunUntilIdle();
    ExpectTree(scope.session(), "own-before");
    x.SetApplyButton(true);
    ASSERT_TRUE(x.ResizeDialog(500, PixelsToTwips(120, true), x.Dialog()->RequiredHeight(), false));
    EXPECT_TRUE(x.ApplyButton());
    ExpectRow(x, 3, 120);
    EXPECT_EQ(x.FrameWrapper()->CmdBtn(2).Caption(), u"&Apply");
    std::shared_ptr<clsCmdInfo> apply;
    ASSERT_TRUE(x.Globals().gclsCmdBtn->GetCmdAtKey(u"APPLY", apply));
    EXPECT_EQ(apply->cmdID, u"CMDBTN_APPLY");
    EXPECT_EQ(x.FrameWrapper()->width(), PixelsToTwips(500, false) + 140);
    RECT client{};
    GetClientRect(x.FrameWrapper()->form().Window(), &client);
    EXPECT_EQ(x.nClientHeight, client.bottom);
    RECT strip{};
    GetWindowRect(x.Dialog()->Tabs().Window(), &strip);
    EXPECT_EQ(strip.right - strip.left, 500 - 5);
    // Again: no second Apply button; keepFrame leaves the frame's width.
    ASSERT_TRUE(x.ResizeDialog(420, PixelsToTwips(120, true), x.Dialog()->RequiredHeight(), true));
    ExpectRow(x, 3, 120);
    EXPECT_EQ(x.FrameWrapper()->width(), PixelsToTwips(500, false) + 140);
    scope.session().RunUntilIdle();
    ExpectTree(scope.session(), "own-after");
    x.DisposeDialog();
    scope.session().RunUntilIdle();
}

// A bar that has an APPLY command sets ApplyButton; an Apply button that
// cannot be added leaves ApplyButton false and the row as it was.
TEST(FormsResizeDialog, TheApplyButtonStepFollowsTheBar) {
    formstest::WindowScope scope;
    {
        XFDef x;
        Show(x, u"<order><xfd_header CAPTION='Order'><cmdBar><BUTTON command='OK' caption='&amp;OK'/>"
                u"<BUTTON command='APPLY' caption='[A]pply'/></cmdBar></xfd_header><who/></order>");
        ASSERT_NE(x.Dialog(), nullptr) << std::string(x.StatusString().begin(), x.StatusString().end());
        EXPECT_FALSE(x.ApplyButton());
        ASSERT_TRUE(x.ResizeDialog(400, PixelsToTwips(90, true), x.Dialog()->RequiredHeight(), false));
        EXPECT_TRUE(x.ApplyButton());
        ExpectRow(x, 2, 90);
        x.DisposeDialog();
    }
    {
        XFDef x;
        Show(x, kTabs);
        ASSERT_NE(x.Dialog(), nullptr) << std::string(x.StatusString().begin(), x.StatusString().end());
        // The frame's next button slot is taken: the add fails.
        x.FrameWrapper()->AddCmdBtn(2);
        x.SetApplyButton(true);
        ASSERT_TRUE(x.ResizeDialog(400, PixelsToTwips(90, true), x.Dialog()->RequiredHeight(), false));
        EXPECT_FALSE(x.ApplyButton());
        ExpectRow(x, 2, 90);
        std::shared_ptr<clsCmdInfo> apply;
        EXPECT_FALSE(x.Globals().gclsCmdBtn->GetCmdAtKey(u"APPLY", apply));
        x.DisposeDialog();
    }
    scope.session().RunUntilIdle();
}

// Two dialogs embedded side by side in one host: resizing one fits its
// content window, row and frame (the frame 2 pixels wider than the content
// window, 3 pixels taller) and moves nothing of the other. The width and
// Height properties leave embedded dialogs alone.
TEST(FormsResizeDialog, AnEmbeddedDialogsResizeMovesOnlyThatDialog) {
    formstest::WindowScope scope;
    formstest::HostWindow host(true);
    XFDef a, b;
    for (XFDef* x : {&a, &b}) {
        x->SetParent(host.Handle());
        x->SetLeft(x == &a ? 0 : 200);
        x->SetTop(0);
        x->Setwidth(190);
        Show(*x, kTabs);
        ASSERT_NE(x->Dialog(), nullptr) << std::string(x->StatusString().begin(), x->StatusString().end());
    }
    scope.session().RunUntilIdle();
    ExpectTree(scope.session(), "embedded-before");
    const std::vector<RECT> others = PlacesOf(b);
    const std::vector<RECT> mine = PlacesOf(a);
    ASSERT_TRUE(a.ResizeDialog(150, PixelsToTwips(200, true), a.Dialog()->RequiredHeight(), false));
    ExpectRow(a, 2, 200);
    RECT content{};
    GetWindowRect(a.ContentWindow()->Window().Window(), &content);
    EXPECT_EQ(content.right - content.left, 150);
    EXPECT_EQ(a.FrameWrapper()->width(), PixelsToTwips(150, false) + PixelsToTwips(2, false));
    EXPECT_EQ(a.FrameWrapper()->Height(), PixelsToTwips(200 - 10 + 3, true));
    EXPECT_FALSE(Same(PlacesOf(a), mine));
    EXPECT_TRUE(Same(PlacesOf(b), others)) << "the other embedded dialog moved";
    b.Setwidth(320);
    b.SetHeight(100);
    EXPECT_TRUE(Same(PlacesOf(b), others));
    scope.session().RunUntilIdle();
    ExpectTree(scope.session(), "embedded-after");
    a.SetParent(0);
    b.SetParent(0);
    scope.session().RunUntilIdle();
}

// Twelve rows, with pages (a tall second page) or without.
void TwelveRows(std::u16string& form, std::u16string& input, bool pages, const char16_t* header) {
    form = std::u16string(u"<order><xfd_header CAPTION='Scrolled' ") + header +
           u"><cmdBar><BUTTON command='OK' caption='&amp;OK'/><BUTTON command='CANCEL' caption='&amp;Cancel'/>"
           u"</cmdBar></xfd_header>";
    if (pages) form += u"<__TAB__ index='1' heading='Short'><who/></__TAB__><__TAB__ index='2' heading='Tall'>";
    input = u"<order><who>Ann</who>";
    for (char16_t c = u'a'; c <= u'l'; ++c) {
        const std::u16string name = std::u16string(u"line_") + c;
        form += u"<" + name + u"/>";
        input += u"<" + name + u">" + name + u" value</" + name + u">";
    }
    form += pages ? u"</__TAB__></order>" : u"</order>";
    input += u"</order>";
}

// A dialog without pages whose content is taller than the frame's room
// gets the bar over its whole content: Max = (height - client + line) /
// line - 1; the bar moves the controls pane by lines; a frame tall enough
// hides the bar and puts the pane back.
TEST(FormsResizeDialog, ADialogWithoutPagesScrollsWhenItDoesNotFit) {
    formstest::WindowScope scope;
    std::u16string form, input;
    TwelveRows(form, input, false, u"WIDTH='260'");
    XFDef x;
    Show(x, form, input);
    ASSERT_NE(x.Dialog(), nullptr) << std::string(x.StatusString().begin(), x.StatusString().end());
    FormDialog& d = *x.Dialog();
    EXPECT_FALSE(d.ScrollBar().Shown());
    x.SetHeight(200);
    const std::int32_t line = x.Globals().g_nTextExtY, height = d.RequiredHeight();
    ASSERT_GT(height, x.nClientHeight);
    ASSERT_TRUE(d.ScrollBar().Shown());
    EXPECT_EQ(d.ScrollBar().Max(), (height - x.nClientHeight + line) / line - 1);
    RECT r{};
    GetClientRect(d.ScrollBar().Window(), &r);
    ASSERT_TRUE(scope.session().ClickAt(d.ScrollBar().Window(), POINT{r.right / 2, r.bottom - 3}));
    EXPECT_EQ(d.ScrollBar().Value(), 1);
    Control& pane = x.ContentWindow()->Window().Item(u"ctrls_f");
    EXPECT_EQ(pane.Top(), static_cast<float>(PixelsToTwips(-line, true)));
    x.SetHeight(height + 200);
    EXPECT_FALSE(d.ScrollBar().Shown());
    EXPECT_EQ(pane.Top(), 0.0f);
    x.DisposeDialog();
    // A header height too small for the content: the bar from the start.
    TwelveRows(form, input, false, u"WIDTH='260' HEIGHT='200'");
    XFDef y;
    Show(y, form, input);
    ASSERT_NE(y.Dialog(), nullptr);
    EXPECT_TRUE(y.Dialog()->ScrollBar().Shown());
    EXPECT_EQ(y.Dialog()->ScrollBar().Max(),
              (height - y.Dialog()->ClientHeight() + line) / line - 1);
    y.DisposeDialog();
    scope.session().RunUntilIdle();
}

// A second tab taller than the room, scrolled down by a click on the
// bar's lower arrow and a page click below the thumb: the reviewed render
// scrolled-second-tab (tests/data/forms/png/README.md).
TEST(FormsResizeDialog, RenderOfAScrolledSecondTab) {
    formstest::WindowScope scope;
    std::u16string form, input;
    TwelveRows(form, input, true, u"WIDTH='260' HEIGHT='200'");
    XFDef x;
    Show(x, form, input);
    ASSERT_NE(x.Dialog(), nullptr) << std::string(x.StatusString().begin(), x.StatusString().end());
    FormDialog& d = *x.Dialog();
    ASSERT_TRUE(d.Tabs().Select(2));
    // The strip stands above the controls pane that scrolls under it.
    EXPECT_EQ(GetWindow(x.ContentWindow()->Window().Window(), GW_CHILD), d.Tabs().Window());
    const HWND bar = d.ScrollBar().Window();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(d.ScrollBar().Shown());
    EXPECT_GT(d.ScrollBar().Max(), 2);
    RECT r{};
    GetClientRect(bar, &r);
    // The lower arrow, then the track just above it.
    ASSERT_TRUE(scope.session().ClickAt(bar, POINT{r.right / 2, r.bottom - 3}));
    EXPECT_EQ(d.ScrollBar().Value(), 1);
    scope.session().RunUntilIdle();
    const std::int16_t line = x.Globals().g_nTextExtY;
    EXPECT_EQ(x.ContentWindow()->Window().Item(u"ctrls_f").Top(),
              static_cast<float>(PixelsToTwips(kTabStripHeight - line, true)));
    ASSERT_TRUE(scope.session().ClickAt(bar, POINT{r.right / 2, r.bottom - 22}));
    EXPECT_GT(d.ScrollBar().Value(), 1);
    scope.session().RunUntilIdle();
    formstest::ExpectRender(scope.session(), win32::HandleFromValue<HWND>(x.FrameWrapper()->hWnd()),
                            "scrolled-second-tab");
    x.DisposeDialog();
    scope.session().RunUntilIdle();
}

}  // namespace
}  // namespace forms
