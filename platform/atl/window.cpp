/*
 * Ties C++ objects to native windows and dialogs. Create offers the object through a thread-local
 * slot; the first message to reach the matching procedure claims it and stores the pointer as a
 * window property, which later messages look up. Messages then run through the object's message
 * map, with default handling for what it leaves. WM_NCDESTROY breaks the tie and calls
 * OnFinalMessage last. Registered window classes are kept in a list under a mutex, so that they
 * can be unregistered together.
 */
#include "platform/atl/window.h"

#include <cstdio>
#include <mutex>
#include <vector>

#ifndef WM_VKEYTOITEM
// These guards supply message numbers for DialogProc's switch where the included headers lack
// them.
#define WM_VKEYTOITEM 0x002E
#endif
#ifndef WM_CHARTOITEM
#define WM_CHARTOITEM 0x002F
#endif
#ifndef WM_QUERYDRAGICON
#define WM_QUERYDRAGICON 0x0037
#endif
#ifndef WM_COMPAREITEM
#define WM_COMPAREITEM 0x0039
#endif
#ifndef WM_CTLCOLORMSGBOX
#define WM_CTLCOLORMSGBOX 0x0132
#endif
#ifndef WM_CTLCOLORLISTBOX
#define WM_CTLCOLORLISTBOX 0x0134
#endif
#ifndef WM_CTLCOLORBTN
#define WM_CTLCOLORBTN 0x0135
#endif
#ifndef WM_CTLCOLORSCROLLBAR
#define WM_CTLCOLORSCROLLBAR 0x0137
#endif

namespace {

constexpr const char16_t* kThisProp = u"ATL.Window";

// Per thread, because a window's first messages arrive on the thread that creates it, during the
// create call.
thread_local CWindowImplRoot* t_creating = nullptr;
// Whether the object being created is a dialog: a window procedure binds
// only a window object, a dialog procedure only a dialog object, so a
// framework control made by the dialog's template never takes the dialog.
thread_local bool t_creatingDialog = false;

std::mutex& ClassesMutex() {
    static std::mutex m;
    return m;
}
// Callers hold ClassesMutex while they use the list.
std::vector<CWndClassInfo*>& Registered() {
    static std::vector<CWndClassInfo*> v;
    return v;
}

}  // namespace

BOOL CWindow::DestroyWindow() {
    if (!::DestroyWindow(m_hWnd)) return FALSE;
    m_hWnd = nullptr;
    return TRUE;
}

BOOL CWindow::Modify(int index, DWORD remove, DWORD add, UINT flags) const {
    const DWORD old = static_cast<DWORD>(::GetWindowLongW(m_hWnd, index));
    // With old 5, remove 4 and add 2 the result is 3. A bit in both masks ends up set, since add
    // is applied last.
    const DWORD now = (old & ~remove) | add;
    if (now == old) return FALSE;
    ::SetWindowLongW(m_hWnd, index, static_cast<LONG>(now));
    if (flags != 0)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

ATOM CWndClassInfo::Register(WNDPROC proc) {
    std::lock_guard<std::mutex> lock(ClassesMutex());
    if (m_atom) return m_atom;
    // Works on a copy, so m_wc keeps its null name, which tells UnregisterWindowClasses to use
    // m_szAutoName.
    WNDCLASSEXW wc = m_wc;
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    if (!wc.lpszClassName) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "ATL:%p", static_cast<void*>(this));
        std::size_t i = 0;
        // Widens the name one character at a time and keeps room for the terminator.
        for (; buf[i] && i + 1 < sizeof m_szAutoName / sizeof m_szAutoName[0]; ++i) m_szAutoName[i] = buf[i];
        m_szAutoName[i] = 0;
        wc.lpszClassName = m_szAutoName;
    }
    if (m_lpszCursorID && !wc.hCursor) wc.hCursor = ::LoadCursorW(nullptr, m_lpszCursorID);
    m_atom = ::RegisterClassExW(&wc);
    if (m_atom) Registered().push_back(this);
    return m_atom;
}

void atl::UnregisterWindowClasses() {
    std::lock_guard<std::mutex> lock(ClassesMutex());
    for (CWndClassInfo* info : Registered()) {
        const LPCWSTR name = info->m_wc.lpszClassName ? info->m_wc.lpszClassName : info->m_szAutoName;
        // A class that cannot be unregistered, for instance because a window still uses it, keeps
        // its atom and its place in the list for a later call.
        if (::UnregisterClassW(name, info->m_wc.hInstance)) info->m_atom = 0;
    }
    std::erase_if(Registered(), [](const CWndClassInfo* i) { return i->m_atom == 0; });
}

