#include "forms/windows/Frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/engine/CommandButtons.h"
#include "forms/modules/Tags.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsRender.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

// A wrapper with the standard buttons whose events go to one log.
struct Dialog {
    clssGlobals_ settings;
    clsxmlMain frame;
    std::vector<std::string> log;
    std::int32_t promptAnswer = 0;

    explicit Dialog(bool embedded, std::initializer_list<std::pair<const char16_t*, const char16_t*>> buttons = {
                                       {u"&OK", u"OK"}, {u"&Cancel", u"CANCEL"}, {u"Save && exit", u"SAVE_AND_EXIT"}}) {
        settings.gclsCmdBtn = std::make_shared<clsCmdBar>();
        frame.setOCX(embedded);
        frame.Init();
        frame.setSettings(&settings);
        frame.events.DoCmdBtn = [this](std::int16_t& i) { log.push_back("DoCmdBtn " + std::to_string(i)); };
        frame.events.EndDialog = [this] { log.push_back("EndDialog"); };
        frame.events.EndPrompt = [this](std::int32_t& r) {
            log.push_back("EndPrompt");
            r = promptAnswer;
        };
        frame.events.KeyDown = [this](std::int16_t& k, std::int16_t& s) {
            log.push_back("KeyDown " + std::to_string(k) + " " + std::to_string(s));
        };
        frame.events.SetCtrlFocus = [this](bool first) {
            log.push_back(std::string("SetCtrlFocus ") + (first ? "True" : "False"));
        };
        for (const auto& [caption, command] : buttons)
            EXPECT_TRUE(AddCommandButton(frame, settings, false, u"", caption, command));
    }
    std::vector<std::string> Take() { return std::exchange(log, {}); }
    HWND Button(std::int16_t i) { return frame.CmdBtn(i).Window(); }
};

using Log = std::vector<std::string>;

// Tab with the left Shift key down: the frame reads that key.
void ShiftTab(ui::test::Session& s) {
    ui::InputKey(VK_LSHIFT, true);
    s.Key(VK_TAB);
    ui::InputKey(VK_LSHIFT, false);
}

TEST(FormsFrame, AltAcceleratorsClickTheirButtons) {
    formstest::WindowScope scope;
    struct Case {
        std::int16_t key, shift;
        Log expected;
    } cases[] = {
        {'O', 4, {"DoCmdBtn 0"}}, {'C', 4, {"DoCmdBtn 1"}}, {'O', 5, {}}, {'O', 0, {}}, {18, 4, {}},
        {'S', 4, {}},  // "Save && exit" marks no letter
        {'Z', 4, {}},
    };
    Dialog top(false);
    for (const Case& c : cases) {
        std::int16_t key = c.key, shift = c.shift;
        top.frame.KeyDown(key, shift);
        EXPECT_EQ(top.Take(), c.expected) << c.key << " " << c.shift;
    }
    // The embedded frame ignores them while it sits in a host window.
    Dialog embedded(true);
    embedded.settings.mb_Parent = true;
    std::int16_t key = 'O', shift = 4;
    embedded.frame.KeyDown(key, shift);
    EXPECT_EQ(embedded.Take(), Log{});
    embedded.settings.mb_Parent = false;
    embedded.frame.KeyDown(key, shift);
    EXPECT_EQ(embedded.Take(), Log{"DoCmdBtn 0"});
}

TEST(FormsFrame, CtrlF1AndClicksThroughTheWindowLayer) {
    formstest::WindowScope scope;
    Dialog d(false);
    d.frame.show(0);
    scope.session().RunUntilIdle();
    ASSERT_EQ(GetFocus(), d.Button(0));
    scope.session().Key(VK_F1, ui::kCtrl);
    scope.session().Key(VK_F1);
    scope.session().Key(VK_F2, ui::kCtrl);
    scope.session().RunUntilIdle();
    EXPECT_EQ(d.Take(), Log{"KeyDown 112 2"});
    d.frame.CmdBtn(1).SetLeft(1500);
    EXPECT_TRUE(scope.session().Click(d.Button(1)));
    scope.session().RunUntilIdle();
    EXPECT_EQ(d.Take(), Log{"DoCmdBtn 1"});
    d.frame.form().Unload();
}

