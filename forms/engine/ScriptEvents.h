// Script events of a dialog's controls: a click, a change of the text, the
// focus moving in or out of a registered control calls the procedure
// id "_" "OnClick", "OnChange", "OnGotFocus" or "OnLostFocus" when a
// Script element declares it; a non-zero result keeps the event from the
// host. A script that fails vetoes nothing.
#pragma once

#include <string>

#include "forms/engine/ScriptHost.h"
#include "platform/forms/form.h"

namespace forms {

// The event's procedure for the control's id; empty for events without one.
std::u16string ScriptEventProcedure(const std::u16string& id, Event event);

// Runs the procedure (no arguments) through the host; true when the event
// goes on to the host: no procedure ran, it returned 0 or failed.
bool RaiseScriptEvent(ScriptHost& host, const std::u16string& procedure);

// The event of a form's control: its id from the site's registry, then as
// above. True (the host is told) for controls and events without a
// procedure name.
bool RaiseControlEvent(ScriptHost& host, const EventArgs& args);

// The start-up procedure after a dialog was built: "Ptq_Initialize" the
// first time, "Ptq_Load" after a dynamic reload.
void RunStartupScript(ScriptHost& host, bool reloaded);

}  // namespace forms
