// The stand-in's own up-down control class "UpDown": the platform's up-down
// control that binds itself to an edit of its dialog on WM_USER.
#pragma once

#pragma GCC visibility push(default)

#include "platform/ui/window.h"

namespace fidgel {

// The record sent with WM_USER (lParam): the edit's control id, the arrow
// step, the range, two page steps (kept, unused) and two reserved fields.
struct UpDownSetup {
    int edit, step, minimum, maximum, page, bigPage, reserved1, reserved2;
};

// Registers "UpDown" for a module's templates; FALSE when the platform's
// up-down control is missing or the class could not be registered.
BOOL RegisterUpDownClass(HINSTANCE module);
BOOL UnregisterUpDownClass(HINSTANCE module);

}  // namespace fidgel

#pragma GCC visibility pop
