#include "survey/explorer/ModelessDialogHook.h"

#include <algorithm>
#include <vector>

#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/win32/threads.h"
#include "survey/explorer/Messages.h"

namespace survey {

namespace {

struct HookState {
    HINSTANCE instance = nullptr;
    HHOOK hook = nullptr;
    int users = 0;
    std::vector<HWND> windows;  // sorted, no repeats: an ordered set
    std::vector<HWND> offered;  // the windows of one offer, reused
    bool suspended = false;
    DWORD lastKey = 0;
    DWORD lastModifiers = 0;
};

HookState& State() {
    static HookState s;
    return s;
}

bool Down(int vk) { return GetKeyState(vk) < 0; }

}  // namespace

void ModelessDialogHook::SetModuleInstance(HINSTANCE instance) { State().instance = instance; }
void ModelessDialogHook::ClearModuleInstance() { State().instance = nullptr; }

void ModelessDialogHook::Install() {
    HookState& s = State();
    if (!s.hook) s.hook = SetWindowsHookExW(WH_GETMESSAGE, HookProc, s.instance, GetCurrentThreadId());
}

void ModelessDialogHook::RemoveWhenUnused() {
    HookState& s = State();
    if (s.hook && s.users == 0 && s.windows.empty()) {
        UnhookWindowsHookEx(s.hook);
        s.hook = nullptr;
    }
}

void ModelessDialogHook::RegisterWindow(HWND window) {
    HookState& s = State();
    if (!s.instance) return;
    Install();
    if (!s.hook) return;
    try {
        const auto at = std::lower_bound(s.windows.begin(), s.windows.end(), window);
        if (at == s.windows.end() || *at != window) s.windows.insert(at, window);
    } catch (...) {
    }
}

void ModelessDialogHook::UnregisterWindow(HWND window) {
    HookState& s = State();
    const auto at = std::lower_bound(s.windows.begin(), s.windows.end(), window);
    if (at == s.windows.end() || *at != window) return;
    s.windows.erase(at);
    RemoveWhenUnused();
}

void ModelessDialogHook::AddUser() {
    HookState& s = State();
    if (!s.instance) return;
    Install();
    if (s.hook) ++s.users;
}

void ModelessDialogHook::ReleaseUser() {
    HookState& s = State();
    if (s.users > 0) --s.users;
    RemoveWhenUnused();
}

void ModelessDialogHook::Suspend(bool suspended) { State().suspended = suspended; }

void ModelessDialogHook::GetLastKey(DWORD& key, DWORD& modifiers) {
    key = State().lastKey;
    modifiers = State().lastModifiers;
}

DWORD ModelessDialogHook::ModifierBits() {
    DWORD bits = 0;
    if (Down(VK_SHIFT)) bits |= kModShift;
    if (Down(VK_CONTROL)) bits |= kModCtrl;
    if (Down(VK_MENU)) bits |= kModAlt;
    return bits;
}

bool ModelessDialogHook::IsReservedKey(WPARAM key) { return Reserved(key, ModifierBits()); }

bool ModelessDialogHook::Reserved(WPARAM key, DWORD modifiers) {
    const bool alt = modifiers & kModAlt, ctrl = modifiers & kModCtrl, shift = modifiers & kModShift;
    if (key == VK_PRINT || key == VK_F1) return true;
    if (alt && (key == VK_F6 || key == VK_ESCAPE || key == VK_F4 || key == VK_PRINT || key == VK_SPACE ||
                key == VK_TAB))
        return true;
    if (ctrl && (key == VK_ESCAPE || key == VK_F4)) return true;
    return shift && alt && key == VK_TAB;
}

LRESULT CALLBACK ModelessDialogHook::HookProc(int code, WPARAM removal, LPARAM message) {
    HookState& s = State();
    auto* msg = reinterpret_cast<MSG*>(message);
    if (code >= 0 && removal == PM_REMOVE && !s.suspended && msg->message >= WM_KEYFIRST && msg->message <= 0x0108) {
        const bool down = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
        if (s.windows.empty() && !down) return CallNextHookEx(s.hook, code, removal, message);
        const DWORD modifiers = ModifierBits();
        if (!s.windows.empty() && !Reserved(msg->wParam, modifiers)) {
            // A copy: a window may unregister itself while it is offered the
            // key. The buffer is reused, so an offer allocates nothing.
            std::vector<HWND> windows;
            windows.swap(s.offered);
            windows.assign(s.windows.begin(), s.windows.end());
            bool taken = false;
            for (HWND w : windows) {
                if (SendMessageW(w, kOfferKey, reinterpret_cast<WPARAM>(msg), static_cast<LPARAM>(modifiers))) {
                    taken = true;
                    break;
                }
            }
            windows.swap(s.offered);
            if (taken) {
                msg->message = WM_NULL;
                msg->wParam = 0;
                msg->lParam = 0;
                return 0;
            }
        }
        if (down) {
            s.lastKey = static_cast<DWORD>(msg->wParam);
            s.lastModifiers = modifiers;
        }
    }
    return CallNextHookEx(s.hook, code, removal, message);
}

bool ModelessDialogHook::Installed() { return State().hook != nullptr; }
int ModelessDialogHook::Users() { return State().users; }

}  // namespace survey
