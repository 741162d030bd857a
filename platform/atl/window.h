// CWindow, CWindowImpl with message maps, and the dialog half of
// CDialogImpl (modeless Create and DestroyWindow) over the window layer.
//
// An object is bound to its window by the first message the window gets
// while the object's Create runs, and unbound after WM_NCDESTROY, when
// OnFinalMessage is called. Window classes of CWindowImpl are registered
// on the first Create and stay until UnregisterWindowClasses (the module's
// end).
#pragma once

#pragma GCC visibility push(default)

#include "platform/ui/controls/common.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/syscolors.h"

class CWindow {
public:
    HWND m_hWnd = nullptr;

    CWindow(HWND hWnd = nullptr) noexcept : m_hWnd(hWnd) {}
    CWindow& operator=(HWND hWnd) noexcept {
        m_hWnd = hWnd;
        return *this;
    }
    operator HWND() const noexcept { return m_hWnd; }

    void Attach(HWND hWnd) noexcept { m_hWnd = hWnd; }
    HWND Detach() noexcept {
        HWND h = m_hWnd;
        m_hWnd = nullptr;
        return h;
    }

    BOOL IsWindow() const noexcept { return ::IsWindow(m_hWnd); }
    // Destroys the window; the handle is forgotten when it is gone.
    BOOL DestroyWindow();

    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessageW(m_hWnd, msg, wParam, lParam);
    }
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::PostMessageW(m_hWnd, msg, wParam, lParam);
    }
    BOOL ShowWindow(int cmd) const { return ::ShowWindow(m_hWnd, cmd); }
    BOOL MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) const {
        return ::MoveWindow(m_hWnd, x, y, w, h, repaint);
    }
    BOOL MoveWindow(const RECT& r, BOOL repaint = TRUE) const {
        return ::MoveWindow(m_hWnd, r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
    }
    BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) const {
        return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
    }
    BOOL SetWindowText(LPCWSTR text) const { return ::SetWindowTextW(m_hWnd, text); }
    int GetWindowText(LPWSTR text, int max) const { return ::GetWindowTextW(m_hWnd, text, max); }
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    BOOL GetClientRect(LPRECT r) const { return ::GetClientRect(m_hWnd, r); }
    BOOL GetWindowRect(LPRECT r) const { return ::GetWindowRect(m_hWnd, r); }
    BOOL Invalidate(BOOL erase = TRUE) const { return ::InvalidateRect(m_hWnd, nullptr, erase); }
    BOOL InvalidateRect(const RECT* r, BOOL erase = TRUE) const { return ::InvalidateRect(m_hWnd, r, erase); }
    BOOL UpdateWindow() const { return ::UpdateWindow(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) const { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    HWND GetParent() const { return ::GetParent(m_hWnd); }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    HWND SetFocus() const { return ::SetFocus(m_hWnd); }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) const {
        return ::SetTimer(m_hWnd, id, elapse, proc);
    }
    BOOL KillTimer(UINT_PTR id) const { return ::KillTimer(m_hWnd, id); }
    HDC GetDC() const { return ::GetDC(m_hWnd); }
    int ReleaseDC(HDC hdc) const { return ::ReleaseDC(m_hWnd, hdc); }
    BOOL ScreenToClient(LPPOINT p) const { return ::ScreenToClient(m_hWnd, p); }
    BOOL ClientToScreen(LPPOINT p) const { return ::ClientToScreen(m_hWnd, p); }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
    // new = (old AND NOT remove) OR add; FALSE when that changes nothing.
    // A nonzero flags repositions the window with them (no size, move,
    // z-order or activation change) so the frame follows the style.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0) const { return Modify(GWL_STYLE, remove, add, flags); }
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0) const {
        return Modify(GWL_EXSTYLE, remove, add, flags);
    }

private:
    BOOL Modify(int index, DWORD remove, DWORD add, UINT flags) const;
};

// What a message map answers: TRUE when the message was handled, its
// result in lResult.
class CMessageMap {
public:
    virtual ~CMessageMap() = default;
    virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                      DWORD dwMsgMapID = 0) = 0;
};

#define BEGIN_MSG_MAP(theClass)                                                                                \
public:                                                                                                        \
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,          \
                              DWORD dwMsgMapID = 0) override {                                                 \
        BOOL bHandled = TRUE;                                                                                  \
        (void)hWnd;                                                                                            \
        (void)uMsg;                                                                                            \
        (void)wParam;                                                                                          \
        (void)lParam;                                                                                          \
        (void)lResult;                                                                                         \
        (void)bHandled;                                                                                        \
        switch (dwMsgMapID) {                                                                                  \
            case 0:

#define MESSAGE_HANDLER(msg, func)                          \
    if (uMsg == (msg)) {                                    \
        bHandled = TRUE;                                    \
        lResult = func(uMsg, wParam, lParam, bHandled);     \
        if (bHandled) return TRUE;                          \
    }

#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)      \
    if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {          \
        bHandled = TRUE;                                    \
        lResult = func(uMsg, wParam, lParam, bHandled);     \
        if (bHandled) return TRUE;                          \
    }

#define COMMAND_HANDLER(id, code, func)                                                                     \
    if (uMsg == WM_COMMAND && LOWORD(wParam) == (id) && HIWORD(wParam) == (code)) {                         \
        bHandled = TRUE;                                                                                    \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);           \
        if (bHandled) return TRUE;                                                                          \
    }

#define COMMAND_ID_HANDLER(id, func)                                                                        \
    if (uMsg == WM_COMMAND && LOWORD(wParam) == (id)) {                                                     \
        bHandled = TRUE;                                                                                    \
        lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);           \
        if (bHandled) return TRUE;                                                                          \
    }

