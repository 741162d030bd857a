// Controls inside a Frame or a PictureBox: their places in the container,
// their events reaching the form, the tab order running through the
// container, option groups per container, and Enter for a default button
// held by a container.
#include <functional>

#include "platform/ui/input.h"
#include "tests/platform/forms/forms_fixture.h"

namespace formstest {
namespace {

using forms::ControlKind;

class FormControlContainerTest : public FormControlTest {
protected:
    void SetUp() override {
        FormControlTest::SetUp();
        recording = false;
        fra = &form->Add(forms::ControlDesc{ControlKind::Frame, u"fraCtrls", false, 120, 2160, 3000, 1200, u"Fields"});
        forms::ControlDesc row{ControlKind::TextBox, u"txtRow", true, 150, 300, 1200, 315, u"row"};
        row.container = u"fraCtrls";
        form->Add(row);
        forms::Control& r1 = form->Load(u"txtRow", 1);
        r1.SetTop(660);
        r1.SetVisible(true);
        for (int i = 0; i < 2; ++i) {
            forms::ControlDesc opt{ControlKind::OptionButton, i ? u"optB" : u"optA", false, 1500, 300.0f + 360.0f * i,
                                   1200, 285, i ? u"B" : u"A"};
            opt.container = u"fraCtrls";
            form->Add(opt);
        }
        forms::ControlDesc save{ControlKind::CommandButton, u"cmdSave", false, 4000, 2160, 1215, 375, u"Save"};
        form->Add(save);
        session->RunUntilIdle();
        recording = true;
    }
    forms::Control* fra = nullptr;
};

TEST_F(FormControlContainerTest, PlacesEventsTabOrderAndGroups) {
    forms::Control& r1 = form->Item(u"txtRow", 1);
    EXPECT_EQ(r1.Container(), fra);
    EXPECT_EQ(GetParent(r1.Window()), fra->Window());
    RECT rc;
    GetWindowRect(r1.Window(), &rc);
    MapWindowPoints(nullptr, fra->Window(), reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rc.left, 10);  // 150 twips in the frame's client area
    EXPECT_EQ(rc.top, 44);
    // Events of the controls inside reach the form.
    r1.SetText(u"inside");
    form->Item(u"optB").SetValue(-1);
    Opt(0).SetValue(-1);  // another container's group: optB stays set
    session->Note("optB " + std::to_string(form->Item(u"optB").Value()));
    // Tab from the last control outside runs into the frame.
    form->Item(u"optColor", 2).SetFocus();
    for (int i = 0; i < 5; ++i) session->Key(VK_TAB);
    session->AppendDump();
    ExpectGolden(session->Output(), "containers.golden");
    EXPECT_EQ(form->Controls(u"TextBox").size(), 3u);
}

TEST_F(FormControlContainerTest, DefaultButtonInsideAContainerTakesEnter) {
    forms::ControlDesc go{ControlKind::CommandButton, u"cmdGo", false, 1500, 720, 1200, 375, u"Go"};
    go.container = u"fraCtrls";
    go.isDefault = true;
    form->Unload(u"txtRow", 1);
    forms::ControlDesc pic{ControlKind::PictureBox, u"picHost", false, 4000, 2600, 1500, 900, u""};
    form->Add(pic);
    forms::ControlDesc in{ControlKind::CommandButton, u"cmdIn", false, 60, 60, 900, 375, u"In"};
    in.container = u"picHost";
    in.isCancel = true;
    form->Add(in);
    form->Add(go);
    txt->SetFocus();
    events.clear();
    session->Key(VK_RETURN);
    session->Key(VK_ESCAPE);
    EXPECT_EQ(events, (Lines{"cmdOK_Click", "cmdCancel_Click"}));  // the form's own come first
    Ok().SetVisible(false);
    form->Item(u"cmdCancel").SetVisible(false);
    events.clear();
    session->Key(VK_RETURN);
    session->Key(VK_ESCAPE);
    EXPECT_EQ(events, (Lines{"cmdGo_Click", "cmdIn_Click"}));
    // A container must be a Frame or a PictureBox.
    forms::ControlDesc bad{ControlKind::TextBox, u"txtBad", false, 0, 0, 100, 100, u""};
    bad.container = u"txtName";
    EXPECT_FALSE(forms::ResumeNext([&] { form->Add(bad); }));
    EXPECT_EQ(forms::Err().Number(), 5);
}

TEST_F(FormControlContainerTest, UnloadedContainerTakesItsControlsAlong) {
    form->Add(forms::ControlDesc{ControlKind::PictureBox, u"picPage", true, 4000, 2600, 1500, 900, u""});
    forms::Control& page = form->Load(u"picPage", 1);
    forms::ControlDesc cell{ControlKind::TextBox, u"txtCell", true, 60, 60, 900, 315, u"cell"};
    cell.container = u"picPage";
    cell.containerIndex = 1;
    form->Add(cell);
    forms::Control& second = form->Load(u"txtCell", 1);
    EXPECT_EQ(second.Container(), &page);  // a member goes where member 0 is
    HWND inner = second.Window();
    const std::size_t before = forms::CountObjects().controls;
    form->Unload(u"picPage", 1);
    EXPECT_EQ(forms::CountObjects().controls, before - 3);
    EXPECT_FALSE(IsWindow(inner));
    EXPECT_TRUE(form->Indexes(u"txtCell").empty());
    EXPECT_EQ(form->Controls(u"PictureBox").size(), 1u);
}

// A loaded control moved into a frame keeps its Left and Top, now in the
// frame's client area; made before the frame, it still goes before the
// frame when the form does (the fixture checks that nothing is left).
// What cannot hold it (no container, itself, one it holds) is refused.
TEST_F(FormControlContainerTest, ALoadedControlMovesIntoAFrame) {
    forms::Control& r1 = form->Item(u"txtRow", 1);
    forms::Control& r2 = form->Load(u"txtRow", 2);  // made in fraCtrls, where member 0 is
    form->Add(forms::ControlDesc{ControlKind::Frame, u"fraMore", true, 4000, 300, 1800, 1500, u"More"});
    forms::Control& more = form->Load(u"fraMore", 1);
    r2.SetContainer(more);
    r2.Move(150, 300, 1200, 315);
    EXPECT_EQ(r2.Container(), &more);
    EXPECT_EQ(GetParent(r2.Window()), more.Window());
    RECT rc;
    GetWindowRect(r2.Window(), &rc);
    MapWindowPoints(nullptr, more.Window(), reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.top, 20);
    const auto refused = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const forms::RuntimeError& e) {
            return e.Number() == static_cast<std::int32_t>(forms::ErrorCode::InvalidPropertyValue);
        }
        return false;
    };
    EXPECT_TRUE(refused([&] { more.SetContainer(r1); }));    // a text box holds nothing
    EXPECT_TRUE(refused([&] { more.SetContainer(more); }));  // itself
    forms::Control& inner = form->Load(u"fraMore", 2);
    inner.SetContainer(more);
    EXPECT_TRUE(refused([&] { more.SetContainer(inner); }));  // a frame it holds
    EXPECT_EQ(r1.Container(), fra);
}

}  // namespace
}  // namespace formstest
