#include "platform/ui/controls/combobox.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/ui/controls/detail.h"
#include "platform/ui/controls/edit.h"
#include "platform/ui/controls/listbox.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace ui::controls {
namespace {

constexpr int kEditId = 1001;
constexpr int kFieldHeight = 21;

struct ComboState {
    HWND list = nullptr;
    HWND edit = nullptr;
    bool dropped = false;
    bool focus = false;
    bool settingEdit = false;  // our own edit text changes are no user's
    int dropHeight = 100;
    int droppedWidth = 0;
    int selAtDrop = -1;
};

UINT TypeOf(HWND h) { return StyleOf(h) & 3; }

int Cur(const ComboState& s) { return static_cast<int>(SendMessageW(s.list, LB_GETCURSEL, 0, 0)); }

std::u16string ItemText(const ComboState& s, int i) {
    const LRESULT n = SendMessageW(s.list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (n < 0) return {};
    std::u16string t(static_cast<std::size_t>(n), u'\0');
    std::vector<char16_t> buf(static_cast<std::size_t>(n) + 1);
    SendMessageW(s.list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf.data()));
    return std::u16string(buf.data());
}

// The field shows the selection's text.
void ShowSelection(HWND h, ComboState& s) {
    const int i = Cur(s);
    const std::u16string text = i >= 0 && (!(StyleOf(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) ||
                                           (StyleOf(h) & CBS_HASSTRINGS))
                                    ? ItemText(s, i)
                                    : std::u16string();
    if (s.edit) {
        s.settingEdit = true;
        SendMessageW(s.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageW(s.edit, EM_SETSEL, 0, -1);
        s.settingEdit = false;
    }
    DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    InvalidateRect(h, nullptr, TRUE);
}

void Drop(HWND h, ComboState& s, bool on) {
    if (s.dropped == on || TypeOf(h) == CBS_SIMPLE) return;
    if (on) {
        Command(h, CBN_DROPDOWN);
        if (!IsWindow(h)) return;
        RECT r;
        GetWindowRect(h, &r);
        const int width = std::max<int>(r.right - r.left, s.droppedWidth);
        SetWindowPos(s.list, HWND_TOPMOST, r.left, r.bottom, width, s.dropHeight, SWP_NOACTIVATE | SWP_SHOWWINDOW);
        s.dropped = true;
        s.selAtDrop = Cur(s);
        SetCapture(h);
    } else {
        s.dropped = false;
        ShowWindow(s.list, SW_HIDE);
        if (GetCapture() == h) ReleaseCapture();
        Command(h, CBN_CLOSEUP);
    }
}

// Ends a dropped list: accepted (CBN_SELENDOK) or cancelled.
void CloseUp(HWND h, ComboState& s, bool accept) {
    if (!s.dropped) return;
    if (!accept && Cur(s) != s.selAtDrop) {
        SendMessageW(s.list, LB_SETCURSEL, static_cast<WPARAM>(s.selAtDrop), 0);
        ShowSelection(h, s);
    }
    Command(h, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
    Drop(h, s, false);
}

// The list's keys work the combo box: a move of the selection is a user's.
void Key(HWND h, ComboState& s, WPARAM vk) {
    const bool alt = KeyDown(VK_MENU);
    if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
        if (s.dropped) CloseUp(h, s, true);
        else Drop(h, s, true);
        return;
    }
    if (vk == VK_RETURN || vk == VK_ESCAPE) {
        CloseUp(h, s, vk == VK_RETURN);
        return;
    }
    if (vk == VK_UP || vk == VK_DOWN || vk == VK_HOME || vk == VK_END || vk == VK_PRIOR || vk == VK_NEXT) {
        if (s.edit && (vk == VK_HOME || vk == VK_END)) return;
        SendMessageW(s.list, WM_KEYDOWN, vk, 0);
    }
}

// The sunken field, the drop-down list's chosen text (highlighted while
// focused) and the arrow button.
void Paint(HWND h, ComboState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (dc) {
        RECT rc;
        GetClientRect(h, &rc);
        const bool enabled = IsWindowEnabled(h);
        Fill(dc, rc, enabled ? COLOR_WINDOW : COLOR_BTNFACE);
        RECT edge = rc;
        DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
        RECT button{rc.right - 2 - 17, rc.top + 2, rc.right - 2, rc.bottom - 2};
        if (TypeOf(h) != CBS_SIMPLE) {
            DrawFrameControl(dc, &button, DFC_BUTTON, DFCS_BUTTONPUSH | (s.dropped ? DFCS_PUSHED : 0));
            Arrow(dc, button, 1, enabled);
        }
        if (!s.edit) {
            PaintScope scope(dc, h, COLOR_WINDOWTEXT);
            RECT field{rc.left + 3, rc.top + 3, button.left - 1, rc.bottom - 3};
            if (s.focus && !s.dropped) Fill(dc, field, COLOR_HIGHLIGHT);
            const std::u16string& text = detail::Peek(h)->text;
            RECT t{field.left + 1, field.top, field.right, field.bottom};
            Label(dc, text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, enabled,
                  s.focus && !s.dropped ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
            if (s.focus && !s.dropped) DrawFocusRect(dc, &field);
        }
    }
    EndPaint(h, &ps);
}

LRESULT ComboProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        Attach<ComboState>(h);
        return DefWindowProcW(h, msg, wp, lp);
    }
    ComboState* s = StateOf<ComboState>(h);
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    const DWORD style = StyleOf(h);
    switch (msg) {
        case WM_CREATE: {
            const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
            DWORD ls = WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
            if (style & CBS_SORT) ls |= LBS_SORT;
            if (style & CBS_HASSTRINGS) ls |= LBS_HASSTRINGS;
            if (style & CBS_OWNERDRAWFIXED) ls |= LBS_OWNERDRAWFIXED;
            if (style & CBS_OWNERDRAWVARIABLE) ls |= LBS_OWNERDRAWVARIABLE;
            s->dropHeight = std::max(cs ? cs->cy - kFieldHeight : 0, 13 * 2 + 2);
            s->list = CreateWindowExW(WS_EX_TOOLWINDOW, WC_COMBOLBOXW, nullptr, ls, 0, 0, cs ? cs->cx : 100,
                                      s->dropHeight, h, nullptr, nullptr, nullptr);
            if (!s->list) return -1;
            ListSetCombo(s->list, h);
            if (TypeOf(h) != CBS_DROPDOWNLIST) {
                DWORD es = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
                if (style & CBS_UPPERCASE) es |= ES_UPPERCASE;
                if (style & CBS_LOWERCASE) es |= ES_LOWERCASE;
                s->edit = CreateWindowExW(0, WC_EDITW, cs ? cs->lpszName : nullptr, es, 3, 3,
                                          std::max(0, (cs ? cs->cx : 100) - 3 - 20), kFieldHeight - 6, h,
                                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), nullptr, nullptr);
                if (!s->edit) return -1;
            }
            if (cs) SetWindowPos(h, nullptr, 0, 0, cs->cx, kFieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_DESTROY:
            if (IsWindow(s->list)) DestroyWindow(s->list);
            s->list = nullptr;
            return 0;
        case CB_ADDSTRING: return SendMessageW(s->list, LB_ADDSTRING, 0, lp);
        case CB_INSERTSTRING: return SendMessageW(s->list, LB_INSERTSTRING, wp, lp);
        case CB_DELETESTRING: {
            const int cur = Cur(*s);
            const LRESULT r = SendMessageW(s->list, LB_DELETESTRING, wp, lp);
            if (r >= 0 && cur == static_cast<int>(wp)) ShowSelection(h, *s);
            return r;
        }
        case CB_RESETCONTENT:
            SendMessageW(s->list, LB_RESETCONTENT, 0, 0);
            ShowSelection(h, *s);
            return CB_OKAY;
        case CB_GETCOUNT: return SendMessageW(s->list, LB_GETCOUNT, 0, 0);
        case CB_GETCURSEL: return Cur(*s);
        case CB_SETCURSEL: {
            const int i = static_cast<int>(wp);
            const LRESULT n = SendMessageW(s->list, LB_GETCOUNT, 0, 0);
            if (i != -1 && (i < 0 || i >= n)) return CB_ERR;
            const LRESULT r = SendMessageW(s->list, LB_SETCURSEL, wp, 0);
            ShowSelection(h, *s);
            return r;
        }
        case CB_GETLBTEXT: return SendMessageW(s->list, LB_GETTEXT, wp, lp);
        case CB_GETLBTEXTLEN: return SendMessageW(s->list, LB_GETTEXTLEN, wp, lp);
        case CB_FINDSTRING: return SendMessageW(s->list, LB_FINDSTRING, wp, lp);
        case CB_FINDSTRINGEXACT: return SendMessageW(s->list, LB_FINDSTRINGEXACT, wp, lp);
        case CB_SELECTSTRING: {
            const LRESULT r = SendMessageW(s->list, LB_SELECTSTRING, wp, lp);
            if (r >= 0) ShowSelection(h, *s);
            return r;
        }
        case CB_GETITEMDATA: return SendMessageW(s->list, LB_GETITEMDATA, wp, lp);
        case CB_SETITEMDATA: return SendMessageW(s->list, LB_SETITEMDATA, wp, lp);
        case CB_GETITEMHEIGHT:
            if (static_cast<int>(wp) == -1) return kFieldHeight - 6;
            return SendMessageW(s->list, LB_GETITEMHEIGHT, wp, 0);
        case CB_SETITEMHEIGHT:
            if (static_cast<int>(wp) == -1) return CB_OKAY;
            return SendMessageW(s->list, LB_SETITEMHEIGHT, wp, lp);
        case CB_SHOWDROPDOWN: Drop(h, *s, wp != 0); return TRUE;
        case CB_GETDROPPEDSTATE: return s->dropped;
        case CB_GETDROPPEDCONTROLRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!r) return CB_ERR;
            GetWindowRect(h, r);
            r->right = r->left + std::max<int>(r->right - r->left, s->droppedWidth);
            r->bottom += s->dropHeight;
            return TRUE;
        }
        case CB_SETDROPPEDWIDTH: {
            const int w = static_cast<int>(wp);
            if (w < 0) return CB_ERR;
            s->droppedWidth = w;
            RECT r;
            GetWindowRect(h, &r);
            return std::max<int>(w, r.right - r.left);
        }
        case CB_GETDROPPEDWIDTH: {
            RECT r;
            GetWindowRect(h, &r);
            return std::max<int>(s->droppedWidth, r.right - r.left);
        }
        case CB_LIMITTEXT:
            if (!s->edit) return CB_ERR;
            SendMessageW(s->edit, EM_LIMITTEXT, wp, 0);
            return TRUE;
        case CB_GETEDITSEL:
            if (!s->edit) return CB_ERR;
            return SendMessageW(s->edit, EM_GETSEL, wp, lp);
        case CB_SETEDITSEL:
            if (!s->edit) return CB_ERR;
            SendMessageW(s->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(lp))),
                         static_cast<LPARAM>(static_cast<short>(HIWORD(lp))));
            return TRUE;
        case WM_SETTEXT: {
            if (s->edit) {
                s->settingEdit = true;
                SendMessageW(s->edit, WM_SETTEXT, wp, lp);
                s->settingEdit = false;
                DefWindowProcW(h, WM_SETTEXT, wp, lp);
                return TRUE;
            }
            const LRESULT i = SendMessageW(s->list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lp);
            if (i < 0) return CB_ERR;
            SendMessageW(s->list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
            ShowSelection(h, *s);
            return TRUE;
        }
        case WM_COMMAND: {
            const HWND from = reinterpret_cast<HWND>(lp);
            const UINT code = HIWORD(wp);
            if (from == s->edit && s->edit) {
                if (code == EN_CHANGE || code == EN_UPDATE) {
                    GetWindowTextLengthW(s->edit);
                    detail::Window* ew = detail::Peek(s->edit);
                    if (ew) DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ew->text.c_str()));
                    if (!s->settingEdit) Command(h, code == EN_CHANGE ? CBN_EDITCHANGE : CBN_EDITUPDATE);
                } else if (code == EN_SETFOCUS) {
                    if (!s->focus) {
                        s->focus = true;
                        Command(h, CBN_SETFOCUS);
                    }
                } else if (code == EN_KILLFOCUS) {
                    if (s->focus && GetFocus() != h) {
                        s->focus = false;
                        CloseUp(h, *s, false);
                        Command(h, CBN_KILLFOCUS);
                    }
                }
            } else if (from == s->list) {
                if (code == LBN_SELCHANGE) {
                    ShowSelection(h, *s);
                    Command(h, CBN_SELCHANGE);
                } else if (code == LBN_DBLCLK) {
                    Command(h, CBN_DBLCLK);
                }
            }
            return 0;
        }
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SETFOCUS:
            if (s->edit) {
                SetFocus(s->edit);
                return 0;
            }
            s->focus = true;
            InvalidateRect(h, nullptr, FALSE);
            Command(h, CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            if (s->edit) return 0;
            s->focus = false;
            CloseUp(h, *s, false);
            InvalidateRect(h, nullptr, FALSE);
            Command(h, CBN_KILLFOCUS);
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            Key(h, *s, wp);
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP: return 0;
        case WM_CHAR:
            if (!s->edit) SendMessageW(s->list, WM_CHAR, wp, lp);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (s->dropped) {
                // Captured: a press in the list chooses, elsewhere closes.
                POINT p = PointOf(lp);
                ClientToScreen(h, &p);
                RECT lr;
                GetWindowRect(s->list, &lr);
                if (PtInRect(&lr, p)) {
                    ScreenToClient(s->list, &p);
                    SendMessageW(s->list, WM_LBUTTONDOWN, wp, MAKELPARAM(p.x, p.y));
                    CloseUp(h, *s, true);
                } else {
                    CloseUp(h, *s, false);
                }
                return 0;
            }
            if (GetFocus() != h && GetFocus() != s->edit) SetFocus(h);
            Drop(h, *s, true);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE: return 0;
        case WM_CAPTURECHANGED:
            if (s->dropped && reinterpret_cast<HWND>(lp) != h) CloseUp(h, *s, false);
            return 0;
        case WM_ENABLE:
            if (s->edit) EnableWindow(s->edit, wp != 0);
            InvalidateRect(h, nullptr, TRUE);
            return 0;
        case WM_PAINT: Paint(h, *s); return 0;
        default: return Unhandled(h, msg, wp, lp);
    }
}

std::string Describe(HWND h) {
    ComboState* s = StateOf<ComboState>(h);
    if (!s || !s->list) return {};
    std::string out = "items=" + std::to_string(SendMessageW(s->list, LB_GETCOUNT, 0, 0)) + " cur=" + std::to_string(Cur(*s));
    if (s->dropped) out += " dropped";
    return out;
}

}  // namespace

ClassEntry ComboBoxClass() { return {WC_COMBOBOXW, &ComboProc, CS_DBLCLKS | CS_PARENTDC, &Describe}; }

}  // namespace ui::controls

namespace ui {

HWND ComboBoxList(HWND comboBox) {
    controls::ComboState* s = controls::StateOf<controls::ComboState>(comboBox);
    return s ? s->list : nullptr;
}

int ComboBoxText(HWND comboBox, int index, LPWSTR buffer, int size) {
    HWND list = ComboBoxList(comboBox);
    return list ? ListBoxText(list, index, buffer, size) : CB_ERR;
}

}  // namespace ui
