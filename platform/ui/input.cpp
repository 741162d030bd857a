/*
 * Answers focus, activation, capture, key and cursor calls from the calling thread's ThreadState,
 * and turns scripted input into queue entries for a pump. Handles are stored before the windows
 * concerned are told, because a message handler may call back in here; the focus and activation
 * code then looks at the state again before sending more. Scripted input goes through QueueInput,
 * which picks a thread by the target window and wakes it with Notify.
 */
#include "platform/ui/input.h"

#include "platform/ui/detail/state.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/error.h"

using namespace ui::detail;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The window must be null or one of the calling thread's.
bool OwnOrNull(HWND h) {
    if (!h) return true;
    Window* w = Find(h);
    if (!w) return false;
    if (!OnOwnThread(w)) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return false;
    }
    return true;
}

// The target only selects the queue; the entry itself carries no window. When Peek finds none, the
// calling thread's queue takes it. The shared pointer keeps the state alive for Notify, which runs
// after the lock is released.
void QueueInput(const Input& in, HWND target) {
    std::shared_ptr<ThreadState> t;
    {
        Lock lock(G().mutex);
        Window* w = Peek(target);
        t = w ? w->thread : CurrentShared();
        t->input.push_back(in);
    }
    Notify(*t);
}

// Capture wins over the window under the point, so a drag that leaves its window still reaches the
// same thread.
HWND MouseTarget(POINT screen) {
    ThreadState& t = Current();
    if (t.capture) return t.capture;
    return WindowFromPoint(screen);
}

}  // namespace

namespace ui::detail {

// Clears the references to w in its own thread's state. Focus is also dropped when a descendant of
// w holds it. Each slot is emptied before its message goes out, so a handler that asks sees the
// new state.
void ForgetInputWindow(Window* w) {
    ThreadState& t = *w->thread;
    const HWND h = ToHwnd(w->handle);
    if (t.focus == h || IsChild(h, t.focus)) {
        // Focus moves to nothing; the window is told it lost it.
        const HWND old = t.focus;
        t.focus = nullptr;
        SendMessageW(old, WM_KILLFOCUS, 0, 0);
    }
    if (t.capture == h) {
        t.capture = nullptr;
        SendMessageW(h, WM_CAPTURECHANGED, 0, 0);
    }
    if (t.active == h) t.active = nullptr;
    if (t.mouseTracked == h) t.mouseTracked = nullptr;
}

}  // namespace ui::detail

HWND SetFocus(HWND hWnd) {
    if (!OwnOrNull(hWnd)) return nullptr;
    ThreadState& t = Current();
    const HWND old = t.focus;
    if (old == hWnd) return old;
    if (hWnd) {
        // The window's top-level window becomes active first.
        HWND top = GetAncestor(hWnd, GA_ROOT);
        if (top != t.active) {
            // Activation runs handlers that may destroy hWnd or focus it themselves; in both cases
            // nothing is left to do here.
            SetActiveWindow(top);
            if (!IsWindow(hWnd) || t.focus == hWnd) return old;
        }
    }
    // Read again because activation may have moved the focus; old stays the value on entry, which
    // is what the caller gets back.
    const HWND prior = t.focus;
    t.focus = hWnd;
    if (prior && IsWindow(prior)) SendMessageW(prior, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    // The WM_KILLFOCUS handler may have moved the focus elsewhere or destroyed hWnd, and then
    // WM_SETFOCUS would be untrue.
    if (hWnd && t.focus == hWnd && IsWindow(hWnd)) SendMessageW(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(prior), 0);
    return old;
}

HWND GetFocus() { return Current().focus; }

HWND SetActiveWindow(HWND hWnd) {
    if (!OwnOrNull(hWnd)) return nullptr;
    // A child handle stands for its top-level window, so t.active is set to a root or to null
    // here.
    if (hWnd) hWnd = GetAncestor(hWnd, GA_ROOT);
    ThreadState& t = Current();
    const HWND old = t.active;
    if (old == hWnd) return old;
    t.active = hWnd;
    if (old && IsWindow(old)) {
        SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hWnd));
    }
    if (hWnd && IsWindow(hWnd) && t.active == hWnd) {
        SendMessageW(hWnd, WM_NCACTIVATE, TRUE, 0);
        SendMessageW(hWnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(hWnd) ? 1 : 0), reinterpret_cast<LPARAM>(old));
    } else if (!hWnd && t.focus) {
        // With no active window the focus goes too. Passing null skips SetFocus's activation step,
        // so the two do not recurse.
        SetFocus(nullptr);
    }
    return old;
}

