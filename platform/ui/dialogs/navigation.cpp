// Keyboard navigation in dialogs: tab order, groups, Enter, Esc, mnemonics.
#include <cwctype>
#include <vector>

#include "platform/ui/detail/state.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace {

// Turns keyboard messages into focus moves and commands for a dialog. IsDialogMessageW climbs to
// the outermost dialog, asks the target control which keys it wants for itself, and maps the
// others to WM_NEXTDLGCTL, clicks or WM_COMMAND; what it does not use up is translated and
// dispatched. The tab, group and mnemonic searches work on a flat list of handles rebuilt from the
// window tree at each call, so no order is cached between messages. DialogSetFocus moves the focus
// and updates which push button is drawn as the default.
constexpr UINT kSetStyle = 0x00F4;  // BM_SETSTYLE
constexpr UINT kClick = 0x00F5;     // BM_CLICK
constexpr UINT kSetSel = 0x00B1;    // EM_SETSEL
constexpr DWORD kPushButton = 0x0, kDefPushButton = 0x1, kAutoRadio = 0x9;

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }
// By the control's own style: a dialog not shown yet navigates too.
bool Usable(HWND h) { return (Style(h) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE; }
UINT Code(HWND h) { return static_cast<UINT>(SendMessageW(h, WM_GETDLGCODE, 0, 0)); }

// The dialog's controls in navigation order: its children in z-order, a
// control parent's own controls in its place.
void FlattenLocked(const ui::detail::Window* parent, std::vector<HWND>& out) {
    // A control parent does not enter the list itself, and a hidden or disabled one takes its
    // whole subtree out. Other controls are listed whatever their state, since a hidden one may
    // still carry the WS_GROUP that bounds a group; callers filter with Usable.
    for (const ui::detail::Window* c : parent->children) {
        if (c->exStyle & WS_EX_CONTROLPARENT) {
            if ((c->style & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE) FlattenLocked(c, out);
            continue;
        }
        out.push_back(ui::detail::ToHwnd(c->handle));
    }
}

// Takes the global lock just while the handles are copied out, so messages sent to the controls
// afterwards do not run under it. An unknown parent leaves the list as it was.
void Flatten(HWND parent, std::vector<HWND>& out) {
    std::lock_guard<std::recursive_mutex> lock(ui::detail::G().mutex);
    if (const ui::detail::Window* w = ui::detail::Peek(parent)) FlattenLocked(w, out);
}

std::ptrdiff_t IndexOf(const std::vector<HWND>& v, HWND h) {
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] == h) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// The window among the dialog's controls that holds h (h itself, or the
// control whose child it is, as an edit box of a combo box).
HWND ControlOf(HWND dlg, const std::vector<HWND>& list, HWND h) {
    // Climbs from h towards the dialog, so the first listed ancestor wins; a null h or one outside
    // the dialog gives null.
    for (HWND x = h; x && x != dlg; x = GetParent(x))
        if (IndexOf(list, x) >= 0) return x;
    return nullptr;
}

// Lowers ASCII letters only; any other character has to match exactly.
char16_t Fold(char16_t c) { return c < 0x80 ? static_cast<char16_t>(std::towlower(c)) : c; }

// The "&" key of a text, or 0.
char16_t MnemonicOf(HWND h) {
    const int n = GetWindowTextLengthW(h);
    if (n <= 0) return 0;
    std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
    // Cuts the buffer to the characters really copied, which also drops the terminator.
    text.resize(static_cast<std::size_t>(GetWindowTextW(h, text.data(), n + 1)));
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        // A doubled "&" is a literal ampersand, so both are passed over: "Save && E&xit" yields x.
        // A lone "&" at the very end names no key, as the loop stops one character short.
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return Fold(text[i + 1]);
    }
    return 0;
}

