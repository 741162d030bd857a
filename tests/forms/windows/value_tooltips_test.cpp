// The long description of an element as the tooltip a user sees over its
// value control in a shown dialog: wrapped at blanks into lines of at most
// 77 characters unless it has line marks, each line mark a line break, a
// German user's own text first; no long description, no tooltip.
#include <gtest/gtest.h>

#include <string>

#include "forms/engine/Dialog.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/pump.h"
#include "platform/ui/tooltips.h"
#include "platform/ui/window.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

std::string Narrow(const std::u16string& s) { return {s.begin(), s.end()}; }

// The tip shown after the mouse rests over the control; empty when none.
std::u16string TipShownOver(formstest::WindowScope& scope, XFDef& x, Control& control) {
    const HWND tips = HwndOf(x.Dialog()->Tooltips().Window());
    if (!tips) return {};
    scope.session().MoveTo(control.Window(), POINT{5, 5});
    scope.session().Advance(1000);
    std::u16string text;
    if (IsWindowVisible(tips)) {
        char16_t buffer[1024] = {};
        GetWindowTextW(tips, buffer, 1024);
        text = buffer;
    }
    // The mouse leaves, the tip goes for the next control.
    scope.session().MoveTo(x.ContentWindow()->Window().Window(), POINT{1, 1});
    scope.session().Advance(6000);
    EXPECT_FALSE(IsWindowVisible(tips));
    return text;
}

TEST(FormsValueTooltips, TheLongDescriptionIsTheTipOverTheValueControl) {
    constexpr char16_t kLong[] =
        u"Depth of the water at the station, measured from the surface down to the bottom in metres at the lowest "
        u"tide of the day";
    struct Case {
        const char* name;
        LANGID language;
        const char16_t* who;  // the tips expected over who, qty and note
        const char16_t* qty;
        const char16_t* note;
    } cases[] = {
        {"english", 0x0409,
         u"Depth of the water at the station, measured from the surface down to the bottom\r\nin metres at the lowest "
         u"tide of the day",
         u"One\r\ntwo", u""},
        {"german", 0x0407, u"Wassertiefe", u"One\r\ntwo", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        formstest::ScopedLocale locale(c.language);
        formstest::WindowScope scope;
        XFDef x;
        x.SetModeless(true);
        x.SetXADef(u"<order who_LONGDESCRIPTION_='" + std::u16string(kLong) +
                   u"' who_LONGDESCRIPTION_DEU_='Wassertiefe' qty_LONGDESCRIPTION_='One\\ntwo'><who/><qty/><note/></order>");
        x.SetXFDef(u"<order><who/><qty/><note/></order>");
        x.SetInputXml(u"<order><who>Ann</who><qty>2</qty><note>n</note></order>");
        x.show();
        ASSERT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
        ASSERT_NE(x.ContentWindow(), nullptr);
        scope.session().RunUntilIdle();
        Form& window = x.ContentWindow()->Window();
        EXPECT_EQ(x.Dialog()->Tooltips().ToolCount(), 2);
        EXPECT_EQ(TipShownOver(scope, x, window.Item(u"ctrl_txt", 1)), c.who);
        EXPECT_EQ(TipShownOver(scope, x, window.Item(u"ctrl_txt", 2)), c.qty);
        EXPECT_EQ(TipShownOver(scope, x, window.Item(u"ctrl_txt", 3)), c.note);
        x.DisposeDialog();
    }
}

}  // namespace
}  // namespace forms
