/*
 * Adds a dialog's command buttons one at a time. AddCommandButton takes the next index from the
 * count in the settings, prepares the frame's button and files its caption, command and id in the
 * command list, which is created with the first button. The button and its list entry carry the
 * same caption from AcceleratorCaption.
 */
#include "forms/engine/CommandButtons.h"

#include "forms/modules/Tags.h"
#include "forms/windows/Frame.h"

namespace forms {

// For "Sa[v]e", p is 2 and q is 4, which gives "Sa&ve". "[]", "[ab]" and a "]" ahead of the "["
// fail the distance test.
std::u16string AcceleratorCaption(const std::u16string& caption) {
    const std::size_t p = caption.find(u'['), q = caption.find(u']');
    if (p == std::u16string::npos || q == std::u16string::npos || q != p + 2) return caption;
    return caption.substr(0, p) + u'&' + caption[p + 1] + caption.substr(q + 1);
}

bool AddCommandButton(clsxmlMain& frame, clssGlobals_& settings, bool reloading, const std::u16string& id,
                      const std::u16string& caption, const std::u16string& command) {
    try {
        ++settings.nCtrlCmdBtn;
        const std::int16_t index = static_cast<std::int16_t>(settings.nCtrlCmdBtn - 1);
        // The first button finds the count at 1 and uses the existing button 0; the frame is asked
        // for a new one from the second on.
        if (settings.nCtrlCmdBtn > 1) frame.AddCmdBtn(index);
        Control& button = frame.CmdBtn(index);
        button.SetEnabled(true);
        if (command == u"CANCEL") settings.gWndCancelBtn = button.hWnd();
        if (command == u"SAVE") {
            settings.gWndSaveBtn = button.hWnd();
            if (!(settings.g_bIsDirty && reloading)) button.SetEnabled(false);
        }
        button.SetVisible(true);
        const std::u16string shown = AcceleratorCaption(caption);
        button.SetCaption(shown);
        auto entry = std::make_shared<clsCmdInfo>();
        entry->szCaption = shown;
        entry->szCmd = command;
        entry->cmdID = id;
        std::u16string key = command;
        if (command.empty()) {
            entry->setCmdID(true);
            key = id;
        }
        if (!settings.gclsCmdBtn) settings.gclsCmdBtn = std::make_shared<clsCmdBar>();
        settings.gclsCmdBtn->AddCmd(entry, key);
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

}  // namespace forms
