/*
 * Answers message boxes through one process-wide policy, guarded by a mutex that setting and
 * reading it both take.
 */
#include "platform/win32/dialog.h"

#include <mutex>

namespace win32 {

namespace {
std::mutex g_mutex;
// Callers hold g_mutex while they use the returned reference.
MessageBoxPolicy& Policy() {
    static MessageBoxPolicy policy;
    return policy;
}
}  // namespace

MessageBoxPolicy SetMessageBoxPolicy(MessageBoxPolicy policy) {
    std::lock_guard<std::mutex> lock(g_mutex);
    MessageBoxPolicy old = std::move(Policy());
    Policy() = std::move(policy);
    return old;
}

int DefaultMessageBoxAnswer(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_ABORTRETRYIGNORE: return IDABORT;
        case MB_YESNOCANCEL:
        case MB_YESNO: return IDYES;
        case MB_RETRYCANCEL: return IDRETRY;
        default: return IDOK;
    }
}

}  // namespace win32

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    win32::MessageBoxPolicy policy;
    {
        std::lock_guard<std::mutex> lock(win32::g_mutex);
        // The copy lets the policy run after the lock is released, so it may itself call
        // SetMessageBoxPolicy or MessageBoxW without deadlock.
        policy = win32::Policy();
    }
    if (!policy) return win32::DefaultMessageBoxAnswer(uType);
    return policy(hWnd, lpText ? std::u16string_view(lpText) : std::u16string_view(),
                  lpCaption ? std::u16string_view(lpCaption) : std::u16string_view(), uType);
}
