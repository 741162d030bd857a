/*
 * Exercises clsTT and ChangeTipText against a form's text boxes, asking the tooltip window itself
 * for texts, styles and sizes instead of relying on what the class reports. Tools are registered
 * after CreateTool has made the tooltip window; before that only the clamping of times can be
 * tested. The last test moves the session's pointer and clock so that tips really appear and can
 * be measured.
 */
#include "forms/controls/Tooltips.h"

#include <gtest/gtest.h>

#include "forms/modules/Tags.h"
#include "platform/forms/form.h"
#include "platform/ui/pump.h"
#include "platform/ui/tooltips.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsSession.h"

using formstest::Desc;

namespace forms {
namespace {

std::u16string ToolText(const clsTT& tt, const Control& c) {
    WCHAR buffer[80] = {};
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = c.Window();
    ti.uId = reinterpret_cast<UINT_PTR>(c.Window());
    ti.lpszText = buffer;
    if (!SendMessageW(HwndOf(tt.Window()), TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti))) return u"<none>";
    return reinterpret_cast<const char16_t*>(buffer);
}

TEST(FormsTooltips, TimesAreClamped) {
    formstest::WindowScope scope;
    Form form(u"frmTips", u"Tips", 6000, 3000);
    clsTT tt;
    struct Row {
        std::int32_t in, out;
    };
    // The times are passed by reference and clamped in place to 0 through 32767: 40000 comes back
    // as 32767 and -1 as 0.
    for (const Row& r : {Row{40000, 32767}, Row{-1, 0}, Row{20000, 20000}, Row{0, 0}}) {
        std::int32_t v = r.in;
        tt.VisibleTime(v);  // no window yet: only the clamp
        EXPECT_EQ(v, r.out);
        v = r.in;
        tt.DelayTime(v);
        EXPECT_EQ(v, r.out);
    }
    EXPECT_EQ(tt.ToolCount(), 0);
    EXPECT_FALSE(tt.AddTool(form.hWnd(), u"x"));
    tt.changeText(form.hWnd(), u"x");  // nothing to change
}

TEST(FormsTooltips, OneToolPerControlAndItsText) {
    formstest::WindowScope scope;
    Form form(u"frmTips", u"Tips", 6000, 3000);
    Control& a = form.Add(Desc(ControlKind::TextBox, u"txtA"));
    Control& b = form.Add(Desc(ControlKind::TextBox, u"txtB", 900));
    Control& c = form.Add(Desc(ControlKind::TextBox, u"txtC", 1800));
    clsTT tt;
    const WindowHandle h = tt.CreateTool(form.hWnd());
    ASSERT_NE(h, 0);
    EXPECT_EQ(SendMessageW(HwndOf(h), TTM_GETMAXTIPWIDTH, 0, 0), 400);
    EXPECT_EQ(GetWindowLongW(HwndOf(h), GWL_STYLE) & TTS_ALWAYSTIP, TTS_ALWAYSTIP);
    EXPECT_TRUE(tt.AddTool(a.hWnd(), u"Alpha"));
    EXPECT_FALSE(tt.AddTool(a.hWnd(), u"Again"));
    EXPECT_EQ(tt.ToolCount(), 1);
    EXPECT_EQ(ToolText(tt, a), u"Alpha");
    EXPECT_TRUE(tt.AddTool(b.hWnd(), u""));
    EXPECT_EQ(tt.ToolCount(), 2);
    EXPECT_EQ(ToolText(tt, b), u"");

    // The definition holds a backslash and an n as two characters; ChangeTipText turns them into a
    // real line end, CR and LF.
    ChangeTipText(tt, a.hWnd(), u"First\\nSecond");
    EXPECT_EQ(ToolText(tt, a), u"First\r\nSecond");
    tt.changeText(c.hWnd(), u"none");  // no tool: nothing happens
    EXPECT_EQ(tt.ToolCount(), 2);
    EXPECT_EQ(ToolText(tt, c), u"<none>");
}

TEST(FormsTooltips, TwoLinesWithinTheTipWidth) {
    formstest::WindowScope scope;
    Form form(u"frmTips", u"Tips", 6000, 3000);
    Control& a = form.Add(Desc(ControlKind::TextBox, u"txtA"));
    Control& b = form.Add(Desc(ControlKind::TextBox, u"txtB", 1800));
    form.Show();
    clsTT tt;
    const HWND tip = HwndOf(tt.CreateTool(form.hWnd()));
    std::int32_t visible = 20000, delay = 0;
    tt.VisibleTime(visible);
    tt.DelayTime(delay);
    ASSERT_TRUE(tt.AddTool(a.hWnd(), u"One"));
    ASSERT_TRUE(tt.AddTool(b.hWnd(), u"One"));
    ChangeTipText(tt, b.hWnd(), u"One\\n" + std::u16string(120, u'w'));
    RECT size[2]{};
    // The first pass measures the one-line tip of a, the second the two-line tip of b, both shown
    // by the same tooltip window.
    for (int i = 0; i < 2; ++i) {
        scope.session().MoveTo((i ? b : a).Window(), {5, 5});
        scope.session().Advance(200);  // past the reshow delay
        ASSERT_TRUE(IsWindowVisible(tip)) << i;
        GetWindowRect(tip, &size[i]);
    }
    EXPECT_LE(size[1].right - size[1].left, 400 + 8);  // the text's width and the margin
    // A frame surrounds the two lines once, not twice, hence the allowance: a one-line tip 20
    // pixels high asks for at least 34 here.
    EXPECT_GE(size[1].bottom - size[1].top, 2 * (size[0].bottom - size[0].top) - 6);
}

}  // namespace
}  // namespace forms
