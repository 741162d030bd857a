// The explorer's private window messages, each named once here.
#pragma once

#include "platform/ui/messages.h"

namespace survey {

enum ExplorerMessage : UINT {
    // A key offered to a registered window: wParam the MSG taken from the
    // queue, lParam the modifier bits; nonzero consumes it.
    kOfferKey = WM_USER + 10,
    // A navigator request to the navigator's parent.
    kNavigatorRequest = WM_USER + 11,
    // Work deferred to the window's own queue.
    kDeferredWork = WM_USER + 12,
    // A tool's state report to the explorer.
    kToolStateReport = WM_USER + 13,
};

// Modifier bits of kOfferKey's lParam and of the recorded last key.
inline constexpr DWORD kModShift = 1, kModCtrl = 2, kModAlt = 4;

}  // namespace survey
