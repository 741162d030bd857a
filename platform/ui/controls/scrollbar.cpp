/*
 * Keeps a range, page and position for one scroll bar window and turns mouse and key input into
 * scroll messages to its parent. User input leaves the stored position alone: the parent answers a
 * message by setting a new one, which goes through SetInfo, where the limits are enforced. Thumb
 * converts the position to pixels for both painting and hit testing, and WM_MOUSEMOVE does the
 * reverse during a drag. The global functions at the end check that the window is such a bar and
 * then send it the matching SBM_ message.
 */
#include "platform/ui/controls/scrollbar.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/ui/controls/detail.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace ui::controls {
namespace {

// Length of each arrow button along the bar, and also of the thumb when no page is set.
constexpr int kArrow = 17;
constexpr int kMinThumb = 8;

// SetInfo keeps lo <= hi, page no larger than the number of positions, and pos between lo and
// MaxPos.
struct BarState {
    int lo = 0, hi = 100;
    UINT page = 0;
    int pos = 0;
    // Position under the pointer during a drag, kept apart from pos because the owner decides
    // whether to accept it.
    int track = 0;
    bool dragging = false;
    // Set by any press, on an arrow or the shaft as well as the thumb; dragging is set for the
    // thumb alone.
    bool pressed = false;
    int grab = 0;  // pointer offset inside the thumb
};

bool Vertical(HWND h) { return (StyleOf(h) & SBS_VERT) != 0; }
// The last position still shows a full page: 0..100 with a page of 10 ends at 100 - 9 = 91. Pages
// of 0 and 1 both allow hi itself.
int MaxPos(const BarState& s) { return std::max(s.lo, s.hi - static_cast<int>(s.page ? s.page - 1 : 0)); }

int Length(HWND h) {
    RECT c;
    GetClientRect(h, &c);
    return Vertical(h) ? c.bottom : c.right;
}

// The thumb's start and size along the shaft (pixels from the window's edge).
void Thumb(HWND h, const BarState& s, int pos, int& start, int& size) {
    const int shaft = std::max(0, Length(h) - 2 * kArrow);
    const int range = s.hi - s.lo + 1;
    // In a bar 134 pixels long the shaft is 100; with range 0..100 and page 10 the thumb is 100 *
    // 10 / 101 = 9 pixels. The product is taken in 64 bits, since large ranges would overflow an
    // int.
    size = s.page ? std::max(kMinThumb, static_cast<int>(static_cast<long long>(shaft) * s.page / std::max(1, range)))
                  : std::min(shaft, kArrow);
    // A short shaft overrides the minimum thumb, so shaft - size below cannot go negative.
    size = std::min(size, shaft);
    const int span = MaxPos(s) - s.lo;
    // At position 91 in that example the thumb starts at 17 + 91 = 108 and ends at 117, where the
    // last arrow begins. When the page covers the whole range the span is 0 and the thumb rests
    // against the first arrow.
    start = kArrow + (span > 0 ? static_cast<int>(static_cast<long long>(shaft - size) * (pos - s.lo) / span) : 0);
}

// The message has room for the low 16 bits of the position. During SB_THUMBTRACK an owner with a
// larger range can read the full value through SIF_TRACKPOS.
void Scroll(HWND h, int code, int pos) {
    if (HWND p = ParentOf(h))
        SendMessageW(p, Vertical(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                     reinterpret_cast<LPARAM>(h));
}

// Range comes first, then page, then position, as each is limited by the one before.
int SetInfo(HWND h, BarState& s, const SCROLLINFO& si) {
    if (si.fMask & SIF_RANGE) {
        s.lo = si.nMin;
        // A maximum below the minimum collapses the range to one value.
        s.hi = std::max(si.nMin, si.nMax);
    }
    if (si.fMask & SIF_PAGE) s.page = std::min<UINT>(si.nPage, static_cast<UINT>(s.hi - s.lo + 1));
    if (si.fMask & SIF_POS) s.pos = si.nPos;
    // Runs even without SIF_POS, because a new range or page can strand the old position: 95 in
    // 0..100 becomes 91 once the page is 10.
    s.pos = std::clamp(s.pos, s.lo, MaxPos(s));
    InvalidateRect(h, nullptr, FALSE);
    return s.pos;
}

void Draw(HWND h, HDC dc, BarState& s) {
    RECT c;
    GetClientRect(h, &c);
    const bool v = Vertical(h);
    const bool enabled = IsWindowEnabled(h);
    Fill(dc, c, COLOR_SCROLLBAR);
    RECT first = v ? RECT{0, 0, c.right, kArrow} : RECT{0, 0, kArrow, c.bottom};
    RECT last = v ? RECT{0, c.bottom - kArrow, c.right, c.bottom} : RECT{c.right - kArrow, 0, c.right, c.bottom};
    DrawFrameControl(dc, &first, DFC_BUTTON, DFCS_BUTTONPUSH);
    DrawFrameControl(dc, &last, DFC_BUTTON, DFCS_BUTTONPUSH);
    Arrow(dc, first, v ? 0 : 2, enabled);
    Arrow(dc, last, v ? 1 : 3, enabled);
    // The trough between the arrows: a checker of highlight on the face.
    const RECT trough = v ? RECT{0, kArrow, c.right, c.bottom - kArrow} : RECT{kArrow, 0, c.right - kArrow, c.bottom};
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    // Starting x at the parity of the row lights the pixels whose x + y is even; the others keep
    // the background fill.
    for (int y = trough.top; y < trough.bottom; ++y)
        for (int x = trough.left + ((trough.left + y) & 1); x < trough.right; x += 2) SetPixel(dc, x, y, light);
    int start, size;
    // A repaint in mid-drag puts the thumb at the tracked position, whatever pos the owner has set
    // so far.
    Thumb(h, s, s.dragging ? s.track : s.pos, start, size);
    if (size > 0 && enabled) {
        RECT t = v ? RECT{0, start, c.right, start + size} : RECT{start, 0, start + size, c.bottom};
        DrawFrameControl(dc, &t, DFC_BUTTON, DFCS_BUTTONPUSH);
    }
}

LRESULT BarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        Attach<BarState>(h);
        return DefWindowProcW(h, msg, wp, lp);
    }
    BarState* s = StateOf<BarState>(h);
    if (!s) return DefWindowProcW(h, msg, wp, lp);
    switch (msg) {
        case SBM_SETPOS: {
            // This message and the range messages return the position from before the call, while
            // SBM_SETSCROLLINFO returns the one after clamping.
            const int old = s->pos;
            SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, static_cast<int>(wp), 0};
            SetInfo(h, *s, si);
            return old;
        }
        case SBM_GETPOS: return s->pos;
        case SBM_SETRANGE:
        case SBM_SETRANGEREDRAW: {
            const int old = s->pos;
            SCROLLINFO si{sizeof si, SIF_RANGE, static_cast<int>(wp), static_cast<int>(lp), 0, 0, 0};
            SetInfo(h, *s, si);
            return old;
        }
        case SBM_GETRANGE:
            if (auto* p = reinterpret_cast<int*>(wp)) *p = s->lo;
            if (auto* p = reinterpret_cast<int*>(lp)) *p = s->hi;
            return 0;
        case SBM_SETSCROLLINFO: {
            const auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
            if (!si) return s->pos;
            return SetInfo(h, *s, *si);
        }
        case SBM_GETSCROLLINFO: {
            auto* si = reinterpret_cast<SCROLLINFO*>(lp);
            if (!si) return FALSE;
            if (si->fMask & SIF_RANGE) si->nMin = s->lo, si->nMax = s->hi;
            if (si->fMask & SIF_PAGE) si->nPage = s->page;
            if (si->fMask & SIF_POS) si->nPos = s->pos;
            if (si->fMask & SIF_TRACKPOS) si->nTrackPos = s->dragging ? s->track : s->pos;
            return TRUE;
        }
        case WM_LBUTTONDOWN:
        // The class has CS_DBLCLKS, so the second press of a quick pair arrives as a double-click.
        // Treating it as a press keeps fast clicks on an arrow from losing steps.
        case WM_LBUTTONDBLCLK: {
            const POINT p = PointOf(lp);
            const int at = Vertical(h) ? p.y : p.x;
            int start, size;
            Thumb(h, *s, s->pos, start, size);
            // Capture brings the moves and the release here even when the pointer has left the
            // bar.
            SetCapture(h);
            s->pressed = true;
            if (at < kArrow) Scroll(h, SB_LINEUP, 0);
            else if (at >= Length(h) - kArrow) Scroll(h, SB_LINEDOWN, 0);
            else if (at < start) Scroll(h, SB_PAGEUP, 0);
            else if (at >= start + size) Scroll(h, SB_PAGEDOWN, 0);
            else {
                s->dragging = true;
                // Starting from pos means a release without movement reports the unchanged
                // position.
                s->track = s->pos;
                s->grab = at - start;
            }
            return 0;
        }
        case WM_MOUSEMOVE: {
            if (!s->dragging) return 0;
            const POINT p = PointOf(lp);
            const int at = Vertical(h) ? p.y : p.x;
            int start, size;
            // Called for the size, which does not depend on the position; start goes unused.
            Thumb(h, *s, s->lo, start, size);
            // Here the shaft is the thumb's free travel, at least 1 because it is the divisor
            // below.
            const int shaft = std::max(1, Length(h) - 2 * kArrow - size);
            const int span = MaxPos(*s) - s->lo;
            // With range 0..100, no page and 83 pixels of travel, a pointer at 63 grabbed 5 into
            // the thumb gives 63 - 5 - 17 = 41, then 41 * 100 / 83 = 49. The clamp pins the value
            // to an end when the pointer goes past it.
            const int v = s->lo + static_cast<int>(static_cast<long long>(std::clamp(at - s->grab - kArrow, 0, shaft)) * span / shaft);
            if (v != s->track) {
                s->track = v;
                Scroll(h, SB_THUMBTRACK, v);
            }
            return 0;
        }
        case WM_LBUTTONUP: {
            if (!s->pressed) return 0;
            s->pressed = false;
            // Saved before ReleaseCapture, whose WM_CAPTURECHANGED clears both flags.
            const bool dragged = s->dragging;
            s->dragging = false;
            ReleaseCapture();
            if (dragged) Scroll(h, SB_THUMBPOSITION, s->track);
            Scroll(h, SB_ENDSCROLL, 0);
            return 0;
        }
        // Losing the capture cancels the gesture; a later button-up finds pressed false and sends
        // nothing.
        case WM_CAPTURECHANGED: s->pressed = s->dragging = false; return 0;
        // Arrow keys count along the bar's own axis, while the paging, Home and End keys work for
        // both directions.
        case WM_KEYDOWN: {
            const bool v = Vertical(h);
            if ((v && wp == VK_UP) || (!v && wp == VK_LEFT)) Scroll(h, SB_LINEUP, 0);
            else if ((v && wp == VK_DOWN) || (!v && wp == VK_RIGHT)) Scroll(h, SB_LINEDOWN, 0);
            else if (wp == VK_PRIOR) Scroll(h, SB_PAGEUP, 0);
            else if (wp == VK_NEXT) Scroll(h, SB_PAGEDOWN, 0);
            else if (wp == VK_HOME) Scroll(h, SB_TOP, 0);
            else if (wp == VK_END) Scroll(h, SB_BOTTOM, 0);
            else return 0;
            return 0;
        }
        case WM_KEYUP: return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_PAINT: return PaintWith(h, *s, &Draw);
        default: return Unhandled(h, msg, wp, lp);
    }
}