bool Mnemonic(HWND dlg, char16_t key) {
    key = Fold(key);
    std::vector<HWND> list;
    Flatten(dlg, list);
    if (list.empty() || !key) return false;
    const std::ptrdiff_t at = IndexOf(list, ControlOf(dlg, list, GetFocus()));
    const std::size_t n = list.size();
    // Starts after the focused control and comes to that control last, so repeated presses walk
    // through controls that share a key. With at = -1 the unsigned sum wraps round: -1 + 1 gives
    // 0, the first control.
    for (std::size_t k = 1; k <= n; ++k) {
        HWND c = list[(static_cast<std::size_t>(at < 0 ? -1 : at) + k) % n];
        if (!Usable(c) || MnemonicOf(c) != key) continue;
        const UINT code = Code(c);
        if (code & DLGC_STATIC) {  // a label: the control after it
            for (std::size_t j = 1; j < n; ++j) {
                HWND next = list[(static_cast<std::size_t>(IndexOf(list, c)) + j) % n];
                if (Usable(next) && !(Code(next) & DLGC_STATIC)) {
                    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
                    return true;
                }
            }
            // No usable control besides labels, but the key did match, so it counts as used.
            return true;
        }
        if (code & (DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_RADIOBUTTON)) {
            // A push button is clicked without being given the focus here; a check box or radio
            // button gets the focus before its click.
            if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
                SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(c), TRUE);
            SendMessageW(c, kClick, 0, 0);
            return true;
        }
        SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(c), TRUE);
        return true;
    }
    return false;
}

void Command(HWND dlg, int id) {
    HWND item = GetDlgItem(dlg, id);
    // A disabled button blocks its key as well. A missing one does not: Esc still sends IDCANCEL,
    // with a null handle, to a dialog that has no such button.
    if (item && !IsWindowEnabled(item)) return;
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(item));
}

HWND Root(HWND h) {
    // The outermost dialog a DS_CONTROL child belongs to.
    while ((GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && (Style(h) & WS_CHILD) && GetParent(h))
        h = GetParent(h);
    return h;
}

}  // namespace

namespace ui::detail {

// The slot remembering which button is drawn as the default; the pointer itself may be null, so it
// is tested before each use.
HWND* DialogShownDefault(HWND dlg);

void DialogSetFocus(HWND dlg, HWND control) {
    const UINT code = Code(control);
    if (code & DLGC_HASSETSEL) SendMessageW(control, kSetSel, 0, -1);
    // The push button with the focus shows as the default; away from push
    // buttons the default id's button does again.
    HWND* kept = DialogShownDefault(dlg);
    // The remembered handle is checked again, because the button may have been destroyed or
    // restyled since it was stored.
    HWND shown = kept && *kept && IsWindow(*kept) && (Code(*kept) & DLGC_DEFPUSHBUTTON) ? *kept : nullptr;
    HWND wanted = nullptr;
    const bool push = (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
    if (!push && !shown) {  // nothing drawn as the default has to change
        SetFocus(control);
        return;
    }
    if (push) {
        wanted = control;
    } else {
        const LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
        if (HIWORD(def) == DC_HASDEFID) wanted = GetDlgItem(dlg, LOWORD(def));
        // The default id may name something that is not a push button; that must not be given a
        // button style.
        if (wanted && !(Code(wanted) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) wanted = nullptr;
    }
    // The old default loses its look before the new one gains it, so two are not drawn at once.
    // When both are the same button no style message is sent.
    if (shown && shown != wanted) SendMessageW(shown, kSetStyle, kPushButton, TRUE);
    if (wanted && wanted != shown) SendMessageW(wanted, kSetStyle, kDefPushButton, TRUE);
    if (kept) *kept = wanted;
    SetFocus(control);
}

}  // namespace ui::detail

HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL previous) {
    std::vector<HWND> list;
    Flatten(hDlg, list);
    const std::size_t n = list.size();
    if (!n) return nullptr;
    auto stop = [&](HWND c) { return Usable(c) && (Style(c) & WS_TABSTOP); };
    // Without a starting control, or with one outside the dialog, the search begins at the first
    // entry, or at the last when going back.
    const std::ptrdiff_t at = hCtl ? IndexOf(list, ControlOf(hDlg, list, hCtl)) : -1;
    if (at < 0) {
        for (std::size_t k = 0; k < n; ++k) {
            HWND c = list[previous ? n - 1 - k : k];
            if (stop(c)) return c;
        }
        return nullptr;
    }
    for (std::size_t k = 1; k <= n; ++k) {
        // Adding n twice keeps the unsigned value from going below zero: from index 0 of 3, one
        // step back is (0 + 6 - 1) % 3 = 2. At k = n the search is back at the start, which may be
        // returned itself.
        const std::size_t i = previous ? (static_cast<std::size_t>(at) + n * 2 - k) % n : (static_cast<std::size_t>(at) + k) % n;
        if (stop(list[i])) return list[i];
    }
    return hCtl;
}

HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL previous) {
    std::vector<HWND> list;
    Flatten(hDlg, list);
    const std::ptrdiff_t at = IndexOf(list, ControlOf(hDlg, list, hCtl));
    if (at < 0) return list.empty() ? nullptr : list.front();
    // The group runs from the nearest WS_GROUP at or before the control up to the next one. With
    // WS_GROUP on A and D in A B C D, B gives first 0, end 3, pos 1: next is C, previous is (1 + 3
    // - 1) % 3 = 0, A.
    std::size_t first = static_cast<std::size_t>(at);
    while (first > 0 && !(Style(list[first]) & WS_GROUP)) --first;
    std::size_t end = static_cast<std::size_t>(at) + 1;
    while (end < list.size() && !(Style(list[end]) & WS_GROUP)) ++end;
    const std::size_t n = end - first, pos = static_cast<std::size_t>(at) - first;
    for (std::size_t k = 1; k < n; ++k) {
        const std::size_t i = first + (previous ? (pos + n - k) % n : (pos + k) % n);
        if (Usable(list[i])) return list[i];
    }
    return hCtl;
}

