// Context help of the content window: Ctrl+F1 opens the dialog's compiled
// help file at the focused control's topic in a help viewer, started as a
// program with an argument vector (never a command line).
#pragma once

#include <string>
#include <vector>

#include "forms/model/Settings.h"
#include "platform/forms/control.h"

namespace forms {

// The viewer's setting: a program path or name (looked up on PATH). Unset:
// the desktop's opener.
inline constexpr char16_t kHelpViewerSetting[] = u"HELPVIEWER";
inline constexpr char16_t kDesktopOpener[] = u"xdg-open";

struct HelpCommand {
    std::u16string program;
    std::vector<std::u16string> args;  // one argument: the file or file::/topic.htm
};

// The help for active (null: no control has the focus): false when there is
// none to open (no help file, one not ending in ".chm", no control, a
// tagged control without topic). The file alone for a control without tag;
// else file "::/" topic ".htm" unless the topic equals the file.
bool MakeHelpCommand(const clssGlobals_& settings, const Control* active, HelpCommand& command);

}  // namespace forms
