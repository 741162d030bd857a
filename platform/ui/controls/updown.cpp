#include "platform/ui/controls/updown.h"

#include <algorithm>
#include <cstdio>

#include "platform/gdi/gdi.h"
#include "platform/ui/controls/detail.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace ui::controls {
namespace {

constexpr int kWidth = 16;

struct UpDownState {
    int lo = 0, hi = 100;  // as set: lo may be above hi (the arrows then go the other way)
    int pos = 0;
    HWND buddy = nullptr;
    int base = 10;
    std::vector<UDACCEL> accel{{0, 1}};
    int pressed = 0;  // +1 up arrow, -1 down arrow
};

int Clamp(const UpDownState& s, int v) { return std::clamp(v, std::min(s.lo, s.hi), std::max(s.lo, s.hi)); }

std::u16string Format(HWND h, const UpDownState& s, int v) {
    std::u16string out;
    if (s.base == 16) {
        char b[16];
        std::snprintf(b, sizeof b, "0x%04X", static_cast<unsigned>(v) & 0xFFFF);
        for (const char* p = b; *p; ++p) out += static_cast<char16_t>(*p);
        return out;
    }
    const std::string d = std::to_string(v < 0 ? -static_cast<long long>(v) : v);
    std::string grouped;
    const bool sep = !(StyleOf(h) & UDS_NOTHOUSANDS);
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (sep && i && (d.size() - i) % 3 == 0) grouped += ',';
        grouped += d[i];
    }
    if (v < 0) out += u'-';
    for (char c : grouped) out += static_cast<char16_t>(c);
    return out;
}

// The buddy's number; false when its text is not one.
bool ReadBuddy(const UpDownState& s, int& v) {
    if (!s.buddy || !IsWindow(s.buddy)) return false;
    char16_t buf[64] = {};
    GetWindowTextW(s.buddy, buf, 64);
    long long n = 0;
    bool neg = false, any = false;
    const char16_t* p = buf;
    if (*p == u'-') neg = true, ++p;
    if (s.base == 16 && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) p += 2;
    for (; *p; ++p) {
        if (*p == u',' && s.base == 10) continue;
        int d = -1;
        if (*p >= u'0' && *p <= u'9') d = *p - u'0';
        else if (s.base == 16 && *p >= u'a' && *p <= u'f') d = *p - u'a' + 10;
        else if (s.base == 16 && *p >= u'A' && *p <= u'F') d = *p - u'A' + 10;
        if (d < 0) return false;
        n = n * s.base + d;
        if (n > 0x7FFFFFFF) return false;
        any = true;
    }
    if (!any) return false;
    v = static_cast<int>(neg ? -n : n);
    return true;
}

void SetPos(HWND h, UpDownState& s, int v) {
    s.pos = v;
    if ((StyleOf(h) & UDS_SETBUDDYINT) && s.buddy && IsWindow(s.buddy)) {
        const std::u16string t = Format(h, s, v);
        SetWindowTextW(s.buddy, t.c_str());
    }
    InvalidateRect(h, nullptr, FALSE);
}

