// The keyboard walk through a generated dialog: Tab visits every shown
// value control once per round in tab-index order, Shift+Tab the reverse;
// the other pages' controls are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "forms/engine/Dialog.h"
#include "forms/engine/Dom.h"
#include "forms/modules/Tags.h"
#include "forms/modules/TypedValues.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "tests/forms/DialogInput.h"
#include "tests/forms/FormsSession.h"
#include "tests/forms/windows/ValueDialog.h"

namespace forms {
namespace {

std::string Focused(FormDialog& d) {
    Form& w = d.Content().Window();
    const HWND focus = GetFocus();
    for (Control* c : w.Controls())
        // The control itself, or the one whose inner window (a combo box's
        // edit) has the focus; a frame holding the control is neither.
        if (c->Index() >= 1 && (c->Window() == focus || (focus && !c->IsContainer() && GetParent(focus) == c->Window())))
            return std::string(c->Name().begin(), c->Name().end()) + "(" + std::to_string(c->Index()) + ")";
    if (focus == d.Tabs().Window()) return "tabs";
    WCHAR name[64] = {};
    GetWindowTextW(focus, name, 63);
    std::string s;
    for (WCHAR* p = name; *p; ++p) s += static_cast<char>(*p);
    return "other:" + s;
}

struct Walk {
    formstest::WindowScope scope;
    formstest::DialogInput input;
    FormDialog d;
    Walk(const std::string& definition, const std::string& data,
         const std::function<void(FormDialog&)>& beforeShow = nullptr)
        : input(std::u16string(data.begin(), data.end()), u"order"), d(input.settings, {}) {
        if (beforeShow) beforeShow(d);
        auto def = dom::NewDocument();
        EXPECT_TRUE(dom::LoadFile(def, std::u16string(definition.begin(), definition.end())));
        d.Show(def.GetInterfacePtr(), false);
        scope.session().RunUntilIdle();
    }
    // The shown value controls of the content window by tab index, from
    // the window tree: visible, enabled edit windows.
    std::vector<std::string> ShownByTabIndex() {
        std::vector<Control*> shown;
        for (Control* c : d.Content().Window().Controls())
            if (c->Index() >= 1 && c->Kind() == ControlKind::TextBox && IsWindowVisible(c->Window()) &&
                IsWindowEnabled(c->Window()))
                shown.push_back(c);
        std::stable_sort(shown.begin(), shown.end(),
                         [](const Control* a, const Control* b) { return a->TabIndex() < b->TabIndex(); });
        std::vector<std::string> names;
        for (Control* c : shown) names.push_back(Name(*c));
        return names;
    }
    static std::string Name(const Control& c) {
        return std::string(c.Name().begin(), c.Name().end()) + "(" + std::to_string(c.Index()) + ")";
    }
    // The focus log of `steps` presses: the window each one left the focus on.
    std::vector<std::string> Press(int steps, bool backwards) {
        std::vector<std::string> log;
        for (int i = 0; i < steps; ++i) {
            scope.session().Key(VK_TAB, backwards ? 1 : 0);
            log.push_back(Focused(d));
        }
        return log;
    }
};

// The value controls in a focus log, in the order visited.
std::vector<std::string> ValueControls(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& s : log)
        if (s.rfind("ctrl_txt", 0) == 0) out.push_back(s);
    return out;
}

// On each page one round of Tab from the tab strip passes every shown value
// control once, in tab-index order, then the frame's buttons and back to
// the strip; Shift+Tab gives the same round reversed.
TEST(FormsKeyboardWalk, EveryShownControlOncePerRoundInTabIndexOrder) {
    const std::string dir = std::string(QUILLON_TEST_DATA_DIR) + "/forms/dialog/";
    Walk w(dir + "order-tabs.xfd", dir + "order-tabs.xml");
    ASSERT_EQ(w.d.Tabs().Count(), 3);
    for (std::int32_t tab = 1; tab <= 3; ++tab) {
        SCOPED_TRACE(tab);
        ASSERT_TRUE(w.d.Tabs().Select(tab));
        SetFocus(w.d.Tabs().Window());
        w.scope.session().RunUntilIdle();
        const std::vector<std::string> expected = w.ShownByTabIndex();
        ASSERT_EQ(expected.size(), 2u);
        // The tree dump shows just those two edit boxes of the page.
        const std::string dump = w.scope.session().Dump();
        std::size_t shownEdits = 0;
        for (std::size_t from = 0, to; (to = dump.find('\n', from)) != std::string::npos; from = to + 1) {
            const std::string line = dump.substr(from, to - from);
            if (line.find(" Edit id=") != std::string::npos && line.find("WS_VISIBLE") != std::string::npos &&
                line.find("WS_TABSTOP") != std::string::npos)
                ++shownEdits;
        }
        EXPECT_EQ(shownEdits, 2u) << dump;

        const int round = static_cast<int>(expected.size()) + 3;  // the controls, OK, Cancel, the strip
        const std::vector<std::string> forward = w.Press(round, false);
        EXPECT_EQ(forward.back(), "tabs");
        EXPECT_EQ(ValueControls(forward), expected);
        EXPECT_EQ(forward[expected.size()], "other:&OK");
        EXPECT_EQ(forward[expected.size() + 1], "other:&Cancel");

        const std::vector<std::string> backward = w.Press(round, true);
        EXPECT_EQ(backward.back(), "tabs");
        std::vector<std::string> reversed(forward.rbegin() + 1, forward.rend());
        reversed.push_back("tabs");
        EXPECT_EQ(backward, reversed);
        EXPECT_EQ(w.d.Tabs().Current(), tab);
    }
}

// Hidden and disabled controls are skipped, several in a row too; Shift+Tab
// from the first control goes to the tab strip.
TEST(FormsKeyboardWalk, HiddenAndDisabledControlsAreSkipped) {
    const std::string dir = std::string(QUILLON_TEST_DATA_DIR) + "/forms/dialog/";
    Walk w(dir + "order-tabs.xfd", dir + "order-tabs.xml");
    Form& window = w.d.Content().Window();
    // Page 1 holds who and phone; phone disabled leaves who alone.
    window.Item(u"ctrl_txt", 2).SetEnabled(false);
    window.Item(u"ctrl_txt", 1).SetFocus();
    w.scope.session().RunUntilIdle();
    EXPECT_EQ(w.Press(1, false), std::vector<std::string>{"other:&OK"});
    window.Item(u"ctrl_txt", 1).SetFocus();
    w.scope.session().RunUntilIdle();
    EXPECT_EQ(w.Press(1, true), std::vector<std::string>{"tabs"});
    EXPECT_EQ(w.Press(1, false), std::vector<std::string>{"ctrl_txt(1)"});
}

// Without a tab strip Shift+Tab from the first control leaves the window
// backwards, for the frame's last button.
TEST(FormsKeyboardWalk, WithoutTabsShiftTabFromTheFirstLeavesTheWindow) {
    const std::string dir = std::string(QUILLON_TEST_DATA_DIR) + "/forms/dialog/";
    Walk w(dir + "order.xfd", dir + "order.xml");
    ASSERT_EQ(w.d.Tabs().Window(), nullptr);
    Form& window = w.d.Content().Window();
    window.Item(u"ctrl_txt", 1).SetFocus();
    w.scope.session().RunUntilIdle();
    const std::vector<std::string> expected = w.ShownByTabIndex();
    ASSERT_EQ(expected.size(), 3u);
    const std::vector<std::string> forward = w.Press(2, false);
    EXPECT_EQ(forward, (std::vector<std::string>{expected[1], expected[2]}));
    window.Item(u"ctrl_txt", 1).SetFocus();
    w.scope.session().RunUntilIdle();
    const std::vector<std::string> back = w.Press(1, true);
    EXPECT_EQ(back.at(0).rfind("other:", 0), 0u) << back.at(0);
}

// A user's click on tab `tab` (1-based) of the strip, apart in time from
// the last (no double click).
void ClickTab(Walk& w, std::int32_t tab) {
    w.scope.session().Advance(1000);
    RECT r{};
    SendMessageW(w.d.Tabs().Window(), TCM_GETITEMRECT, static_cast<WPARAM>(tab - 1), reinterpret_cast<LPARAM>(&r));
    w.scope.session().ClickAt(w.d.Tabs().Window(), POINT{r.left + 3, r.top + 3});
    w.scope.session().RunUntilIdle();
}

std::int32_t SelectedTab(Walk& w) {
    return static_cast<std::int32_t>(SendMessageW(w.d.Tabs().Window(), TCM_GETCURSEL, 0, 0)) + 1;
}

// A page switch sets the page's scroll range; clicking the shown tab again
// switches nothing.
TEST(FormsTabPages, TheShownTabClickedAgainRaisesNothing) {
    const std::string dir = std::string(QUILLON_TEST_DATA_DIR) + "/forms/dialog/";
    std::vector<int> pages;
    Walk w(dir + "order-tabs.xfd", dir + "order-tabs.xml", [&](FormDialog& d) {
        d.scrollRange = [&](std::int16_t page, ScrollRange&) {
            pages.push_back(page);
            return false;
        };
    });
    EXPECT_EQ(pages, std::vector<int>{1});
    ClickTab(w, 1);
    EXPECT_EQ(pages, std::vector<int>{1});
    ClickTab(w, 2);
    ClickTab(w, 2);
    EXPECT_EQ(pages, (std::vector<int>{1, 2}));
    EXPECT_EQ(w.d.Tabs().Current(), 2);
}

// A value refused as the user clicks another tab keeps the shown tab and
// the focus in the box.
TEST(FormsTabPages, ARefusedValueKeepsItsTabAndTheFocus) {
    const std::string dir = std::string(QUILLON_TEST_DATA_DIR) + "/forms/dialog/";
    Walk w(dir + "order-tabs.xfd", dir + "order-tabs.xml");
    Control& who = w.d.Content().Window().Item(u"ctrl_txt", 1);
    who.SetTag(MakeValueTag({.name = u"who", .type = kTypeInt, .path = u"/#document/order/who"}));
    who.SetFocus();
    w.scope.session().RunUntilIdle();
    who.SetText(u"12");
    ClickTab(w, 2);
    EXPECT_EQ(w.d.Tabs().Current(), 2) << "fresh";
    ClickTab(w, 1);
    who.SetFocus();
    w.scope.session().RunUntilIdle();
    who.SetText(u"abc");
    ClickTab(w, 2);
    EXPECT_EQ(w.d.Tabs().Current(), 1);
    EXPECT_EQ(SelectedTab(w), 1);
    EXPECT_TRUE(who.Visible());
    EXPECT_EQ(Focused(w.d), "ctrl_txt(1)");
    EXPECT_NE(w.input.settings.gszStatusString, u"");
    // Mended, the value lets the page go.
    who.SetText(u"12");
    ClickTab(w, 2);
    EXPECT_EQ(Focused(w.d), "tabs") << formstest::Utf8(w.input.settings.gszStatusString);
    EXPECT_EQ(w.d.Tabs().Current(), 2);
    EXPECT_EQ(SelectedTab(w), 2);
    EXPECT_FALSE(who.Visible());
}

// Page Down on the strip scrolls the shown page by one page when its scroll
// bar is shown, and does nothing on a page without one.
TEST(FormsTabPages, PageDownScrollsOnlyWithAShownScrollBar) {
    const std::string dir = std::string(QUILLON_TEST_DATA_DIR) + "/forms/dialog/";
    std::vector<int> values;
    Walk w(dir + "order-tabs.xfd", dir + "order-tabs.xml", [&](FormDialog& d) {
        d.scrollRange = [](std::int16_t page, ScrollRange& range) {
            range.max = page == 1 ? 10 : 0;
            range.largeChange = 4;
            return true;
        };
        d.scrolled = [&](std::int16_t value) { values.push_back(value); };
    });
    ASSERT_TRUE(w.d.ScrollBar().Shown());
    values.clear();
    SetFocus(w.d.Tabs().Window());
    w.scope.session().Key(VK_NEXT);
    EXPECT_EQ(values, std::vector<int>{4});
    w.scope.session().Key(VK_NEXT);
    w.scope.session().Key(VK_PRIOR);
    EXPECT_EQ(values, (std::vector<int>{4, 8, 4}));
    EXPECT_EQ(w.d.Tabs().Current(), 1);
    ClickTab(w, 2);
    ASSERT_FALSE(w.d.ScrollBar().Shown());
    values.clear();
    SetFocus(w.d.Tabs().Window());
    w.scope.session().Key(VK_NEXT);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(w.d.Tabs().Current(), 2);
}

}  // namespace
}  // namespace forms
