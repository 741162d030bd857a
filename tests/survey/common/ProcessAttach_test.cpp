// The module's process attach and detach: the control-hosting window class
// and the module instance of the modeless-dialog support.
#include "survey/common/Module.h"
#include "survey/explorer/ModelessDialogHook.h"
#include "tests/survey/support/UiFixture.h"

namespace {

using survey::ModelessDialogHook;

// The process attaches before any window is made: the hosting class it
// registers is process-wide, as in a process that loads the module.
class ProcessAttach : public surveyui::UiTest {
protected:
    void SetUp() override {
        survey::ProcessAttach();
        UiTest::SetUp();
    }
};

// The dialog support follows keys only once the module has attached; the
// hosting class is there for the object grid's dialog.
TEST_F(ProcessAttach, GivesTheDialogSupportItsInstanceAndDetachTakesItBack) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    EXPECT_NE(GetClassInfoExW(nullptr, u"AtlAxWin", &wc), FALSE);
    ModelessDialogHook::AddUser();
    EXPECT_TRUE(ModelessDialogHook::Installed());
    ModelessDialogHook::ReleaseUser();
    EXPECT_FALSE(ModelessDialogHook::Installed());

    survey::ProcessDetach();
    ModelessDialogHook::AddUser();
    EXPECT_FALSE(ModelessDialogHook::Installed());
    ModelessDialogHook::ReleaseUser();
    survey::ProcessAttach();
    ModelessDialogHook::AddUser();
    EXPECT_TRUE(ModelessDialogHook::Installed());
    ModelessDialogHook::ReleaseUser();
}

}  // namespace
