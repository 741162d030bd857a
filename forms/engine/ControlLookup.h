// The control behind a control key of a running dialog, and the wrapping
// of tooltip texts.
#pragma once

#include <cstdint>
#include <string>

#include "forms/scripting/SharedClass.h"

namespace forms {

class Control;

// The content window's control registered under the key "@id" when it is
// of a kind scripts reach (combo box, check box, text box, command
// button); null otherwise (a miss in the window is written to the debugger
// output).
Control* GetControl(const ScriptSite& site, const std::u16string& szID);

// Wraps a tooltip text at 77 characters into lines joined with the line
// mark (backslash n): a line ends before the blank that follows its 77th
// character, or runs on to the end of the word that crosses it; the last
// line takes the rest. lastLine: the number of lines - 1 (0 for an empty
// text). False, nothing changed, for a text that holds a line mark already.
bool WrapToolTipText(std::u16string& text, std::int16_t& lastLine);

}  // namespace forms