std::string Describe(HWND h) {
    BarState* s = StateOf<BarState>(h);
    if (!s) return {};
    return "pos=" + std::to_string(s->pos) + " range=" + std::to_string(s->lo) + ".." + std::to_string(s->hi) +
           " page=" + std::to_string(s->page);
}

}  // namespace

bool IsBar(HWND h) { return StateOf<BarState>(h) != nullptr; }

ClassEntry ScrollBarClass() { return {WC_SCROLLBARW, &BarProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_PARENTDC, &Describe}; }

}  // namespace ui::controls

// The redraw argument is ignored here and in the other setters, because SetInfo invalidates the
// bar on every call.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO si, BOOL) {
    if (bar != SB_CTL || !si || !ui::controls::IsBar(hwnd)) return 0;
    return static_cast<int>(SendMessageW(hwnd, SBM_SETSCROLLINFO, 0, reinterpret_cast<LPARAM>(si)));
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO si) {
    if (bar != SB_CTL || !si || !ui::controls::IsBar(hwnd)) return FALSE;
    return static_cast<BOOL>(SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(si)));
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL) {
    if (bar != SB_CTL || !ui::controls::IsBar(hwnd)) return 0;
    return static_cast<int>(SendMessageW(hwnd, SBM_SETPOS, static_cast<WPARAM>(pos), 0));
}

int GetScrollPos(HWND hwnd, int bar) {
    if (bar != SB_CTL || !ui::controls::IsBar(hwnd)) return 0;
    return static_cast<int>(SendMessageW(hwnd, SBM_GETPOS, 0, 0));
}

BOOL SetScrollRange(HWND hwnd, int bar, int lo, int hi, BOOL) {
    if (bar != SB_CTL || !ui::controls::IsBar(hwnd)) return FALSE;
    SendMessageW(hwnd, SBM_SETRANGE, static_cast<WPARAM>(lo), static_cast<LPARAM>(hi));
    // The message returns the old position, which may be 0, so success is reported separately.
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* lo, int* hi) {
    // Both pointers are required here, although SBM_GETRANGE itself accepts either one as null.
    if (bar != SB_CTL || !lo || !hi || !ui::controls::IsBar(hwnd)) return FALSE;
    SendMessageW(hwnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(lo), reinterpret_cast<LPARAM>(hi));
    return TRUE;
}
