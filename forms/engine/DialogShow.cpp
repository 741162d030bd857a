/*
 * Runs one showing of a dialog through callbacks and works out the result for the host. RunShow
 * shares the flag gxfdVisible with RefuseSecondShow, which turns a call away while it is set.
 */
#include "forms/engine/DialogShow.h"

#include "forms/model/CmdBar.h"
#include "forms/modules/Common.h"
#include "forms/modules/Text.h"

namespace forms {

const char16_t* StartupProcedure(bool rebuild) { return rebuild ? u"Ptq_Load" : u"Ptq_Initialize"; }

bool RefuseSecondShow(clssGlobals_& settings) {
    if (!settings.gxfdVisible) return false;
    settings.gszStatusString = LoadResText(104);
    settings.gnStatusCode = kStatusAlreadyShown;
    std::u16string title;
    ShowMessage(settings.gszStatusString, 64, settings, title);
    return true;
}

bool ShowResult(bool modal, bool updatedWhenShown, std::int32_t endCommand) {
    if (!modal) return updatedWhenShown;
    return endCommand == kCmdOk || endCommand == kCmdSaveAndExit;
}

bool RunShow(clssGlobals_& settings, bool modal, bool rebuild, const ShowSteps& steps) {
    if (RefuseSecondShow(settings)) return false;
    if (steps.build && !steps.build()) return false;
    if (steps.fill) steps.fill();
    // Set before the script runs, so that a script showing the same object again is refused. A
    // failed build returns earlier and leaves the flag clear.
    settings.gxfdVisible = true;
    // The script sees the filled dialog and may change it before anyone
    // else does; a modal frame's loop starts when it is shown.
    if (steps.runScript) steps.runScript(StartupProcedure(rebuild));
    // Read before the frame appears; a modal show ignores it and goes by the end command.
    const bool updated = steps.updated && steps.updated();
    if (steps.showFrame) steps.showFrame(modal);
    const std::int32_t ended = modal && steps.endCommand ? steps.endCommand() : kCmdScript;
    return ShowResult(modal, updated, ended);
}

}  // namespace forms