TEST(FormsFrame, TabOutOfTheButtonRow) {
    formstest::WindowScope scope;
    Dialog d(false);
    d.frame.show(0);
    ui::test::Session& s = scope.session();
    s.RunUntilIdle();
    ASSERT_EQ(GetFocus(), d.Button(0));
    s.Key(VK_TAB);  // 0 -> 1
    s.RunUntilIdle();
    EXPECT_EQ(d.Take(), Log{});
    s.Key(VK_TAB);  // 1 -> 2
    s.Key(VK_TAB);  // off the last
    s.RunUntilIdle();
    EXPECT_EQ(d.Take(), Log{"SetCtrlFocus True"});
    ASSERT_EQ(GetFocus(), d.Button(0));
    ShiftTab(s);  // off the first, backwards
    s.RunUntilIdle();
    EXPECT_EQ(d.Take(), Log{"SetCtrlFocus False"});
    // The right Shift key is not the left one.
    d.frame.CmdBtn(0).SetFocus();
    s.RunUntilIdle();
    d.Take();
    ui::InputKey(VK_RSHIFT, true);
    s.Key(VK_TAB);
    ui::InputKey(VK_RSHIFT, false);
    s.RunUntilIdle();
    EXPECT_EQ(d.Take(), Log{});
    d.frame.form().Unload();

    // A single button: Shift+Tab out of it raises nothing.
    Dialog one(false, {{u"&OK", u"OK"}});
    one.frame.show(0);
    s.RunUntilIdle();
    one.frame.CmdBtn(0).SetFocus();
    HWND other = CreateWindowExW(0, u"BUTTON", u"x", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10,
                                 one.frame.form().Window(), nullptr, nullptr, nullptr);
    ShiftTab(s);
    s.RunUntilIdle();
    EXPECT_EQ(one.Take(), Log{});
    DestroyWindow(other);
    one.frame.form().Unload();
}

TEST(FormsFrame, SetCtrlFocusTakesTheFirstUsableButton) {
    formstest::WindowScope scope;
    Dialog d(false, {{u"&OK", u"OK"}, {u"&Cancel", u"CANCEL"}});
    d.frame.show(0);
    scope.session().RunUntilIdle();
    d.frame.CmdBtn(0).SetVisible(false);
    d.frame.SetCtrlFocus(true);
    EXPECT_EQ(GetFocus(), d.Button(1));
    d.frame.CmdBtn(0).SetVisible(true);
    d.frame.SetCtrlFocus(true);
    EXPECT_EQ(GetFocus(), d.Button(0));
    d.frame.SetCtrlFocus(false);
    EXPECT_EQ(GetFocus(), d.Button(1));
    d.frame.CmdBtn(0).SetEnabled(false);
    d.frame.CmdBtn(1).SetEnabled(false);
    HWND before = GetFocus();
    d.frame.SetCtrlFocus(true);
    EXPECT_EQ(GetFocus(), before);
    d.Take();
    d.frame.form().Unload();
}

// A button taking the focus enables the content window (the frame's
// topmost child), never a disabled button of the frame's own.
TEST(FormsFrame, ButtonFocusLeavesOwnButtonsDisabled) {
    formstest::WindowScope scope;
    Dialog d(false);
    d.frame.show(0);
    scope.session().RunUntilIdle();
    HWND topmost = GetWindow(d.frame.form().Window(), GW_CHILD);
    Control* shut = d.frame.form().ControlFromHandle(HandleOf(topmost));
    ASSERT_NE(shut, nullptr);
    shut->SetEnabled(false);
    for (std::int16_t i = 0; i < 3; ++i)
        if (i != shut->Index()) d.frame.CmdBtn(i).SetFocus();
    EXPECT_FALSE(IsWindowEnabled(topmost));
    d.frame.form().Unload();
}

