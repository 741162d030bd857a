/*
 * Tests the bar that shows an object's edit state, validity and origin as icons with tooltips.
 * Each test builds the bar through Make, optionally with a callback that supplies the project,
 * dataset and workspace names, then sets states and reads back image indexes, tooltip texts,
 * positions or a rendered picture. The tooltip texts come from the real tooltip control, so a
 * state change has to reach it to pass.
 */
#include "survey/explorer/bars/ObjectStateBar.h"

#include <memory>
#include <string>

#include "platform/ui/tooltips.h"
#include "tests/survey/support/PngGolden.h"
#include "tests/survey/support/UiFixture.h"

namespace {

using survey::ObjectStateBar;

class StateBar : public surveyui::UiTest {
protected:
    // Called by each test instead of SetUp, because the info source has to be passed to the bar's
    // constructor.
    void Make(ObjectStateBar::InfoSource info = nullptr) {
        parent = Plain(u"view", WS_POPUP | WS_VISIBLE, 50, 50, 200, 40);
        bar = std::make_unique<ObjectStateBar>(std::move(info));
        ASSERT_NE(bar->Create(parent), nullptr);
        bar->EnableEditState(TRUE);
        bar->EnableObjectState(TRUE);
        bar->ShowWindow(SW_SHOW);
        bar->MoveWindow(0, 0, 100, ObjectStateBar::GetHeight());
        session->RunUntilIdle();
    }
    void TearDown() override {
        // The bar goes first, while its parent window still exists. The check on parent covers a
        // test that ended before creating it.
        bar.reset();
        if (parent) DestroyWindow(parent);
        UiTest::TearDown();
    }
    // Asks the tooltip control and not the bar. The control finds the tool by the bar's window and
    // the id, and copies at most 1100 characters.
    std::u16string TipText(UINT_PTR id) {
        WCHAR text[1100] = {};
        TOOLINFOW ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = *bar;
        ti.uId = id;
        ti.lpszText = text;
        SendMessageW(bar->Tooltip(), TTM_GETTEXTW, 1100, reinterpret_cast<LPARAM>(&ti));
        return text;
    }
    HWND parent = nullptr;
    std::unique_ptr<ObjectStateBar> bar;
};

TEST_F(StateBar, ImageIndexes) {
    Make();
    // Object states 0 to 4 map to images 0 to 4, and edit states start at image 5, so edit state 3
    // gives 5 + 3 = 8. Too large a state falls back to image 0 for both, but edit state -1 gives
    // 7, the same as state 2.
    const struct {
        int control;
        long state;
        int image;
    } cases[] = {{ObjectStateBar::kObjectState, 0, 0},  {ObjectStateBar::kObjectState, 3, 3},
                 {ObjectStateBar::kObjectState, 4, 4},  {ObjectStateBar::kObjectState, 5, 0},
                 {ObjectStateBar::kEditState, 0, 5},    {ObjectStateBar::kEditState, 2, 7},
                 {ObjectStateBar::kEditState, 3, 8},    {ObjectStateBar::kEditState, 5, 0},
                 {ObjectStateBar::kEditState, -1, 7},   {ObjectStateBar::kInfo, 1, 9},
                 {ObjectStateBar::kLabel, 1, 0}};
    for (const auto& c : cases) EXPECT_EQ(bar->GetImageIndex(c.control, c.state), c.image) << c.control << " " << c.state;
}

TEST_F(StateBar, TooltipsNameTheStates) {
    Make();
    // The last two rows pass an unknown edit state 5 and object state 9, which get a general text
    // instead of a state name.
    const struct {
        long edit, object;
        const char16_t *editText, *objectText;
    } cases[] = {{2, 0, u"In sync with database", u"Valid"},
                 {0, 1, u"New", u"Out of date"},
                 {1, 2, u"Pending changes", u"Incomplete"},
                 {3, 3, u"Error", u"Incorrect"},
                 {5, 4, u"Editing state of active object", u"Deleted"},
                 {2, 9, u"In sync with database", u"State of active object"}};
    for (const auto& c : cases) {
        bar->SetEditState(c.edit);
        bar->SetObjectState(c.object);
        EXPECT_EQ(TipText(ObjectStateBar::kEditTool), c.editText);
        EXPECT_EQ(TipText(ObjectStateBar::kObjectTool), c.objectText);
    }
    EXPECT_EQ(SendMessageW(bar->Tooltip(), TTM_GETTOOLCOUNT, 0, 0), 3);
    EXPECT_EQ(bar->InfoText(), u"");
}

TEST_F(StateBar, InfoTextAndLayout) {
    // Fills the names in the order project, dataset, workspace and returns true to report that
    // they are available.
    Make([](std::u16string& p, std::u16string& d, std::u16string& w) {
        p = u"North";
        d = u"Parcels";
        w = u"C:\\data\\survey.mdb";
        return true;
    });
    bar->Refresh();
    EXPECT_EQ(bar->InfoText(), u"Project: \tNorth\r\nSurveyDataset: \tParcels\r\nWorkspace: \tC:\\data\\survey.mdb");
    EXPECT_EQ(TipText(ObjectStateBar::kInfoTool), bar->InfoText());
    // The label is 22 dialog units (33 pixels) wide: icons at 0, 53 and 69.
    const struct {
        int id, left;
    } cases[] = {{ObjectStateBar::kEditState, 0}, {ObjectStateBar::kLabel, 20}, {ObjectStateBar::kObjectState, 53},
                 {ObjectStateBar::kInfo, 69}};
    for (const auto& c : cases) {
        RECT r;
        GetWindowRect(bar->GetDlgItem(c.id), &r);
        MapWindowPoints(nullptr, *bar, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, c.left) << c.id;
    }
    // The result is 89 although the bar was made 100 wide, so it is the width that the contents
    // need.
    EXPECT_EQ(bar->GetWidth(), 33 + 56);
}

TEST_F(StateBar, RendersEachState) {
    Make();
    // Five pairs are enough to draw edit states 0 to 3 and object states 0 to 4 at least once;
    // edit state 2 appears twice.
    const struct {
        long edit, object;
        const char* name;
    } states[] = {{0, 0, "state-bar-new-valid"},          {1, 1, "state-bar-pending-out-of-date"},
                  {2, 2, "state-bar-in-sync-incomplete"}, {3, 3, "state-bar-error-incorrect"},
                  {2, 4, "state-bar-in-sync-deleted"}};
    for (const auto& s : states) {
        bar->SetEditState(s.edit);
        bar->SetObjectState(s.object);
        session->RunUntilIdle();
        HBITMAP b = ui::Render(*bar);
        surveyui::ExpectPng(b, s.name);
        DeleteObject(b);
    }
    // The states from the last pair, 2 and 4, are still set, so the picture differs from the
    // previous one just by the disabled control.
    bar->EnableObjectState(FALSE);
    session->RunUntilIdle();
    HBITMAP b = ui::Render(*bar);
    surveyui::ExpectPng(b, "state-bar-object-state-disabled");
    DeleteObject(b);
}

}  // namespace
