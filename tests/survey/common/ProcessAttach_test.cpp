// The module's process attach and detach: the control-hosting window class
// and the module instance of the modeless-dialog support.
#include "survey/common/Module.h"
#include "survey/explorer/ModelessDialogHook.h"
#include "tests/survey/support/UiFixture.h"

namespace {

using survey::ModelessDialogHook;

class ProcessAttach : public surveyui::UiTest {};

// The dialog support follows keys only once the module has attached; the
// hosting class is there for the object grid's dialog.
TEST_F(ProcessAttach, GivesTheDialogSupportItsInstanceAndDetachTakesItBack) {
    ModelessDialogHook::ClearModuleInstance();
    ModelessDialogHook::AddUser();
    EXPECT_FALSE(ModelessDialogHook::Installed());
    ModelessDialogHook::ReleaseUser();

    survey::ProcessAttach();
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
    // Later users of the support in this process find it as before.
    ModelessDialogHook::SetModuleInstance(survey::ModuleInstance());
}

}  // namespace
