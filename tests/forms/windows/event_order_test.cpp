// The event order the frame and the content window rely on, one row per
// rule, against the forms run time of the window layer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/forms/form.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/controls/combobox.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

TEST(FormsEventOrder, RulesTheWindowsRelyOn) {
    formstest::WindowScope scope;
    Form form(u"xmlWin", u"CHS", 6000, 4000);
    Control& txt = form.Add(formstest::Desc(ControlKind::TextBox, u"txt", 120));
    Control& other = form.Add(formstest::Desc(ControlKind::TextBox, u"other", 600));
    Control& cb = form.Add(formstest::Desc(ControlKind::ComboBox, u"cb", 1100));
    Control& chk = form.Add(formstest::Desc(ControlKind::CheckBox, u"chk", 1600));
    ControlDesc b = formstest::Desc(ControlKind::CommandButton, u"btn", 2100);
    Control& btn = form.Add(b);
    for (const char16_t* item : {u"A", u"B"}) cb.AddItem(item);
    std::vector<std::string> log;
    form.SetEventSink([&](EventArgs& a) { log.push_back(Describe(a)); });
    form.Show();
    scope.session().RunUntilIdle();
    txt.SetFocus();
    scope.session().RunUntilIdle();
    log.clear();

    struct Row {
        const char* rule;
        std::function<void()> act;
        std::vector<std::string> events;
    } rows[] = {
        {"LostFocus before the next GotFocus", [&] { other.SetFocus(); }, {"other_GotFocus"}},
        {"LostFocus before a button's Click",
         [&] {
             txt.SetFocus();
             log.clear();
             scope.session().Click(btn.Window());
         },
         {"txt_LostFocus", "btn_GotFocus", "btn_Click"}},
        {"Text raises Change", [&] { txt.SetText(u"a"); }, {"txt_Change"}},
        {"WM_SETTEXT raises Change", [&] { SetWindowTextW(txt.Window(), u"b"); }, {"txt_Change"}},
        {"ListIndex raises Click", [&] { cb.SetListIndex(1); }, {"cb_Click"}},
        {"a check box's Value raises Click", [&] { chk.SetValue(1); }, {"chk_Click"}},
        {"CB_SETCURSEL raises nothing", [&] { SendMessageW(cb.Window(), CB_SETCURSEL, 0, 0); }, {}},
        {"BM_SETCHECK raises nothing", [&] { SendMessageW(chk.Window(), BM_SETCHECK, BST_UNCHECKED, 0); }, {}},
    };
    // The first row starts from the focus on txt: its LostFocus comes first.
    rows[0].events.insert(rows[0].events.begin(), "txt_LostFocus");
    for (Row& r : rows) {
        r.act();
        scope.session().RunUntilIdle();
        EXPECT_EQ(log, r.events) << r.rule;
        log.clear();
    }
    EXPECT_EQ(cb.ListIndex(), 0);
    EXPECT_EQ(chk.Value(), 0);
    form.SetEventSink(nullptr);
    form.Unload();
}

}  // namespace
}  // namespace forms
