// A SLIDER picker in a shown dialog: the layout puts a slider host beside
// the text box, its slider shows the box's number, a drag types the
// position into the box and a release commits the values and applies them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "forms/controls/Slider.h"
#include "forms/engine/Dialog.h"
#include "forms/engine/XFDef.h"
#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsRender.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/TempDir.h"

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
        // Next in the tab order: no generated control comes between.
        EXPECT_GT(host.TabIndex(), box.TabIndex());
        for (Control* c : window.Controls()) {
            if (c->Index() < 1) continue;
            EXPECT_FALSE(c->TabIndex() > box.TabIndex() && c->TabIndex() < host.TabIndex()) << Narrow(c->Name());
        }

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

// The per-user folder of the recent lists, a test folder while it lives.
class ScopedAppData {
public:
    explicit ScopedAppData(const std::string& folder) {
        const char* old = std::getenv("APPDATA");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("APPDATA", folder.c_str(), 1);
    }
    ~ScopedAppData() {
        if (had_) setenv("APPDATA", old_.c_str(), 1);
        else unsetenv("APPDATA");
    }
    ScopedAppData(const ScopedAppData&) = delete;
    ScopedAppData& operator=(const ScopedAppData&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

// A dialog with a field of every picker kind beside its value, the colour
// swatch painted, the slider at its box's number, and a refused number
// whose entry error was shown: the focus is back on it. (Message boxes
// are answered by the test session and have no window of their own; the
// box's caption and text are checked from its call.)
TEST(FormsPickersRender, ADialogWithEveryPickerKindAndAnEntryError) {
    formstest::ScopedLocale english(0x0409);
    formstest::WindowScope scope;
    testsupport::TempDir dir("forms-pickers");
    ScopedAppData appData(dir.Path());
    XFDef x;
    x.SetModeless(true);
    x.SetAllowPopups(true);
    x.SetXADef(u"<order col_LIST_='[COLOR]' file_LIST_='[FILE=*.txt]' dir_LIST_='[DIR=C:\\data]' font_LIST_='[font]'"
               u" date_LIST_='[DATE]' slider_LIST_='[SLIDER]' input_LIST_='[USERINPUT]' tpd_LIST_='[TPDef=x.tpd]'"
               u" prj_LIST_='[PRJ]' count_TYPE_='INT'><col/><file/><dir/><font/><date/><slider/><input/><tpd/><prj/>"
               u"<count/></order>");
    x.SetXFDef(u"<order><xfd_header CAPTION='Pickers' WIDTH='420'><cmdBar><BUTTON command='OK' caption='&amp;OK'/>"
               u"<BUTTON command='CANCEL' caption='&amp;Cancel'/></cmdBar></xfd_header><col/><file/><dir/><font/>"
               u"<date/><slider/><input/><tpd/><prj/><count/></order>");
    x.SetInputXml(u"<order><col>255</col><file>notes.txt</file><dir>C:\\data</dir><font>Arial</font>"
                  u"<date>20261216</date><slider>20</slider><input>typed</input><tpd>x</tpd><prj/><count>5</count>"
                  u"</order>");
    x.show();
    ASSERT_EQ(x.StatusId(), 0) << Narrow(x.StatusString());
    ASSERT_NE(x.ContentWindow(), nullptr);
    scope.session().RunUntilIdle();
    Form& window = x.ContentWindow()->Window();
    std::uint32_t swatch = 0;
    ASSERT_TRUE(x.ContentWindow()->PictureColour(window.Item(u"ctrl_pic", 1), swatch));
    EXPECT_EQ(swatch, 0x0000FFu);  // 255: red
    // A number refused as the focus leaves it: the entry error, the focus back.
    Control* count = nullptr;
    for (std::int32_t k : window.Indexes(u"ctrl_txt"))
        if (k > 0 && window.Item(u"ctrl_txt", k).Text() == u"5") count = &window.Item(u"ctrl_txt", k);
    ASSERT_NE(count, nullptr);
    ASSERT_TRUE(scope.session().Click(count->Window()));
    scope.session().Key(VK_BACK);
    scope.session().Type(u"abc");
    scope.session().Respond(u"*", u"OK");
    const std::size_t calls = scope.session().ModalCalls().size();
    ASSERT_TRUE(scope.session().Click(window.Item(u"ctrl_txt", 1).Window()));
    scope.session().RunUntilIdle();
    ASSERT_EQ(scope.session().ModalCalls().size(), calls + 1)
        << Narrow(count->Text()) << " status " << x.Globals().gnStatusCode << " " << Narrow(x.Globals().gszStatusString)
        << " allow " << x.Globals().gbAllowUI << " focus " << (GetFocus() == count->Window());
    const ui::ModalCall& box = scope.session().ModalCalls().back();
    EXPECT_EQ(Narrow(box.caption), "Entry error");
    EXPECT_NE(Narrow(box.text).find("expecting an integer"), std::string::npos) << Narrow(box.text);
    EXPECT_EQ(GetFocus(), count->Window());
    formstest::ExpectRender(scope.session(), reinterpret_cast<HWND>(static_cast<std::uintptr_t>(x.Dialog()->Frame().hWnd())),
                            "dialog-pickers");
    x.DisposeDialog();
}

}  // namespace
}  // namespace forms
