// The order of a dialog's showing: a second dialog of the same object is
// refused before anything is touched; the build, the filling of values and
// the start-up script run before the frame becomes visible; and what show
// returns to the host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "forms/model/Settings.h"

namespace forms {

inline constexpr std::int32_t kStatusAlreadyShown = 500;

// The start-up script procedure: "Ptq_Load" on a rebuild, else
// "Ptq_Initialize".
const char16_t* StartupProcedure(bool rebuild);

// While a dialog of the object is up: status 500 "Form is already
// displayed." (a message box when popups are allowed) and true.
bool RefuseSecondShow(clssGlobals_& settings);

// The command that ended a modal dialog: kCmdOk, kCmdSaveAndExit,
// kCmdCancel, or kCmdScript for a close without command.
// A modal show returns true when its dialog ended with OK or Save-and-exit;
// a modeless one whether values were written by the time it was shown.
bool ShowResult(bool modal, bool updatedWhenShown, std::int32_t endCommand);

// The steps of one showing, given by the engine.
struct ShowSteps {
    std::function<bool()> build;                                // the layout; false ends the show
    std::function<void()> fill;                                 // the input's values into the controls
    std::function<void(const std::u16string& procedure)> runScript;
    std::function<void(bool modal)> showFrame;                  // modal: returns once the dialog has closed
    std::function<bool()> updated;                              // values written since the last command began
    std::function<std::int32_t()> endCommand;                   // after a modal close
};

// Refuses a second dialog first, then builds, fills, runs the start-up
// script and shows the frame, in this order. False when refused or the
// build failed (the build's status stays).
bool RunShow(clssGlobals_& settings, bool modal, bool rebuild, const ShowSteps& steps);

}  // namespace forms
