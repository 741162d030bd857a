// The host's named settings of a dialog (setProperty and getProperty of the
// engine), kept in the settings object's collection colSP.
//
// A setting is stored under its name trimmed of blanks and upper-cased,
// its value unchanged; a blank value is refused and changes nothing.
// "SRS" (recent spatial references, one per CR LF line, most recent first)
// is stored only when its first line has a quoted label whose
// label "{SRS}" entry is not known yet; the new lines then come first and
// the stored ones that differ from them follow. "FOCUSCHILDCTRL" while a
// dialog window is held also moves the focus to its first (true) or last
// usable control.
#pragma once

#include <string>

#include "forms/model/Settings.h"

namespace forms {

class xmlWin;

// True when the setting was stored. window: the dialog window the engine
// holds, or null.
bool SetProperty(clssGlobals_& settings, xmlWin* window, const std::u16string& aName, const std::u16string& aVal);
// The stored value (the name as given, letter case ignored); empty for none.
std::u16string GetProperty(const clssGlobals_& settings, const std::u16string& aName);

}  // namespace forms