BOOL IsDialogMessageW(HWND hDlg, LPMSG msg) {
    if (!msg || !hDlg || (msg->hwnd != hDlg && !IsChild(hDlg, msg->hwnd))) return FALSE;
    HWND dlg = Root(hDlg);
    // The message goes along with the question, so a control can answer for this very key and not
    // just in general.
    const UINT code = msg->hwnd ? static_cast<UINT>(SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam,
                                                                 reinterpret_cast<LPARAM>(msg)))
                                : 0;
    switch (msg->message) {
        case WM_KEYDOWN:
            if (code & DLGC_WANTALLKEYS) break;
            switch (msg->wParam) {
                case VK_TAB:
                    // Leaves the inner switch only, so the key falls through to the dispatch below
                    // and reaches the control.
                    if (code & DLGC_WANTTAB) break;
                    // With lParam FALSE, wParam is a direction: nonzero means the previous tab
                    // stop.
                    SendMessageW(dlg, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0 ? 1 : 0, FALSE);
                    return TRUE;
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN: {
                    if (code & DLGC_WANTARROWS) break;
                    HWND focus = GetFocus();
                    HWND next = GetNextDlgGroupItem(dlg, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
                    if (next && next != focus) {
                        SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
                        // Arrows select as they move among automatic radio buttons; other controls
                        // just get the focus.
                        if ((Code(next) & DLGC_RADIOBUTTON) && (Style(next) & 0xF) == kAutoRadio)
                            SendMessageW(next, kClick, 0, 0);
                    }
                    return TRUE;
                }
                case VK_RETURN: {
                    HWND focus = GetFocus();
                    int id = 0;
                    if (focus && (Code(focus) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
                        id = GetDlgCtrlID(focus);
                    } else {
                        const LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
                        id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
                    }
                    Command(dlg, id);
                    return TRUE;
                }
                case VK_ESCAPE: Command(dlg, IDCANCEL); return TRUE;
                default: break;
            }
            break;
        case WM_CHAR:
            if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) break;
            // Tab, Enter and Esc act on WM_KEYDOWN, so their characters are used up here and not
            // looked up as mnemonics.
            if (msg->wParam == u'\t' || msg->wParam == u'\r' || msg->wParam == 0x1B) return TRUE;
            if (Mnemonic(dlg, static_cast<char16_t>(msg->wParam))) return TRUE;
            break;
        case WM_SYSCHAR:
            // The control's WM_GETDLGCODE answer is not consulted here, so Alt+key works even from
            // an edit box.
            if (Mnemonic(dlg, static_cast<char16_t>(msg->wParam))) return TRUE;
            break;
        default: break;
    }
    // TRUE covers dispatched messages too, so the caller's loop must not dispatch them a second
    // time.
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}
