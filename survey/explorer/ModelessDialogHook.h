// The module's thread message hook for modeless windows inside the host:
// every key message taken from the queue is offered to the registered
// windows (kOfferKey) before the host sees it, and the last key that none
// took is recorded for the accelerator commands. Tool accelerator sets
// keep it installed as users.
#pragma once

#include "platform/ui/messages.h"

namespace survey {

class ModelessDialogHook {
public:
    static void SetModuleInstance(HINSTANCE instance);
    static void ClearModuleInstance();
    static void RegisterWindow(HWND window);
    static void UnregisterWindow(HWND window);
    static void AddUser();
    static void ReleaseUser();
    static void Suspend(bool suspended);
    // The last key down no window took, with the modifiers held then.
    static void GetLastKey(DWORD& key, DWORD& modifiers);
    // The modifier bits now: 1 Shift, 2 Ctrl, 4 Alt.
    static DWORD ModifierBits();
    // Keys the host always keeps, tested on the message's wParam.
    static bool IsReservedKey(WPARAM key);

    static LRESULT CALLBACK HookProc(int code, WPARAM removal, LPARAM message);

    // For tests.
    static bool Installed();
    static int Users();

private:
    static bool Reserved(WPARAM key, DWORD modifiers);
    static void RemoveWhenUnused();
    static void Install();
};

}  // namespace survey
