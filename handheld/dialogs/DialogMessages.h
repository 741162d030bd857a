// The window messages the library's dialogs post to themselves (both
// parameters 0), registered by name when the library loads.
#pragma once

#include "platform/win32/types.h"

namespace handheld {

struct DialogMessages {
    UINT getDataEnableNext;       // "VOSK_GetDataDLGEnableNext": wizard, layer page
    UINT checkoutWriteState;      // "VOSK_CheckoutDLGWriteState": wizard, check-out page
    UINT checkinInit;             // "VOSK_CheckinDLGInit": check-in dialog, (re)fill
    UINT checkinEnableOnCheck;    // "VOSK_CheckoutDLGEnableButtonOnCheck": check-in list
    UINT undoEnableOnCheck;       // the same name again: undo check-out list
    UINT undoCheckoutInit;        // "VOSK_UndoCheckoutDLGInit": undo check-out dialog, (re)fill
};

// Registered on the first call (the module's load makes it).
const DialogMessages& RegisteredDialogMessages();

}  // namespace handheld