CWindowImplRoot::~CWindowImplRoot() {
    // An object gone before its window: the window must not call it again.
    if (m_hWnd && static_cast<CWindowImplRoot*>(::GetPropW(m_hWnd, kThisProp)) == this) Unbind(m_hWnd);
    // Otherwise the next window on this thread could bind to a destroyed object.
    if (t_creating == this) t_creating = nullptr;
}

void CWindowImplRoot::SetCreating(CWindowImplRoot* object, bool dialog) {
    t_creating = object;
    t_creatingDialog = dialog;
}

CWindowImplRoot* CWindowImplRoot::Bound(HWND hWnd, bool dialog) {
    auto* object = static_cast<CWindowImplRoot*>(::GetPropW(hWnd, kThisProp));
    if (object || !t_creating || t_creatingDialog != dialog) return object;
    object = t_creating;
    // The offer is withdrawn on first use, so windows created from the object's own handlers do
    // not bind to it too.
    t_creating = nullptr;
    object->m_hWnd = hWnd;
    ::SetPropW(hWnd, kThisProp, object);
    return object;
}

void CWindowImplRoot::Unbind(HWND hWnd) { ::RemovePropW(hWnd, kThisProp); }

namespace {

// Runs one message through the object's map with the current message set;
// whether it was handled.
BOOL Process(CWindowImplRoot* object, const MSG*& current, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
             LRESULT& result) {
    MSG m{hWnd, msg, wParam, lParam, 0, {0, 0}};
    // A handler can send messages that come back here before it returns; restoring the outer
    // message keeps GetCurrentMessage right for the rest of that handler.
    const MSG* saved = current;
    current = &m;
    const BOOL handled = object->ProcessWindowMessage(hWnd, msg, wParam, lParam, result, 0);
    current = saved;
    return handled;
}

}  // namespace

LRESULT CALLBACK CWindowImplBase::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CWindowImplBase*>(Bound(hWnd, false));
    if (!self) return ::DefWindowProcW(hWnd, msg, wParam, lParam);
    LRESULT result = 0;
    if (!Process(self, self->m_pCurrentMsg, hWnd, msg, wParam, lParam, result))
        result = ::DefWindowProcW(hWnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        Unbind(hWnd);
        self->m_hWnd = nullptr;
        // The object is not touched after this call, so an override may delete it; result is a
        // local.
        self->OnFinalMessage(hWnd);
    }
    return result;
}

HWND CWindowImplBase::Create(HWND parent, const RECT& rect, LPCWSTR name, DWORD style, DWORD exStyle, UINT_PTR id,
                             ATOM atom, LPVOID param) {
    if (m_hWnd) return nullptr;
    SetCreating(this, false);
    HWND h = ::CreateWindowExW(exStyle, MAKEINTRESOURCEW(atom), name, style, rect.left, rect.top,
                               rect.right - rect.left, rect.bottom - rect.top, parent,
                               reinterpret_cast<HMENU>(id), nullptr, param);
    // Still set when no message claimed the object; clearing it keeps a later window from taking
    // it.
    if (t_creating == this) SetCreating(nullptr, false);
    if (!h) m_hWnd = nullptr;
    return h;
}

INT_PTR CALLBACK CDialogImplBase::DialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CDialogImplBase*>(Bound(hWnd, true));
    if (!self) return FALSE;
    LRESULT result = 0;
    const BOOL handled = Process(self, self->m_pCurrentMsg, hWnd, msg, wParam, lParam, result);
    if (msg == WM_NCDESTROY) {
        Unbind(hWnd);
        self->m_hWnd = nullptr;
        self->OnFinalMessage(hWnd);
        return handled;
    }
    if (!handled) return FALSE;
    switch (msg) {
        // Messages whose answer is the procedure's return value.
        case WM_INITDIALOG:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_QUERYDRAGICON:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            return static_cast<INT_PTR>(result);
        // For the rest, TRUE only says that the message was handled; the answer itself goes
        // through DWLP_MSGRESULT.
        default:
            ::SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, result);
            return TRUE;
    }
}

// initParam arrives as the lParam of WM_INITDIALOG, which the map can already handle because
// binding happens before the create call returns.
HWND CDialogImplBase::CreateFromTemplate(HINSTANCE resources, int idd, HWND parent, LPARAM initParam) {
    if (m_hWnd) return nullptr;
    SetCreating(this, true);
    HWND h = ::CreateDialogParamW(resources, MAKEINTRESOURCEW(idd), parent, DialogProc, initParam);
    if (t_creating == this) SetCreating(nullptr, false);
    if (!h) m_hWnd = nullptr;
    return h;
}