#define NOTIFY_CODE_HANDLER(cd, func)                                                                       \
    if (uMsg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == (cd)) {                              \
        bHandled = TRUE;                                                                                    \
        lResult = func(static_cast<int>(wParam), reinterpret_cast<NMHDR*>(lParam), bHandled);               \
        if (bHandled) return TRUE;                                                                          \
    }

#define CHAIN_MSG_MAP(theChainClass)                                                             \
    if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

#define ALT_MSG_MAP(msgMapID) \
    break;                    \
    case msgMapID:

#define END_MSG_MAP() \
    break;            \
    default:          \
        break;        \
        }             \
        return FALSE; \
        }

// A window class of CWindowImpl: registered once on first use. A null
// name gets one made from the record's address ("ATL:" and hex digits).
struct CWndClassInfo {
    WNDCLASSEXW m_wc;
    LPCWSTR m_lpszCursorID;
    ATOM m_atom;
    WCHAR m_szAutoName[32];
    // The atom, registering the class on the first call; 0 on failure.
    ATOM Register(WNDPROC proc);
};

#define DECLARE_WND_CLASS_EX(WndClassName, style, bkgnd)                                                     \
    static CWndClassInfo& GetWndClassInfo() {                                                                \
        static CWndClassInfo wc = {{sizeof(WNDCLASSEXW), static_cast<UINT>(style), nullptr, 0, 0, nullptr,   \
                                    nullptr, nullptr, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>((bkgnd) + 1)), \
                                    nullptr, WndClassName, nullptr},                                         \
                                   IDC_ARROW, 0, {}};                                                        \
        return wc;                                                                                           \
    }
#define DECLARE_WND_CLASS(WndClassName) DECLARE_WND_CLASS_EX(WndClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)

namespace atl {
// Unregisters every class CWndClassInfo registered (their windows must be
// gone); the next Create registers again.
void UnregisterWindowClasses();
}  // namespace atl

// The window side shared by windows and dialogs: binding, the current
// message and the final message.
class CWindowImplRoot : public CWindow, public CMessageMap {
public:
    ~CWindowImplRoot() override;
    // Called after WM_NCDESTROY, the object unbound.
    virtual void OnFinalMessage(HWND) {}
    // The message being handled (null outside one).
    const MSG* GetCurrentMessage() const { return m_pCurrentMsg; }

protected:
    // The object the next window created on this thread binds to.
    static void SetCreating(CWindowImplRoot* object, bool dialog);
    // The bound object of a window, binding the creating one (of the same
    // kind) on its first message; null when none.
    static CWindowImplRoot* Bound(HWND hWnd, bool dialog);
    static void Unbind(HWND hWnd);

    const MSG* m_pCurrentMsg = nullptr;
};

class CWindowImplBase : public CWindowImplRoot {
public:
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) { return ::DefWindowProcW(m_hWnd, msg, wParam, lParam); }
    LRESULT DefWindowProc() {
        return m_pCurrentMsg ? DefWindowProc(m_pCurrentMsg->message, m_pCurrentMsg->wParam, m_pCurrentMsg->lParam) : 0;
    }
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    HWND Create(HWND parent, const RECT& rect, LPCWSTR name, DWORD style, DWORD exStyle, UINT_PTR id, ATOM atom,
                LPVOID param);
};

template <class T, class TBase = CWindow>
class CWindowImpl : public CWindowImplBase {
public:
    DECLARE_WND_CLASS(nullptr)

    HWND Create(HWND parent, const RECT& rect, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
                UINT_PTR id = 0, LPVOID param = nullptr) {
        const ATOM atom = T::GetWndClassInfo().Register(WindowProc);
        if (!atom) return nullptr;
        return CWindowImplBase::Create(parent, rect, name, style, exStyle, id, atom, param);
    }
};

// The dialog half: a modeless dialog from the template T::IDD of the
// given resource instance.
class CDialogImplBase : public CWindowImplRoot {
public:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    HWND CreateFromTemplate(HINSTANCE resources, int idd, HWND parent, LPARAM initParam);
};

template <class T, class TBase = CWindow>
class CDialogImpl : public CDialogImplBase {
public:
    HWND Create(HWND parent, HINSTANCE resources, LPARAM initParam = 0) {
        return CreateFromTemplate(resources, T::IDD, parent, initParam);
    }
};

#pragma GCC visibility pop
