// The theme-helper stand-in: group boxes told from other windows, the theme
// queries and the edit-text helper.
#include "platform/fidgel/fidgel.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/mfcui/dialog.h"
#include "platform/ui/controls/button.h"
#include "platform/ui/test/session.h"
#include "platform/win32/resource_layouts.h"

namespace {

// Builds a small dialog from an in-memory template and checks the theme helpers against its real
// windows. Template lays out the three controls numbered here, the test creates the dialog inside
// a ui session, and GetDlgItem turns each id back into a window for the table of cases.
constexpr int kGroup = 101, kCheck = 102, kEdit = 103;

std::vector<std::uint8_t> Template() {
    win32::DialogTemplate t;
    t.style = DS_SETFONT | WS_POPUP | WS_CAPTION;
    t.title = u"Groups";
    t.cx = 120, t.cy = 80;
    t.hasFont = true, t.pointSize = 8, t.weight = 400, t.face = u"MS Shell Dlg";
    // The group box and the check box share the Button class, so only the style bits tell them
    // apart; a check by class name alone would fail the kCheck case.
    const struct {
        int id;
        const char16_t* cls;
        DWORD style;
    } items[] = {{kGroup, u"Button", BS_GROUPBOX}, {kCheck, u"Button", BS_AUTOCHECKBOX}, {kEdit, u"Edit", 0}};
    // Items are stacked 20 dialog units apart: y is 5, 25 and 45, within the dialog's height of
    // 80.
    std::int16_t y = 5;
    for (const auto& i : items) {
        win32::DialogItem e;
        e.windowClass = win32::ResourceId::Text(i.cls);
        e.id = static_cast<std::uint32_t>(i.id);
        e.style = WS_CHILD | WS_VISIBLE | i.style;
        e.x = 5, e.y = y, e.cx = 100, e.cy = 12;
        y = static_cast<std::int16_t>(y + 20);
        t.items.push_back(e);
    }
    return win32::WriteDialogTemplate(t);
}

TEST(FidgelHelpers, GroupBoxesThemesAndTheEditHelper) {
    // Cleared again only after the inner block has ended the dialog and the session, so a failure
    // reported during their teardown still reaches gtest.
    ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
    {
        ui::test::Session session;
        CDialog dialog;
        ASSERT_TRUE(dialog.CreateIndirect(Template()));
        const struct {
            HWND window;
            BOOL groupBox;
        } cases[] = {
            {dialog.GetDlgItem(kGroup), TRUE},
            {dialog.GetDlgItem(kCheck), FALSE},
            {dialog.GetDlgItem(kEdit), FALSE},
            {dialog.m_hWnd, FALSE},
            {nullptr, FALSE},
        };
        for (const auto& c : cases) EXPECT_EQ(fidgel::SetGroupBoxClipRgn(c.window), c.groupBox);
        EXPECT_FALSE(fidgel::IsAppThemed());
        EXPECT_EQ(fidgel::EnableThemeDialogTexture(dialog.m_hWnd, 6), S_OK);
        EXPECT_EQ(fidgel::EnableThemeDialogTexture(nullptr, 6), E_INVALIDARG);
        auto helper = std::make_unique<ControlEditStr>(&dialog, 1);
        EXPECT_EQ(helper->Window(), &dialog);
        EXPECT_EQ(helper->Mode(), 1);
        helper.reset();
        dialog.DestroyWindow();
        session.Finish();
    }
    ui::test::SetFailureReporter(nullptr);
}

}  // namespace
