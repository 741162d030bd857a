// The command-bar buttons of a dialog: each one shown in the frame with its
// accelerator and registered in the settings' command list.
#pragma once

#include <string>

#include "forms/model/Settings.h"

namespace forms {

class clsxmlMain;

// "[A]pply" shows as "&Apply": a single character between the first "["
// and the first "]" becomes the accelerator; any other caption is kept.
std::u16string AcceleratorCaption(const std::u16string& caption);

// Adds the next button of the frame (button 0 exists from the start):
// enabled, visible, with its caption; the Cancel and Save buttons' handles
// go to the settings, and a Save button starts disabled unless a reload
// (reloading) rebuilds a dialog with unsaved values. The command is bound
// in gclsCmdBtn under its keyword, or under its id when it has none; a key
// already bound leaves the button unlisted. False when the frame cannot
// take another button (the count stays raised).
bool AddCommandButton(clsxmlMain& frame, clssGlobals_& settings, bool reloading, const std::u16string& id,
                      const std::u16string& caption, const std::u16string& command);

}  // namespace forms
