// Switching a shown dialog to other definitions: the choice of an If
// include is checked and recorded, the entered values are written into a
// copy of the input and the frame is closed; the rebuild at the frame's
// close adopts that copy only once the new dialog is built.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "forms/engine/IfIncludes.h"

namespace forms {

// The message of an include whose files are missing: this, the id, "'>".
inline constexpr char16_t kIfFilesMissing[] = u"Unable to open file(s) for <IF id = '";

// What a switch needs of the shown dialog.
struct SwitchWindow {
    // The tab strip: its number of tabs, the selected tab's index and caption.
    std::int16_t tabCount = 0, selectedTab = 0;
    std::u16string selectedCaption;
    // Writes the values entered so far into the input (setUpdates).
    std::function<void()> writeValues;
    // Asks the frame to close (after the handler returns).
    std::function<void()> close;
};

// Starts the switch to the include's files; false when nothing changed:
// an input that did not parse and has no file, or a file of the include
// that is missing or outside the definition places (one message naming
// the id). The held input is not changed; the values go to
// x.ifPendingInput.
bool ApplyIfInclude(XFDef& x, const IfInclude& include, const std::u16string& ifId, std::int16_t ifIndex,
                    SwitchWindow& window);

// The rebuild at the frame's close: the pending input, the recorded
// attribute and form definitions, then `build` (the new dialog). On
// success the pending input is the input and the modified state of the
// switch is restored; on failure the held input, the definitions held
// before and the status of the failure stay. The reload flag is cleared
// either way.
bool CompleteIfSwitch(XFDef& x, const std::function<bool()>& build);

class xmlWin;

// The picks of the content window's jump lists switch the engine's
// definitions: the window's values are written by its setUpdates and
// `close` ends the frame (a frame posts itself WM_CLOSE). `tabs`, when
// given, fills in the dialog's tab strip, whose selected tab is recorded.
void BindIfSwitch(XFDef& x, xmlWin& content, std::function<void()> close,
                  std::function<void(SwitchWindow&)> tabs = {});

}  // namespace forms
