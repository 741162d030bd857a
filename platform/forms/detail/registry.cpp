#include "platform/forms/detail/registry.h"

#include <unordered_map>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/threads.h"

namespace forms::detail {

namespace {

struct ThreadForms {
    std::unordered_map<HWND, Control*> controls;
    std::unordered_map<HWND, Form*> forms;
    int classUsers = 0;
    HHOOK hook = nullptr;
};

ThreadForms& Current() {
    thread_local ThreadForms t;
    return t;
}

bool IsKeyMessage(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }

// Keys for a form's windows go through its navigation, from whichever pump
// takes them; the message is then spent.
LRESULT CALLBACK KeyHook(int code, WPARAM wp, LPARAM lp) {
    auto* msg = reinterpret_cast<MSG*>(lp);
    if (code == HC_ACTION && wp == PM_REMOVE && msg && IsKeyMessage(msg->message) && msg->hwnd) {
        HWND root = GetAncestor(msg->hwnd, GA_ROOT);
        if (root && FormOf(root)) {
            MSG copy = *msg;
            msg->message = WM_NULL;
            IsDialogMessageW(root, &copy);
        }
    }
    return CallNextHookEx(Current().hook, code, wp, lp);
}

}  // namespace

void MapControl(HWND hwnd, Control* control) { Current().controls[hwnd] = control; }
void UnmapControl(HWND hwnd) { Current().controls.erase(hwnd); }
Control* ControlOf(HWND hwnd) {
    auto& m = Current().controls;
    auto it = m.find(hwnd);
    return it == m.end() ? nullptr : it->second;
}

void MapForm(HWND hwnd, Form* form) { Current().forms[hwnd] = form; }
void UnmapForm(HWND hwnd) { Current().forms.erase(hwnd); }
Form* FormOf(HWND hwnd) {
    auto& m = Current().forms;
    auto it = m.find(hwnd);
    return it == m.end() ? nullptr : it->second;
}

namespace {
// The form class is registered once, as the library loads: a form may be
// unloaded inside one of its own messages, while its window still counts
// against the class, so the class is never taken back.
const bool g_registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FormWindowProc;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = kFormClass;
    return RegisterClassExW(&wc) != 0;
}();
}  // namespace

void AddFormClassUser() {
    ThreadForms& t = Current();
    if (t.classUsers++ > 0) return;
    t.hook = SetWindowsHookExW(WH_GETMESSAGE, KeyHook, nullptr, GetCurrentThreadId());
}

void ReleaseFormClassUser() {
    ThreadForms& t = Current();
    if (--t.classUsers > 0) return;
    if (t.hook) UnhookWindowsHookEx(t.hook);
    t.hook = nullptr;
}

bool FormClassRegistered() { return g_registered; }

std::u16string WindowText(HWND hwnd) {
    const int n = GetWindowTextLengthW(hwnd);
    std::u16string s(static_cast<std::size_t>(n) + 1, u'\0');
    const int got = GetWindowTextW(hwnd, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
    return s;
}

std::string Ascii(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace forms::detail
