// The check of a text box that waited while the focus was on its "..."
// button: it runs when the focus leaves the button for another control of
// the window, not when it goes back into the box.
#include <gtest/gtest.h>

#include "platform/ui/input.h"
#include "tests/forms/windows/ValueDialog.h"

namespace forms {
namespace {

using formstest::Utf8;

TEST(FormsCompanionButtons, LeavingTheButtonChecksTheTextBoxThatWaited) {
    struct Case {
        const char* next;  // where the focus goes from the button
        bool checked;
    } cases[] = {{"note", true}, {"col", false}, {"yes", true}};
    for (const Case& c : cases) {
        formstest::ShownValueDialog s;
        SetFocus(s.d["col"].Window());
        s.Pump();
        s.d["col"].SetText(u"abc");
        s.Pump();
        SetFocus(s.d["dots"].Window());
        s.Pump();
        // The button is the box's own companion: its check waits.
        EXPECT_EQ(s.d.settings.gnStatusCode, 0) << c.next;
        EXPECT_EQ(s.d.content.PendingControl(), &s.d["col"]) << c.next;
        SetFocus(s.d[c.next].Window());
        s.Pump();
        EXPECT_EQ(s.d.content.PendingControl(), nullptr) << c.next;
        EXPECT_EQ(Utf8(s.d.settings.gszStatusString).find("expecting an integer") != std::string::npos, c.checked)
            << c.next << ": " << Utf8(s.d.settings.gszStatusString);
        EXPECT_EQ(s.d.FocusName(), "col") << c.next;
    }
}

// Another text box's companion does not check the box that waited for its
// own.
TEST(FormsCompanionButtons, AnotherBoxsButtonChecksNothingOnLeave) {
    formstest::ShownValueDialog s;
    SetFocus(s.d["note"].Window());
    s.Pump();
    s.d["note"].SetText(u"free text");
    s.d["col"].SetText(u"abc");
    SetFocus(s.d["dots"].Window());
    s.Pump();
    SetFocus(s.d["yes"].Window());
    s.Pump();
    EXPECT_EQ(s.d.content.PendingControl(), nullptr);
    EXPECT_EQ(s.d.settings.gszStatusString, u"");
    EXPECT_EQ(s.d.FocusName(), "yes");
}

}  // namespace
}  // namespace forms
