/*
 * Joins window handles to CWnd objects and carries messages to their handlers. SubclassWindow
 * enters the pair in a per-thread map and installs AfxWndProc, which looks the object up and calls
 * WindowProc; that tries the message maps through OnWndMsg and hands the rest to the former
 * procedure. WM_NCDESTROY ends the join. Because the map belongs to one thread, joining, lookup
 * and detaching must happen on the window's own thread.
 */
#include "platform/mfcui/window.h"

#include <unordered_map>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace {

// The permanent map: windows belong to their thread, and so do their objects.
std::unordered_map<HWND, CWnd*>& PermanentMap() {
    thread_local std::unordered_map<HWND, CWnd*> map;
    return map;
}

std::u16string TextOf(HWND hwnd) {
    const int n = ::GetWindowTextLengthW(hwnd);
    if (n <= 0) return {};
    // The reported length can exceed the real one, so the string is cut to what was copied. A
    // length of 5 gives 6 units, the last for the terminator, then a resize to 5 or fewer.
    std::u16string s(static_cast<std::size_t>(n) + 1, u'\0');
    const int got = ::GetWindowTextW(hwnd, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
    return s;
}

}  // namespace

CWnd::~CWnd() {
    if (m_hWnd) {
        // An object going away before its window: the window keeps running
        // on its own procedure.
        if (m_pfnSuper) UnsubclassWindow();
        // Serves windows joined by Attach alone; after UnsubclassWindow it finds a null handle and
        // does nothing.
        Detach();
    }
}

BOOL CWnd::Attach(HWND hWndNew) {
    if (!hWndNew || m_hWnd || !::IsWindow(hWndNew)) return FALSE;
    auto& map = PermanentMap();
    if (map.count(hWndNew)) return FALSE;
    map.emplace(hWndNew, this);
    m_hWnd = hWndNew;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (h) {
        auto& map = PermanentMap();
        auto it = map.find(h);
        // Erased only while the entry names this object, so another object's join to the same
        // handle survives.
        if (it != map.end() && it->second == this) map.erase(it);
    }
    m_hWnd = nullptr;
    return h;
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    auto& map = PermanentMap();
    auto it = map.find(hWnd);
    return it == map.end() ? nullptr : it->second;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    // Must come before the procedure is replaced: AfxWndProc finds the object through the map and
    // sends messages of unknown windows to DefWindowProcW, past their former procedure.
    if (!Attach(hWnd)) return FALSE;
    const LONG_PTR old = ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc));
    if (!old) {
        Detach();
        return FALSE;
    }
    m_pfnSuper = reinterpret_cast<WNDPROC>(old);
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    HWND h = pParent ? ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID)) : nullptr;
    return h ? SubclassWindow(h) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    // Puts back the procedure found at subclassing, whatever is installed now, so a hookup laid
    // over this one has to be removed first.
    if (m_pfnSuper && m_hWnd && ::IsWindow(m_hWnd))
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

std::u16string CWnd::GetWindowText() const { return TextOf(m_hWnd); }

std::u16string CWnd::GetDlgItemText(int nID) const { return TextOf(::GetDlgItem(m_hWnd, nID)); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Goes straight to the former procedure with the message's original parameters, so a handler
// without arguments can pass it on without being called again.
LRESULT CWnd::Default() { return DefWindowProc(m_curMessage, m_curWParam, m_curLParam); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (OnWndMsg(message, wParam, lParam, &result)) return result;
    return DefWindowProc(message, wParam, lParam);
}

// Searches from the most derived class towards CWnd and takes the first match, so a derived entry
// hides a base's. Commands and notifications need an equal code and an id within the inclusive
// range: a range of 100 to 105 takes 105 but not 106.
const AFX_MSGMAP_ENTRY* CWnd::FindEntry(UINT message, UINT code, UINT id) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->nMessage; ++e) {
            if (e->nMessage != message) continue;
            if (message == WM_COMMAND || message == WM_NOTIFY) {
                if (e->nCode == code && id >= e->nID && id <= e->nLastID) return e;
            } else {
                return e;
            }
        }
    }
    return nullptr;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) {
    // The high word is the notification code, the low word the id: wParam 0x000003E9 is code 0,
    // BN_CLICKED, from control 1001.
    const AFX_MSGMAP_ENTRY* e = FindEntry(WM_COMMAND, HIWORD(wParam), LOWORD(wParam));
    if (!e || e->sig != AfxSig::Command) return FALSE;
    (this->*(e->pfn))();
    return TRUE;
}

// The result is zeroed before the handler runs, so one that leaves it alone answers 0.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
    if (!nm) return FALSE;
    const AFX_MSGMAP_ENTRY* e = FindEntry(WM_NOTIFY, nm->code, static_cast<UINT>(nm->idFrom));
    if (!e || e->sig != AfxSig::Notify) return FALSE;
    *pResult = 0;
    (this->*(e->pfnNotify))(const_cast<NMHDR*>(nm), pResult);
    return TRUE;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
        *pResult = 0;
        return TRUE;
    }
    // Passed through a virtual function so that a class such as CPropertyPage can take
    // notifications ahead of the map.
    if (message == WM_NOTIFY) return OnNotify(wParam, lParam, pResult);
    const AFX_MSGMAP_ENTRY* e = FindEntry(message, 0, 0);
    if (!e || e->sig != AfxSig::Message) return FALSE;
    *pResult = (this->*(e->pfnMessage))(wParam, lParam);
    return TRUE;
}

// The end of each chain: an empty table and no base, which stops FindEntry.
const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig::Message, nullptr, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

LRESULT CALLBACK CWnd::AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromHandlePermanent(hWnd);
    if (!wnd) return ::DefWindowProcW(hWnd, message, wParam, lParam);
    // Kept on the stack because a handler may send its own window another message; the fields must
    // be back before the outer handler calls Default.
    const UINT savedMsg = wnd->m_curMessage;
    const WPARAM savedW = wnd->m_curWParam;
    const LPARAM savedL = wnd->m_curLParam;
    wnd->m_curMessage = message, wnd->m_curWParam = wParam, wnd->m_curLParam = lParam;
    LRESULT r = 0;
    // The window's last message skips WindowProc, so map entries for it are not consulted. The
    // former procedure runs while the join still holds; detaching then keeps a reused handle from
    // finding this object.
    if (message == WM_NCDESTROY) {
        WNDPROC super = wnd->m_pfnSuper;
        r = super ? ::CallWindowProcW(super, hWnd, message, wParam, lParam)
                  : ::DefWindowProcW(hWnd, message, wParam, lParam);
        wnd->m_pfnSuper = nullptr;
        wnd->Detach();
        wnd->PostNcDestroy();  // may delete the object
        return r;
    }
    r = wnd->WindowProc(message, wParam, lParam);
    wnd->m_curMessage = savedMsg, wnd->m_curWParam = savedW, wnd->m_curLParam = savedL;
    return r;
}
