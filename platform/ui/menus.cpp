/*
 * Attaches menus to windows and runs popup menus without drawing them: TrackPopupMenu gathers the
 * ids that can be chosen, puts them to ui::Ask and turns the answer into a return value or a
 * posted WM_COMMAND. The owner window is told before and after unless TPM_NONOTIFY is set.
 */
#include "platform/ui/menus.h"

#include "platform/ui/detail/state.h"
#include "platform/ui/pump.h"
#include "platform/ui/responder.h"
#include "platform/ui/window.h"
#include "platform/win32/error.h"

using namespace ui::detail;

namespace {

// An item with id 0 is not offered, which leaves 0 free to mean that nothing was chosen.
bool Enabled(const win32::MenuItem& m) { return !(m.type & 0x3) && !(m.state & 0x3) && !(m.type & 0x800) && m.id; }

// Walks popups depth first and adds their items in menu order; a popup's own id is not added.
void EnabledIds(const std::vector<win32::MenuItem>& items, std::vector<int>& out) {
    for (const auto& m : items) {
        if (m.popup) EnabledIds(m.items, out);
        else if (Enabled(m)) out.push_back(static_cast<int>(m.id));
    }
}

}  // namespace

BOOL SetMenu(HWND hWnd, HMENU menu) {
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    if (w->style & WS_CHILD) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A null menu is accepted and takes the menu bar away.
    if (menu && !win32::MenuItemsOf(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(G().mutex);
        w->menu = menu;
    }
    // Position, size and z-order stay as they are; only the frame is worked out again, since a
    // menu bar changes the client area.
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    return TRUE;
}

HMENU GetMenu(HWND hWnd) {
    Window* w = Find(hWnd);
    return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL DrawMenuBar(HWND hWnd) { return IsWindow(hWnd); }

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND hWnd, const RECT*) {
    const std::vector<win32::MenuItem>* items = win32::MenuItemsOf(menu);
    if (!items) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    const bool notify = !(flags & TPM_NONOTIFY);
    if (notify) {
        SendMessageW(hWnd, WM_ENTERMENULOOP, TRUE, 0);
        SendMessageW(hWnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    }
    ui::ModalCall c;
    c.kind = ui::ModalKind::PopupMenu;
    c.owner = hWnd;
    c.style = flags;
    c.point = POINT{x, y};
    items = win32::MenuItemsOf(menu);  // WM_INITMENUPOPUP may have changed it
    // If the handler destroyed the menu, the choices stay empty and the result is 0.
    if (items) EnabledIds(*items, c.choices);
    ui::ModalAnswer a = ui::Ask(c);
    bool valid = false;
    // An answer outside the offered ids counts as no choice.
    for (int id : c.choices) valid = valid || id == a.id;
    const int chosen = valid ? a.id : 0;
    // The owner may have been destroyed while the question was open.
    if (notify && IsWindow(hWnd)) {
        SendMessageW(hWnd, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
        SendMessageW(hWnd, WM_EXITMENULOOP, TRUE, 0);
    }
    if (flags & TPM_RETURNCMD) return chosen;
    // Posted rather than sent, so the command is handled after this call has returned to its
    // caller.
    if (chosen && notify && IsWindow(hWnd)) PostMessageW(hWnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return TRUE;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND hWnd, const void*) {
    return TrackPopupMenu(menu, flags, x, y, 0, hWnd, nullptr);
}