TEST(FormsFrame, CloseAsksOnlyWhenChanged) {
    formstest::WindowScope scope;
    {
        Dialog clean(false);
        EXPECT_TRUE(clean.frame.frame().Close());
        EXPECT_EQ(clean.Take(), Log{"EndDialog"});
    }
    Dialog dirty(false);
    dirty.settings.g_bIsDirty = true;
    dirty.promptAnswer = 2;
    EXPECT_FALSE(dirty.frame.frame().Close());
    EXPECT_EQ(dirty.Take(), Log{"EndPrompt"});
    EXPECT_TRUE(dirty.frame.form().Loaded());
    EXPECT_EQ(dirty.frame.form().Indexes(u"cmd_btn"), (std::vector<std::int32_t>{0, 1, 2}));
    // The user's close goes the same way.
    SendMessageW(dirty.frame.form().Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(dirty.Take(), Log{"EndPrompt"});
    EXPECT_TRUE(dirty.frame.form().Loaded());
    dirty.promptAnswer = 7;
    std::vector<std::int32_t> atEnd;
    dirty.frame.events.EndDialog = [&] {
        dirty.log.push_back("EndDialog");
        atEnd = dirty.frame.form().Indexes(u"cmd_btn");
    };
    SendMessageW(dirty.frame.form().Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(dirty.Take(), (Log{"EndPrompt", "EndDialog"}));
    EXPECT_EQ(atEnd, std::vector<std::int32_t>{0});
    EXPECT_FALSE(dirty.frame.form().Loaded());
}

TEST(FormsFrame, EmbeddedFrameEndsOnceAndNeverAsks) {
    formstest::WindowScope scope;
    Dialog host(false, {{u"&OK", u"OK"}});
    host.frame.show(0);
    scope.session().RunUntilIdle();
    HWND active = GetActiveWindow();
    ASSERT_EQ(active, host.frame.form().Window());

    Dialog d(true);
    d.settings.g_bIsDirty = true;
    d.promptAnswer = 2;
    d.frame.show(1);  // shown without activation, whatever the flag
    EXPECT_TRUE(IsWindowVisible(d.frame.form().Window()));
    EXPECT_EQ(GetActiveWindow(), active);
    EXPECT_EQ(GetWindowLongW(d.frame.form().Window(), GWL_STYLE) & WS_CAPTION, 0);
    d.frame.SetCtrlFocus(true);
    EXPECT_EQ(GetActiveWindow(), active);
    d.frame.ExtrnOCXQueryUnload();
    EXPECT_EQ(d.Take(), Log{"EndDialog"});  // no EndPrompt, EndDialog once
    EXPECT_FALSE(d.frame.form().Loaded());

    // The top-level frame ignores the host's detach.
    host.frame.ExtrnOCXQueryUnload();
    EXPECT_TRUE(host.frame.form().Loaded());
    EXPECT_EQ(host.Take(), Log{});
    host.frame.form().Unload();
}

TEST(FormsFrame, GeometryInWholeTwips) {
    formstest::WindowScope scope;
    Dialog d(false, {});
    d.frame.setLeft(1500);
    d.frame.setTop(750);
    d.frame.setWidth(6000);
    d.frame.setHeight(4500);
    EXPECT_EQ(d.frame.Left(), 1500);
    EXPECT_EQ(d.frame.Top(), 750);
    EXPECT_EQ(d.frame.width(), 6000);
    EXPECT_EQ(d.frame.Height(), 4500);
    RECT r{};
    GetWindowRect(d.frame.form().Window(), &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right - r.left, 400);
    for (auto [value, whole] : {std::pair{1500.5f, 1500}, {1501.5f, 1502}, {-0.5f, 0}, {2.4f, 2}})
        EXPECT_EQ(RoundTwips(value), whole) << value;
    EXPECT_EQ(d.frame.CmdBtn(0).Caption(), u"&OK");
    EXPECT_EQ(d.frame.DarkLine().BorderColor, 0x404040u);
    ASSERT_NE(d.frame.hDC(), nullptr);
    EXPECT_EQ(d.frame.hDC(), d.frame.hDC());  // one DC, released with the wrapper
    EXPECT_EQ(d.frame.LightLine().BorderColor, 0x808080u);
}

// The first two activations put the focus on the topmost visible control
// of the content window's container (the template button passed over, a
// group frame giving its last child); later ones leave the focus alone.
TEST(FormsFrame, FirstActivationsFocusTheTopmostControl) {
    formstest::WindowScope scope;
    for (bool embedded : {false, true}) {
        Form content(u"xmlWin", u"CHS", 6000, 4000);
        ControlDesc k = formstest::Desc(ControlKind::Frame, u"ctrls_f", 0);
        k.left = 0;
        k.width = 6000;
        k.height = 4000;
        content.Add(k);
        auto inside = [&](ControlKind kind, const char16_t* name, float left, float top, bool visible = true) -> Control& {
            ControlDesc d = formstest::Desc(kind, name, top);
            d.left = left;
            d.container = u"ctrls_f";
            d.visible = visible;
            return content.Add(d);
        };
        inside(ControlKind::TextBox, u"low", 120, 1500);
        inside(ControlKind::TextBox, u"hidden", 120, 30, false);
        Control& tmpl = inside(ControlKind::CommandButton, u"tmpl", 120, 60);
        tmpl.SetCaption(u"{t}emplate");
        // A tie on top keeps the earlier window in z-order.
        Control& top = inside(ControlKind::TextBox, u"top", 120, 500);
        Control& right = inside(ControlKind::TextBox, u"right", 3000, 500);
        content.Show();
        Dialog d(embedded, {{u"&OK", u"OK"}});
        d.frame.frame().setContent(&content);
        d.frame.show(0);
        if (embedded) SetActiveWindow(d.frame.form().Window());
        scope.session().RunUntilIdle();
        EXPECT_EQ(d.frame.frame().ActivationCount(), 1);
        EXPECT_EQ(GetFocus(), top.Window()) << embedded;
        right.SetFocus();
        SetActiveWindow(d.frame.form().Window());
        scope.session().RunUntilIdle();
        EXPECT_EQ(d.frame.frame().ActivationCount(), 2);
        EXPECT_EQ(GetFocus(), top.Window()) << embedded;
        SetActiveWindow(content.Window());
        right.SetFocus();
        SetActiveWindow(d.frame.form().Window());
        scope.session().RunUntilIdle();
        EXPECT_EQ(d.frame.frame().ActivationCount(), 2);
        EXPECT_NE(GetFocus(), top.Window()) << embedded;
        d.frame.frame().Close();
        content.Unload();
    }
}

// Both frames with the five standard buttons and a script button, laid out
// in a row above the two lines as the layout places them.
TEST(FormsFrame, RendersOfBothFrames) {
    formstest::WindowScope scope;
    for (bool embedded : {false, true}) {
        Dialog d(embedded, {{u"&OK", u"OK"},
                            {u"&Cancel", u"CANCEL"},
                            {u"[A]pply", u"APPLY"},
                            {u"&Save", u"SAVE"},
                            {u"Save and e&xit", u"SAVE_AND_EXIT"},
                            {u"[R]un", u""}});
        d.frame.setWidth(8 * 1320);
        d.frame.setHeight(embedded ? 1200 : 1650);
        for (std::int16_t i = 0; i < 6; ++i) d.frame.CmdBtn(i).Move(120.0f + 1290.0f * i, 600, 1200, 345);
        d.frame.DarkLine() = {0, 450, 8 * 1320, 450, 0x404040};
        d.frame.LightLine() = {0, 465, 8 * 1320, 465, 0x808080};
        d.frame.show(0);
        scope.session().RunUntilIdle();
        formstest::ExpectRender(scope.session(), d.frame.form().Window(), embedded ? "frame-embedded" : "frame");
        d.settings.g_bIsDirty = false;
        d.frame.frame().Close();
    }
}

}  // namespace
}  // namespace forms
