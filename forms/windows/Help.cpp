#include "forms/windows/Help.h"

#include "forms/engine/SettingsInterface.h"
#include "forms/modules/Caseless.h"
#include "forms/modules/Common.h"
#include "forms/modules/Tags.h"
#include "forms/windows/ContentWindow.h"
#include "platform/win32/debug.h"
#include "platform/win32/threads.h"

namespace forms {

bool MakeHelpCommand(const clssGlobals_& settings, const Control* active, HelpCommand& command) {
    const std::u16string& file = settings.sz_hdr_hlpName;
    const std::size_t dot = file.rfind(u'.');
    if (file.empty() || dot == std::u16string::npos || !EqualsAsciiCaseless(file.substr(dot + 1), u"chm") ||
        !active)
        return false;
    std::u16string argument = file;
    if (!active->Tag().empty()) {
        const std::u16string topic = GetTagField(active->Tag(), kTagHelp);
        if (topic.empty()) return false;
        if (!EqualsAsciiCaseless(topic, file)) argument += u"::/" + topic + u".htm";
    }
    command.program = std::u16string(TrimBlanks(GetProperty(settings, kHelpViewerSetting)));
    if (command.program.empty()) command.program = kDesktopOpener;
    command.args = {argument};
    return true;
}

void xmlWin::procHandleHelp() { OpenHelp(form_->ActiveControl()); }

void xmlWin::OpenHelp(const Control* active) {
    if (!settings_) return;
    HelpCommand command;
    if (!MakeHelpCommand(*settings_, active, command)) return;
    std::u16string error;
    if (!win32::StartProcess(command.program, command.args, true, &error)) {
        const std::u16string note = u"Error at procHandleHelp: " + error;
        OutputDebugStringW(note.c_str());
    }
}

}  // namespace forms