HWND GetActiveWindow() { return Current().active; }
// The previous window is null on a first activation too, so success is confirmed by comparing the
// active window.
BOOL SetForegroundWindow(HWND hWnd) { return SetActiveWindow(hWnd) != nullptr || GetActiveWindow() == hWnd; }
HWND GetForegroundWindow() { return Current().active; }

HWND SetCapture(HWND hWnd) {
    if (!OwnOrNull(hWnd)) return nullptr;
    ThreadState& t = Current();
    const HWND old = t.capture;
    if (old == hWnd) return old;
    t.capture = hWnd;
    if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    return old;
}

BOOL ReleaseCapture() {
    ThreadState& t = Current();
    const HWND old = t.capture;
    t.capture = nullptr;
    if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() { return Current().capture; }

SHORT GetKeyState(int vk) {
    const BYTE k = Current().keys[static_cast<unsigned>(vk) & 0xFF];
    // A key byte of 0x81 gives 0xFF81, which is -127 as a SHORT: negative for down, with bit 0 as
    // the toggle.
    return static_cast<SHORT>(((k & 0x80) ? 0xFF80 : 0) | (k & 1));
}

SHORT GetAsyncKeyState(int vk) { return static_cast<SHORT>(GetKeyState(vk) & 0x8000); }

BOOL GetKeyboardState(BYTE* keys) {
    if (!keys) return FALSE;
    for (int i = 0; i < 256; ++i) keys[i] = Current().keys[i];
    return TRUE;
}

BOOL GetCursorPos(LPPOINT p) {
    if (!p) return FALSE;
    *p = Current().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    Current().cursor = POINT{x, y};
    return TRUE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* e) {
    if (!e || e->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ThreadState& t = Current();
    if (e->dwFlags & TME_QUERY) {
        e->dwFlags = t.mouseTracked ? TME_LEAVE : 0;
        e->hwndTrack = t.mouseTracked;
        return TRUE;
    }
    if (!OwnOrNull(e->hwndTrack)) return FALSE;
    if (e->dwFlags & TME_CANCEL) {
        // A cancel for a window other than the tracked one changes nothing and still answers TRUE.
        if (t.mouseTracked == e->hwndTrack) t.mouseTracked = nullptr;
        return TRUE;
    }
    if (e->dwFlags & TME_LEAVE) {
        // Already outside: the leave comes at once.
        if (WindowFromPoint(t.cursor) != e->hwndTrack) PostMessageW(e->hwndTrack, WM_MOUSELEAVE, 0, 0);
        else t.mouseTracked = e->hwndTrack;
    }
    return TRUE;
}

HCURSOR SetCursor(HCURSOR c) {
    static thread_local HCURSOR current = nullptr;
    HCURSOR old = current;
    current = c;
    return old;
}

// System cursors are their ids; nothing is drawn.
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
    return IS_INTRESOURCE(name) ? reinterpret_cast<HCURSOR>(const_cast<LPWSTR>(name)) : nullptr;
}

namespace ui {

void InputMouseMove(POINT screen) {
    Input in{InputKind::MouseMove, screen};
    QueueInput(in, MouseTarget(screen));
}

void InputMouseButton(POINT screen, MouseButton button, bool down) {
    Input in{InputKind::MouseButton, screen};
    // The down message names the button even for a release; in.down tells the two apart.
    in.button = button == MouseButton::Left ? WM_LBUTTONDOWN : button == MouseButton::Right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
    in.down = down;
    QueueInput(in, MouseTarget(screen));
}

void InputKey(UINT vk, bool down) {
    Input in{InputKind::Key, Current().cursor};
    in.vk = vk & 0xFF;
    in.down = down;
    QueueInput(in, Current().focus ? Current().focus : Current().active);
}

void InputChar(char16_t c) {
    Input in{InputKind::Char, Current().cursor};
    in.ch = c;
    QueueInput(in, Current().focus ? Current().focus : Current().active);
}

// Modifiers are released in the reverse of the order pressed. With kShift | kCtrl the queue gets
// Shift down, Ctrl down, key down, key up, Ctrl up, Shift up.
void InputKeyStroke(UINT vk, unsigned mods) {
    if (mods & kShift) InputKey(VK_SHIFT, true);
    if (mods & kCtrl) InputKey(VK_CONTROL, true);
    if (mods & kAlt) InputKey(VK_MENU, true);
    InputKey(vk, true);
    InputKey(vk, false);
    if (mods & kAlt) InputKey(VK_MENU, false);
    if (mods & kCtrl) InputKey(VK_CONTROL, false);
    if (mods & kShift) InputKey(VK_SHIFT, false);
}

}  // namespace ui
