// What a form dialog tells its host: its end, each apply, the script
// procedures it runs and the control events its scripts let through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "forms/engine/XFDefScripts.h"

namespace forms {

struct DialogHostEvents {
    std::function<void(std::int16_t result)> EndDialog;
    std::function<void()> Apply;
    // The one script entry ("Ptq_Initialize", "<command>_OnClick",
    // "<id>_OnChange", ...): a non-zero result vetoes the command or keeps
    // the event from Notify; unset: no script runs.
    ScriptEntry doScript;
    // The registered controls' events the scripts let through.
    NotifyHook Notify;
    // The focus is to leave an embedded dialog: 1 forward, -1 backward.
    std::function<void(std::int16_t nMode)> SetClientCtrlFocus;
};

}  // namespace forms
