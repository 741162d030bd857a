// Dynamic data exchange between windows of this process: the WM_DDE_*
// messages carry atoms (platform/win32/atom.h) and global memory
// (platform/win32/global.h); the packed lParam of WM_DDE_ACK, DATA, POKE
// and ADVISE names a pair kept until FreeDDElParam. Other processes are
// reached through the launcher's own socket, never here.
#pragma once

#pragma GCC visibility push(default)

#include <cstddef>

#include "platform/ui/messages.h"
#include "platform/win32/atom.h"
#include "platform/win32/global.h"

struct DDEACK {
    unsigned short bAppReturnCode : 8, reserved : 6, fBusy : 1, fAck : 1;
};

// WM_DDE_EXECUTE and the messages that are not packed answer MAKELPARAM
// of the two (execute: the handle itself).
LPARAM PackDDElParam(UINT msg, UINT_PTR uiLo, UINT_PTR uiHi);
BOOL UnpackDDElParam(UINT msg, LPARAM lParam, PUINT_PTR puiLo, PUINT_PTR puiHi);
BOOL FreeDDElParam(UINT msg, LPARAM lParam);
LPARAM ReuseDDElParam(LPARAM lParam, UINT msgIn, UINT msgOut, UINT_PTR uiLo, UINT_PTR uiHi);

namespace ui {
// Packed pairs not yet freed (a test's leftovers).
std::size_t DdePairCount();
}  // namespace ui

#pragma GCC visibility pop
