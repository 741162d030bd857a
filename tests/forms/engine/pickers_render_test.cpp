// The picker fields of every kind as a dialog shows them, at the test
// fonts.
#include <gtest/gtest.h>

#include "forms/engine/ElementLabels.h"
#include "forms/engine/ListForms.h"
#include "forms/engine/Lookups.h"
#include "forms/windows/ContentWindow.h"
#include "platform/forms/control.h"
#include "tests/forms/FormsRender.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/TempDir.h"

namespace forms {
namespace {

TEST(FormsPickersRender, EveryPickerKindBesideItsValue) {
    formstest::WindowScope scope;
    testsupport::TempDir dir("forms-render");
    dir.Write("Ptq.tmp", "<Ptq><CSRS><SRS>PROJCS[\"NAD83 / Ontario\",1]</SRS></CSRS>"
                         "<CFLD><FLD>D:\\recent</FLD></CFLD></Ptq>");
    xmlWin window;
    clssGlobals_ settings;
    const char16_t* lists[] = {u"[COLOR]", u"[FILE=*.txt]", u"[DIR=C:\\data]", u"[font]", u"[DATE]",
                               u"[USERINPUT]", u"[TPDef=x.tpd]", u"[PRJ]"};
    float top = 120;
    for (const char16_t* list : lists) {
        PickerPlan plan;
        ASSERT_TRUE(GetPickerPlan(list, plan));
        std::u16string name = plan.keyword;
        // Starts at 1 to keep the first letter and lowers only A to Z behind it, so "COLOR"
        // becomes "Color".
        for (std::size_t i = 1; i < name.size(); ++i)
            if (name[i] >= u'A' && name[i] <= u'Z') name[i] = static_cast<char16_t>(name[i] - u'A' + u'a');
        Control& label = AddLabelControl(window.Window(), settings);
        // The lookup passed in finds nothing, so the caption is what GetElementTexts makes of the
        // name by itself.
        label.SetCaption(GetElementTexts(name, [](const std::u16string&, std::u16string&) { return false; }).label);
        label.Move(120, top + 30, 1300, 255);
        label.SetVisible(true);
        // The count is raised before the control is added, since it is also the new member's
        // index.
        ++settings.nCtrlTxt;
        Control& text = window.AddControl(u"ctrl_txt", settings.nCtrlTxt, u"v,0,/#document/r/v,,,,0,,0");
        text.Move(1500, top, 2550, 300);
        const PickerControls c = CreatePickerControls(window, settings, plan, text, dir.Win("Ptq.tmp"), window.Items());
        ASSERT_NE(c.side, nullptr);
        // The side button gets a fixed size first, because the info button, which not every plan
        // has, is placed 30 beyond its right edge.
        c.side->Move(c.side->Left(), c.side->Top(), 345, 300);
        if (c.info) c.info->Move(c.side->Left() + 345 + 30, c.side->Top(), 345, 300);
        // Rows are 300 high and 420 apart, which leaves 120 between them.
        top += 420;
    }
    window.Window().Show();
    // Pending messages, painting among them, must be handled before the picture is taken.
    scope.session().RunUntilIdle();
    formstest::ExpectRender(scope.session(), window.Window().Window(), "pickers");
}

}  // namespace
}  // namespace forms
