// A SLIDER picker in a shown dialog: the layout puts a slider host beside
// the text box, its slider shows the box's number, a drag types the
// position into the box and a release commits the values and applies them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/controls/Slider.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/pump.h"
#include "tests/forms/FormsSession.h"

namespace forms {
namespace {

std::string Narrow(const std::u16string& s) { return {s.begin(), s.end()}; }

TEST(FormsSliderHosts, TheLayoutsSliderDrivesItsBoxAndItsReleaseCommits) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "editable");
        formstest::WindowScope scope;
        XFDef x;
        x.SetModeless(true);
        x.SetXADef(u"<order qty_TYPE_='INT' qty_LIST_='[SLIDER]'><who/><qty/></order>");
        x.SetXFDef(u"<order><xfd_header><cmdBar><BUTTON command='OK' caption='OK'/>"
                   u"<BUTTON command='CANCEL' caption='Cancel'/></cmdBar></xfd_header><who/><qty/></order>");
        x.SetInputXml(u"<order><who>Ann</who><qty>10</qty></order>");
        x.Globals().g_bisReadOnly = readOnly;
        std::vector<std::string> events;
        x.dialogEvents.Apply = [&] { events.push_back("Apply"); };
        x.show();
        ASSERT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
        ASSERT_NE(x.ContentWindow(), nullptr);
        xmlWin& content = *x.ContentWindow();
        Form& window = content.Window();
        scope.session().RunUntilIdle();

        std::vector<std::int32_t> hosts;
        for (std::int32_t k : window.Indexes(u"ctrl_sldr"))
            if (k > 0) hosts.push_back(k);
        ASSERT_EQ(hosts, std::vector<std::int32_t>{1});
        Control& host = window.Item(u"ctrl_sldr", 1);
        Control& box = window.Item(u"ctrl_txt", 2);
        EXPECT_EQ(Narrow(SplitTag(host.Tag()).at(0)), std::to_string(box.hWnd()));
        EXPECT_EQ(SplitTag(host.Tag()).at(2), u"SLIDER");
        // Beside the box, 30 twips right of it and 7 pixels lower.
        EXPECT_EQ(host.Left(), box.Left() + box.Width() + 30);
        EXPECT_EQ(host.Top(), box.Top() + static_cast<float>(PixelsToTwips(7, true)));
        EXPECT_TRUE(host.Visible());
        EXPECT_EQ(host.Enabled(), !readOnly);

        mSlider* slider = content.SliderOf(host);
        ASSERT_NE(slider, nullptr);
        RECT hostArea{}, sliderArea{};
        GetClientRect(host.Window(), &hostArea);
        GetClientRect(slider->Window(), &sliderArea);
        EXPECT_EQ(sliderArea.right, hostArea.right);  // the slider fills its host
        EXPECT_EQ(slider->Value(), 10);               // and shows the box's number

        // A drag types the position into the box; the release commits.
        const POINT thumb{10 + 8, 4}, there{50, 4};
        scope.session().Press(slider->Window(), thumb);
        scope.session().MoveTo(slider->Window(), there);
        scope.session().Release(slider->Window(), there);
        scope.session().RunUntilIdle();
        if (readOnly) {
            EXPECT_EQ(box.Text(), u"10");
            EXPECT_EQ(slider->Value(), 10);
            EXPECT_TRUE(events.empty());
        } else {
            const std::string moved = std::to_string(slider->Value());
            EXPECT_NE(moved, "10");
            EXPECT_EQ(Narrow(box.Text()), moved);
            EXPECT_EQ(events, std::vector<std::string>{"Apply"});
            EXPECT_NE(Narrow(x.UpdatedXml()).find("<qty>" + moved + "</qty>"), std::string::npos)
                << Narrow(x.UpdatedXml());
            // A typed number moves the slider back.
            box.SetText(u"3");
            EXPECT_EQ(slider->Value(), 3);
        }
        x.DisposeDialog();
    }
}

}  // namespace
}  // namespace forms
