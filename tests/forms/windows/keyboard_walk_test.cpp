// The keyboard walk through a generated dialog: Tab visits every shown
// value control once per round in tab-index order, Shift+Tab the reverse;
// the other pages' controls are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "forms/engine/Dialog.h"
#include "forms/engine/Dom.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/TempDir.h"

namespace forms {
namespace {

// The input of a dialog fixture: one record per element of its root.
struct Input {
    testsupport::TempDir dir;
    clssGlobals_ settings;
    Input(const std::string& file, const std::u16string& root) {
        settings.colSP = std::make_shared<TextCollection>();
        settings.colNodes_ = std::make_shared<InstanceCollection>();
        settings.xml = dom::NewDocument();
        EXPECT_TRUE(dom::LoadFile(settings.xml, std::u16string(file.begin(), file.end())));
        auto entry = std::make_shared<xmlInstance>();
        std::vector<_com_ptr_t<IXMLDOMNode>> elements;
        EXPECT_TRUE(dom::Select(settings.xml, u"/*/*", elements));
        for (const auto& element : elements) {
            auto node = std::make_shared<NodeInfo>();
            node->szName = dom::NameOf(element.GetInterfacePtr());
            node->xmlNode_ = dom::FirstChildOf(element.GetInterfacePtr());
            node->szValue = dom::ValueOf(node->xmlNode_);
            node->szParents = u"/#document/" + root + u"/" + node->szName;
            entry->cNodes_.push_back(node);
        }
        entry->nChild = static_cast<std::int32_t>(elements.size());
        settings.colNodes_->push_back(entry);
    }
};

std::string Focused(FormDialog& d) {
    Form& w = d.Content().Window();
    const HWND focus = GetFocus();
    for (Control* c : w.Controls())
        if (c->Index() >= 1 && (c->Window() == focus || (focus && GetParent(focus) == c->Window())))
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
    Input input;
    FormDialog d;
    explicit Walk(const std::string& definition, const std::string& data)
        : input(data, u"order"), d(input.settings, {}) {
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

}  // namespace
}  // namespace forms
