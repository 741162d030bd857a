// Popup menus built at run time (strings, checks, grayed items and
// separators) tracked through the responder: TPM_RETURNCMD answers the
// chosen command, grayed items and separators are never offered.
#include "platform/ui/menus.h"
#include "platform/ui/responder.h"
#include "tests/platform/ui/controls/controls_fixture.h"

namespace {

using namespace ctltest;

class MenuTest : public ControlsTest {};

TEST_F(MenuTest, APopupMenuReturnsTheChosenCommand) {
    HMENU m = CreatePopupMenu();
    ASSERT_TRUE(m);
    EXPECT_TRUE(AppendMenuW(m, MF_STRING, 10, u"&Zoom in"));
    EXPECT_TRUE(AppendMenuW(m, MF_STRING | MF_CHECKED, 11, u"&Labels"));
    EXPECT_TRUE(AppendMenuW(m, MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(AppendMenuW(m, MF_STRING | MF_GRAYED, 12, u"&Delete"));
    EXPECT_FALSE(AppendMenuW(m, MF_POPUP, 0, u"sub"));
    EXPECT_EQ(GetMenuItemCount(m), 4);
    EXPECT_EQ(GetMenuState(m, 11, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(GetMenuState(m, 2, MF_BYPOSITION), static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(GetMenuState(m, 99, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_EQ(CheckMenuItem(m, 11, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(m, 10, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(CheckMenuItem(m, 77, MF_CHECKED), static_cast<DWORD>(-1));
    char16_t text[16] = {};
    EXPECT_EQ(GetMenuStringW(m, 10, text, 16, MF_BYCOMMAND), 8);

    session->Respond(u"", u"11");
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD | TPM_RIGHTBUTTON, 50, 60, 0, parent, nullptr), 11);
    ASSERT_FALSE(session->ModalCalls().empty());
    EXPECT_EQ(session->ModalCalls().back().choices, (std::vector<int>{10, 11}));  // not the grayed one
    session->Respond(u"", u"12");  // a grayed item cannot be chosen
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, parent, nullptr), 0);
    EXPECT_EQ(EnableMenuItem(m, 12, MF_ENABLED), MF_GRAYED);
    session->Respond(u"", u"12");
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, parent, nullptr), 12);
    // Without TPM_RETURNCMD the choice comes as WM_COMMAND.
    session->Respond(u"", u"10");
    Take();
    EXPECT_TRUE(TrackPopupMenu(m, 0, 0, 0, 0, parent, nullptr));
    session->RunUntilIdle();
    EXPECT_EQ(Take(), Notes{"cmd 10 0"});
    EXPECT_TRUE(DestroyMenu(m));
    EXPECT_FALSE(AppendMenuW(m, MF_STRING, 1, u"x"));
    EXPECT_EQ(GetMenuItemCount(m), -1);
}

}  // namespace