void Place(HWND h, UpDownState& s) {
    const DWORD style = StyleOf(h);
    if (!s.buddy || !(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
    RECT b;
    GetWindowRect(s.buddy, &b);
    POINT tl{b.left, b.top};
    ScreenToClient(GetParent(h), &tl);
    const int bw = b.right - b.left, bh = b.bottom - b.top;
    if (style & UDS_ALIGNRIGHT) {
        MoveWindow(s.buddy, tl.x, tl.y, std::max(0, bw - kWidth), bh, TRUE);
        MoveWindow(h, tl.x + bw - kWidth, tl.y, kWidth, bh, TRUE);
    } else {
        MoveWindow(s.buddy, tl.x + kWidth, tl.y, std::max(0, bw - kWidth), bh, TRUE);
        MoveWindow(h, tl.x, tl.y, kWidth, bh, TRUE);
    }
}

// One step: +1 toward the up (or right) arrow.
void Step(HWND h, UpDownState& s, int dir) {
    int cur = s.pos;
    if (ReadBuddy(s, cur)) s.pos = Clamp(s, cur);
    const int inc = s.accel.empty() ? 1 : static_cast<int>(s.accel.front().nInc);
    NMUPDOWN nm{};
    nm.iPos = s.pos;
    nm.iDelta = (s.lo > s.hi ? -dir : dir) * inc;
    if (Notify(h, nm, UDN_DELTAPOS)) return;
    UpDownState* now = StateOf<UpDownState>(h);
    if (!now) return;
    const int lo = std::min(now->lo, now->hi), hi = std::max(now->lo, now->hi);
    long long next = static_cast<long long>(now->pos) + nm.iDelta;
    if (next > hi) next = (StyleOf(h) & UDS_WRAP) ? lo : hi;
    else if (next < lo) next = (StyleOf(h) & UDS_WRAP) ? hi : lo;
    if (static_cast<int>(next) != now->pos) SetPos(h, *now, static_cast<int>(next));
    const UINT scroll = (StyleOf(h) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    if (HWND p = ParentOf(h))
        SendMessageW(p, scroll, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(now->pos)), reinterpret_cast<LPARAM>(h));
}

void End(HWND h) {
    const UINT scroll = (StyleOf(h) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    UpDownState* s = StateOf<UpDownState>(h);
    if (HWND p = ParentOf(h))
        SendMessageW(p, scroll, MAKEWPARAM(SB_ENDSCROLL, s ? static_cast<WORD>(s->pos) : 0), reinterpret_cast<LPARAM>(h));
}

void Draw(HWND h, HDC dc, UpDownState& s) {
    RECT c;
    GetClientRect(h, &c);
    const bool horz = (StyleOf(h) & UDS_HORZ) != 0;
    const bool enabled = IsWindowEnabled(h);
    // The first half (top or left) and the second.
    RECT a = c, b = c;
    if (horz) a.right = b.left = c.right / 2;
    else a.bottom = b.top = c.bottom / 2;
    RECT up = horz ? b : a, down = horz ? a : b;
    DrawFrameControl(dc, &up, DFC_BUTTON, DFCS_BUTTONPUSH | (s.pressed > 0 ? DFCS_PUSHED : 0));
    DrawFrameControl(dc, &down, DFC_BUTTON, DFCS_BUTTONPUSH | (s.pressed < 0 ? DFCS_PUSHED : 0));
    Arrow(dc, up, horz ? 3 : 0, enabled);
    Arrow(dc, down, horz ? 2 : 1, enabled);
}

LRESULT UpDownProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        Attach<UpDownState>(h);
        return DefWindowProcW(h, msg, wp, lp);
    }
    UpDownState* s = StateOf<UpDownState>(h);
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    switch (msg) {
        case WM_CREATE:
            if (StyleOf(h) & UDS_AUTOBUDDY) {
                s->buddy = GetWindow(h, GW_HWNDPREV);
                Place(h, *s);
            }
            return 0;
        case UDM_SETRANGE:
            s->hi = static_cast<short>(LOWORD(lp));
            s->lo = static_cast<short>(HIWORD(lp));
            s->pos = Clamp(*s, s->pos);
            return 0;
        case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(s->hi), static_cast<WORD>(s->lo));
        case UDM_SETRANGE32:
            s->lo = static_cast<int>(wp);
            s->hi = static_cast<int>(lp);
            s->pos = Clamp(*s, s->pos);
            return 0;
        case UDM_GETRANGE32:
            if (auto* p = reinterpret_cast<int*>(wp)) *p = s->lo;
            if (auto* p = reinterpret_cast<int*>(lp)) *p = s->hi;
            return 0;
        case UDM_SETPOS:
        case UDM_SETPOS32: {
            const int old = s->pos;
            const int v = msg == UDM_SETPOS ? static_cast<short>(LOWORD(lp)) : static_cast<int>(lp);
            SetPos(h, *s, Clamp(*s, v));
            return msg == UDM_SETPOS ? static_cast<LRESULT>(static_cast<short>(old)) : old;
        }
        case UDM_GETPOS:
        case UDM_GETPOS32: {
            int v = s->pos;
            bool ok = true;
            if (s->buddy && (StyleOf(h) & UDS_SETBUDDYINT)) {
                ok = ReadBuddy(*s, v);
                if (ok && v != Clamp(*s, v)) ok = false;
                if (ok) s->pos = v;
                else v = s->pos;
            }
            if (msg == UDM_GETPOS32) {
                if (auto* e = reinterpret_cast<BOOL*>(lp)) *e = ok ? FALSE : TRUE;
                return v;
            }
            return MAKELONG(static_cast<WORD>(v), ok ? 0 : 1);
        }
        case UDM_SETBUDDY: {
            HWND old = s->buddy;
            s->buddy = reinterpret_cast<HWND>(wp);
            Place(h, *s);
            return reinterpret_cast<LRESULT>(old);
        }
        case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(s->buddy);
        case UDM_SETACCEL: {
            const auto* a = reinterpret_cast<const UDACCEL*>(lp);
            if (!a || !wp) return FALSE;
            s->accel.assign(a, a + std::min<WPARAM>(wp, 64));
            return TRUE;
        }
        case UDM_GETACCEL: {
            auto* a = reinterpret_cast<UDACCEL*>(lp);
            const std::size_t n = std::min<std::size_t>(wp, s->accel.size());
            if (a) std::copy_n(s->accel.begin(), n, a);
            return static_cast<LRESULT>(s->accel.size());
        }
        case UDM_SETBASE: {
            if (wp != 10 && wp != 16) return 0;
            const int old = s->base;
            s->base = static_cast<int>(wp);
            return old;
        }
        case UDM_GETBASE: return s->base;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            RECT c;
            GetClientRect(h, &c);
            const POINT p = PointOf(lp);
            const bool horz = (StyleOf(h) & UDS_HORZ) != 0;
            s->pressed = horz ? (p.x >= c.right / 2 ? 1 : -1) : (p.y < c.bottom / 2 ? 1 : -1);
            SetCapture(h);
            Step(h, *s, s->pressed);
            return 0;
        }
        case WM_LBUTTONUP:
            if (!s->pressed) return 0;
            s->pressed = 0;
            ReleaseCapture();
            End(h);
            return 0;
        case WM_CAPTURECHANGED: s->pressed = 0; return 0;
        case WM_MOUSEMOVE: return 0;
        case WM_KEYDOWN:
            if (wp == VK_UP || wp == VK_RIGHT) Step(h, *s, 1);
            else if (wp == VK_DOWN || wp == VK_LEFT) Step(h, *s, -1);
            return 0;
        case WM_KEYUP:
            if (wp == VK_UP || wp == VK_DOWN || wp == VK_LEFT || wp == VK_RIGHT) End(h);
            return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_PAINT: return PaintWith(h, *s, &Draw);
        default: return Unhandled(h, msg, wp, lp);
    }
}

std::string Describe(HWND h) {
    UpDownState* s = StateOf<UpDownState>(h);
    if (!s) return {};
    return "pos=" + std::to_string(s->pos) + " range=" + std::to_string(s->lo) + ".." + std::to_string(s->hi);
}

}  // namespace

ClassEntry UpDownClass() { return {UPDOWN_CLASSW, &UpDownProc, CS_HREDRAW | CS_VREDRAW, &Describe}; }

}  // namespace ui::controls
