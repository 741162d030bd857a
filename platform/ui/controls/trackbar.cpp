#include "platform/ui/controls/trackbar.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/ui/controls/detail.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace ui::controls {
namespace {

constexpr int kMargin = 8;     // channel ends from the window's edges
constexpr int kThumbHalf = 5;  // thumb: 11 pixels along the channel

struct TrackState {
    int lo = 0, hi = 100, pos = 0;
    int line = 1, page = 20;
    int freq = 1;
    std::vector<int> tics;
    bool dragging = false;
    bool paging = false;
    bool keyed = false;
};

bool Vertical(HWND h) { return (StyleOf(h) & TBS_VERT) != 0; }

// Pixels of the channel: its first and last positions along the axis.
void Channel(HWND h, int& a, int& b) {
    RECT c;
    GetClientRect(h, &c);
    const int len = Vertical(h) ? c.bottom : c.right;
    a = kMargin;
    b = std::max(a, len - kMargin - 1);
}

int PixelOf(HWND h, const TrackState& s, int pos) {
    int a, b;
    Channel(h, a, b);
    if (s.hi <= s.lo) return a;
    return a + static_cast<int>(static_cast<long long>(pos - s.lo) * (b - a) / (s.hi - s.lo));
}

int PosOf(HWND h, const TrackState& s, int pixel) {
    int a, b;
    Channel(h, a, b);
    if (b <= a) return s.lo;
    const long long num = static_cast<long long>(std::clamp(pixel, a, b) - a) * (s.hi - s.lo);
    return s.lo + static_cast<int>((num + (b - a) / 2) / (b - a));
}

RECT ThumbRect(HWND h, const TrackState& s) {
    RECT c;
    GetClientRect(h, &c);
    const int p = PixelOf(h, s, s.pos);
    if (Vertical(h)) return RECT{2, p - kThumbHalf, c.right - 2, p + kThumbHalf + 1};
    return RECT{p - kThumbHalf, 2, p + kThumbHalf + 1, c.bottom - 2};
}

void Scroll(HWND h, int code, int pos) {
    if (HWND p = ParentOf(h))
        SendMessageW(p, Vertical(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                     reinterpret_cast<LPARAM>(h));
}

void SetPos(HWND h, TrackState& s, int v) {
    v = std::clamp(v, s.lo, std::max(s.lo, s.hi));
    if (v == s.pos) return;
    s.pos = v;
    InvalidateRect(h, nullptr, FALSE);
}

void KeyStep(HWND h, TrackState& s, WPARAM vk) {
    int code = -1, to = s.pos;
    switch (vk) {
        case VK_LEFT: case VK_UP: code = TB_LINEUP; to = s.pos - s.line; break;
        case VK_RIGHT: case VK_DOWN: code = TB_LINEDOWN; to = s.pos + s.line; break;
        case VK_PRIOR: code = TB_PAGEUP; to = s.pos - s.page; break;
        case VK_NEXT: code = TB_PAGEDOWN; to = s.pos + s.page; break;
        case VK_HOME: code = TB_TOP; to = s.lo; break;
        case VK_END: code = TB_BOTTOM; to = s.hi; break;
        default: return;
    }
    SetPos(h, s, to);
    s.keyed = true;
    Scroll(h, code, 0);
}

void Draw(HWND h, HDC dc, TrackState& s) {
    RECT c;
    GetClientRect(h, &c);
    Fill(dc, c, COLOR_BTNFACE);
    RECT ch{};
    SendMessageW(h, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&ch));
    DrawEdge(dc, &ch, EDGE_SUNKEN, BF_RECT);
    if ((StyleOf(h) & TBS_AUTOTICKS) && !(StyleOf(h) & TBS_NOTICKS) && s.hi > s.lo) {
        const int step = std::max(1, s.freq);
        for (int v = s.lo; v <= s.hi; v += step) {
            const int p = PixelOf(h, s, v);
            RECT tick = Vertical(h) ? RECT{c.right - 4, p, c.right - 1, p + 1} : RECT{p, c.bottom - 4, p + 1, c.bottom - 1};
            Fill(dc, tick, COLOR_BTNTEXT);
        }
    }
    if (!(StyleOf(h) & TBS_NOTHUMB)) {
        RECT t = ThumbRect(h, s);
        DrawFrameControl(dc, &t, DFC_BUTTON, DFCS_BUTTONPUSH | (s.dragging ? DFCS_PUSHED : 0) |
                                                 (IsWindowEnabled(h) ? 0 : DFCS_INACTIVE));
    }
    if (GetFocus() == h) DrawFocusRect(dc, &c);
}

LRESULT TrackProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        Attach<TrackState>(h);
        return DefWindowProcW(h, msg, wp, lp);
    }
    TrackState* s = StateOf<TrackState>(h);
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    switch (msg) {
        case TBM_GETPOS: return s->pos;
        case TBM_GETRANGEMIN: return s->lo;
        case TBM_GETRANGEMAX: return s->hi;
        case TBM_SETPOS: SetPos(h, *s, static_cast<int>(lp)); return 0;
        case TBM_SETRANGE:
            s->lo = static_cast<short>(LOWORD(lp));
            s->hi = static_cast<short>(HIWORD(lp));
            s->pos = std::clamp(s->pos, s->lo, std::max(s->lo, s->hi));
            if (wp) InvalidateRect(h, nullptr, TRUE);
            return 0;
        case TBM_SETRANGEMIN:
            s->lo = static_cast<int>(lp);
            s->pos = std::clamp(s->pos, s->lo, std::max(s->lo, s->hi));
            return 0;
        case TBM_SETRANGEMAX:
            s->hi = static_cast<int>(lp);
            s->pos = std::clamp(s->pos, s->lo, std::max(s->lo, s->hi));
            return 0;
        case TBM_SETTIC:
            if (static_cast<int>(lp) < s->lo || static_cast<int>(lp) > s->hi) return FALSE;
            s->tics.push_back(static_cast<int>(lp));
            return TRUE;
        case TBM_CLEARTICS: s->tics.clear(); return 0;
        case TBM_GETNUMTICS:
            if (StyleOf(h) & TBS_NOTICKS) return 0;
            if (StyleOf(h) & TBS_AUTOTICKS) return (s->hi - s->lo) / std::max(1, s->freq) + 1;
            return static_cast<LRESULT>(s->tics.size()) + 2;
        case TBM_SETTICFREQ: s->freq = std::max(1, static_cast<int>(wp)); return 0;
        case TBM_SETPAGESIZE: {
            const int old = s->page;
            s->page = static_cast<int>(lp);
            return old;
        }
        case TBM_GETPAGESIZE: return s->page;
        case TBM_SETLINESIZE: {
            const int old = s->line;
            s->line = static_cast<int>(lp);
            return old;
        }
        case TBM_GETLINESIZE: return s->line;
        case TBM_GETTHUMBRECT:
            if (auto* r = reinterpret_cast<RECT*>(lp)) *r = ThumbRect(h, *s);
            return 0;
        case TBM_GETCHANNELRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!r) return 0;
            int a, b;
            Channel(h, a, b);
            RECT c;
            GetClientRect(h, &c);
            *r = Vertical(h) ? RECT{c.right / 2 - 2, a, c.right / 2 + 2, b + 1} : RECT{a, c.bottom / 2 - 2, b + 1, c.bottom / 2 + 2};
            return 0;
        }
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_LBUTTONDOWN: {
            if (GetFocus() != h) SetFocus(h);
            const POINT p = PointOf(lp);
            const RECT t = ThumbRect(h, *s);
            SetCapture(h);
            if (PtInRect(&t, p)) {
                s->dragging = true;
                return 0;
            }
            s->paging = true;
            const int at = Vertical(h) ? p.y : p.x;
            const bool before = at < PixelOf(h, *s, s->pos);
            SetPos(h, *s, before ? s->pos - s->page : s->pos + s->page);
            Scroll(h, before ? TB_PAGEUP : TB_PAGEDOWN, 0);
            return 0;
        }
        case WM_MOUSEMOVE: {
            if (!s->dragging) return 0;
            const POINT p = PointOf(lp);
            const int v = PosOf(h, *s, Vertical(h) ? p.y : p.x);
            if (v != s->pos) {
                SetPos(h, *s, v);
                Scroll(h, TB_THUMBTRACK, s->pos);
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            if (!s->dragging && !s->paging) return 0;
            const bool dragged = s->dragging;
            s->dragging = s->paging = false;
            ReleaseCapture();
            if (dragged) Scroll(h, TB_THUMBPOSITION, s->pos);
            Scroll(h, TB_ENDTRACK, 0);
            return 0;
        }
        case WM_CAPTURECHANGED:
            if (s->dragging || s->paging) {
                s->dragging = s->paging = false;
                Scroll(h, TB_ENDTRACK, 0);
            }
            return 0;
        case WM_KEYDOWN: KeyStep(h, *s, wp); return 0;
        case WM_KEYUP:
            if (s->keyed) {
                s->keyed = false;
                Scroll(h, TB_ENDTRACK, 0);
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: InvalidateRect(h, nullptr, FALSE); return 0;
        case WM_PAINT: return PaintWith(h, *s, &Draw);
        default: return Unhandled(h, msg, wp, lp);
    }
}

std::string Describe(HWND h) {
    TrackState* s = StateOf<TrackState>(h);
    if (!s) return {};
    std::string out = "pos=" + std::to_string(s->pos) + " range=" + std::to_string(s->lo) + ".." + std::to_string(s->hi);
    if (s->dragging) out += " tracking";
    return out;
}

}  // namespace

ClassEntry TrackbarClass() { return {TRACKBAR_CLASSW, &TrackProc, CS_HREDRAW | CS_VREDRAW, &Describe}; }

}  // namespace ui::controls
