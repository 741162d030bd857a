/*
 * Registers the dialogs' messages once and keeps their numbers in a function-local static, filled
 * in member order; equal names yield equal numbers, so both enable-on-check members hold one
 * value.
 */
#include "handheld/dialogs/DialogMessages.h"

#include "platform/ui/pump.h"

namespace handheld {

const DialogMessages& RegisteredDialogMessages() {
    static const DialogMessages messages = {
        RegisterWindowMessageW(u"VOSK_GetDataDLGEnableNext"),
        RegisterWindowMessageW(u"VOSK_CheckoutDLGWriteState"),
        RegisterWindowMessageW(u"VOSK_CheckinDLGInit"),
        RegisterWindowMessageW(u"VOSK_CheckoutDLGEnableButtonOnCheck"),
        RegisterWindowMessageW(u"VOSK_CheckoutDLGEnableButtonOnCheck"),
        RegisterWindowMessageW(u"VOSK_UndoCheckoutDLGInit"),
    };
    return messages;
}

}  // namespace handheld
