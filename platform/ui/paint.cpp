/*
 * Tracks what each window still has to paint and hands out device contexts that draw on a bitmap
 * kept per top-level window. Invalidation collects rectangles in a window's update list and raises
 * its thread's paintPending count; BeginPaint takes that list, clears it and returns a DC clipped
 * to its bounds, which EndPaint gives back. DCs come from a replaceable WindowDcSource, at first
 * the bitmap one. Render forces a window and its visible children through the same path and copies
 * the result out. Window state changes under the global lock, and messages are sent after the
 * block holding it ends.
 */
#include "platform/ui/paint.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/gdi/gdi.h"
#include "platform/ui/detail/state.h"
#include "platform/ui/metrics.h"
#include "platform/ui/pump.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"
#include "platform/win32/error.h"

using namespace ui::detail;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

std::mutex g_sourceMutex;
// Allocated once and never freed, so painting during the destruction of other statics still finds
// it. Callers hold g_sourceMutex.
ui::WindowDcSource& Source() {
    static auto* s = new ui::WindowDcSource(ui::WindowBitmapSource());
    return *s;
}

// The top-level window's bitmap at the window's size (at least 1 x 1),
// made or remade as the size asks; null when it cannot be.
HBITMAP SurfaceOf(Window* top) {
    // The caller holds the global lock. A remade bitmap does not carry over the earlier pixels.
    const int w = std::max<LONG>(top->rect.right - top->rect.left, 1);
    const int h = std::max<LONG>(top->rect.bottom - top->rect.top, 1);
    if (top->surface) {
        BITMAP bm{};
        GetObjectW(top->surface, sizeof bm, &bm);
        if (bm.bmWidth == w && bm.bmHeight == h) return top->surface;
        if (!DeleteObject(top->surface)) return top->surface;  // a DC still draws on it
        top->surface = nullptr;
    }
    top->surface = CreateBitmap(w, h, 1, 32, nullptr);
    return top->surface;
}

// The screen's DCs draw nowhere: they measure, each on a pixel of its own
// that goes with it (so no object outlives its DC).
std::mutex g_screenMutex;
std::map<HDC, HBITMAP>& ScreenSurfaces() {
    static auto* m = new std::map<HDC, HBITMAP>;
    return *m;
}

HDC ScreenDc(POINT origin, const RECT& clip) {
    HBITMAP b = CreateBitmap(1, 1, 1, 32, nullptr);
    HDC dc = b ? gdi::CreateSurfaceDC(b, origin, clip) : nullptr;
    if (!dc) {
        if (b) DeleteObject(b);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_screenMutex);
    ScreenSurfaces()[dc] = b;
    return dc;
}

void ReleaseWindowDc(HDC hdc) {
    // The DC goes before its bitmap, since a bitmap still selected in a DC cannot be deleted. A
    // window's DC has no entry in the map, and its bitmap stays with the top-level window.
    gdi::ReleaseSurfaceDC(hdc);
    HBITMAP b = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_screenMutex);
        auto it = ScreenSurfaces().find(hdc);
        if (it == ScreenSurfaces().end()) return;
        b = it->second;
        ScreenSurfaces().erase(it);
    }
    DeleteObject(b);
}

RECT ClientRectOf(const Window* w) {
    const RECT c = ClientInWindow(w);
    return RECT{0, 0, c.right - c.left, c.bottom - c.top};
}

// UnionRect ignores empty rectangles, so the zero start adds nothing. The result may take in
// places no rectangle covers: {0,0,10,10} and {20,20,30,30} give {0,0,30,30}.
RECT Bounds(const std::vector<RECT>& v) {
    RECT b{0, 0, 0, 0};
    for (const RECT& r : v) UnionRect(&b, &b, &r);
    return b;
}

// The client area's (or the window's) top-left in its top-level window's
// bitmap, and the clip there.
bool DcPlace(Window* w, bool whole, const RECT* clientClip, POINT& origin, RECT& clip) {
    Window* top = TopLevelOf(w);
    const POINT topOrigin = ScreenOrigin(top);
    const POINT o = whole ? ScreenOrigin(w) : ClientOrigin(w);
    // With the top-level window at (100, 100) and the client area at (130, 150) on the screen,
    // origin is (30, 50), and a 200 by 80 client area gives the clip {30, 50, 230, 130} before its
    // ancestors cut it.
    origin = POINT{o.x - topOrigin.x, o.y - topOrigin.y};
    RECT r = whole ? RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top} : ClientRectOf(w);
    if (clientClip) IntersectRect(&r, &r, clientClip);
    OffsetRect(&r, origin.x, origin.y);
    // Nothing outside the ancestors' client areas.
    for (const Window* a = w->parent; a; a = a->parent) {
        const POINT ao = ClientOrigin(a);
        const RECT ac = ClientRectOf(a);
        RECT inBitmap{ao.x - topOrigin.x, ao.y - topOrigin.y, ao.x - topOrigin.x + ac.right,
                      ao.y - topOrigin.y + ac.bottom};
        IntersectRect(&r, &r, &inBitmap);
    }
    clip = r;
    return true;
}

// WM_PAINT to a window that still has something to paint, on its thread,
// before this returns.
void PaintIfDue(HWND h) {
    // Asked anew for each handle, because painting an earlier window may have destroyed or
    // validated this one.
    bool due;
    {
        Lock lock(G().mutex);
        Window* x = Peek(h);
        due = x && (!x->update.empty() || x->internalPaint);
    }
    if (due) SendMessageW(h, WM_PAINT, 0, 0);
}

HDC Acquire(HWND hwnd, POINT origin, const RECT& clip) {
    std::function<HDC(HWND, POINT, const RECT&)> acquire;
    {
        // The function is copied out and called without the mutex, which is not recursive, so a
        // source may call SetWindowDcSource or ask for another DC.
        std::lock_guard<std::mutex> lock(g_sourceMutex);
        acquire = Source().acquire;
    }
    return acquire ? acquire(hwnd, origin, clip) : nullptr;
}

void ReleaseHdc(HWND hwnd, HDC hdc) {
    std::function<void(HWND, HDC)> release;
    {
        std::lock_guard<std::mutex> lock(g_sourceMutex);
        release = Source().release;
    }
    if (release && hdc) release(hwnd, hdc);
}

}  // namespace

namespace ui::detail {

void AddUpdate(Window* w, const RECT* rc, bool erase, bool children) {
    RECT r = ClientRectOf(w);
    if (rc) IntersectRect(&r, &r, rc);
    if (!IsRectEmpty(&r)) {
        // paintPending counts windows with something due, not rectangles, so it goes up only when
        // this window had neither a rectangle nor an internal paint waiting. ClearUpdate,
        // ValidateRect and RedrawWindow keep the same rule.
        const bool was = !w->update.empty() || w->internalPaint;
        // Kept as a union of rectangles; one that holds another replaces it.
        bool covered = false;
        // An intersection equal to the new rectangle means an old one holds it: {10,10,20,20}
        // inside {0,0,50,50} adds nothing, while {0,0,100,100} removes that old one and takes its
        // place.
        for (const RECT& u : w->update) {
            RECT i;
            IntersectRect(&i, &u, &r);
            if (EqualRect(&i, &r)) covered = true;
        }
        if (!covered) {
            w->update.erase(std::remove_if(w->update.begin(), w->update.end(),
                                           [&](const RECT& u) {
                                               RECT i;
                                               IntersectRect(&i, &u, &r);
                                               return EqualRect(&i, &u) != 0;
                                           }),
                            w->update.end());
            w->update.push_back(r);
        }
        if (erase) w->erase = true;
        if (!was) {
            // Raised before Notify, so that the thread finds the count when it wakes.
            w->thread->paintPending.fetch_add(1, std::memory_order_release);
            Notify(*w->thread);
        }
    }
    if (children) {
        for (Window* c : w->children) {
            if (!rc) {
                AddUpdate(c, nullptr, erase, true);
                continue;
            }
            RECT cr = *rc;
            const RECT ci = ClientInWindow(c);
            // From the parent's client coordinates to the child's: with the child at 20 and a 2
            // pixel border, x = 50 becomes 50 - 22 = 28.
            OffsetRect(&cr, -(c->rect.left + ci.left), -(c->rect.top + ci.top));
            AddUpdate(c, &cr, erase, true);
        }
    }
}

void ClearUpdate(Window* w) {
    // Taken before the fields are cleared, so a window with nothing due does not lower the count.
    const bool was = !w->update.empty() || w->internalPaint;
    w->update.clear();
    w->erase = false;
    w->internalPaint = false;
    if (was) w->thread->paintPending.fetch_sub(1, std::memory_order_release);
}

}  // namespace ui::detail

BOOL InvalidateRect(HWND hWnd, const RECT* rc, BOOL erase) {
    Lock lock(G().mutex);
    if (!hWnd) {  // the whole desktop: every top-level window
        for (Window* t : G().topLevel) AddUpdate(t, nullptr, erase != 0, true);
        return TRUE;
    }
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    if (!IsVisibleChain(w)) return TRUE;
    // With WS_CLIPCHILDREN the parent does not draw over its children, so they need no repaint.
    AddUpdate(w, rc, erase != 0, !(w->style & WS_CLIPCHILDREN));
    return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT* rc) {
    Lock lock(G().mutex);
    Window* w = Find(hWnd);
    if (!w) return FALSE;
    if (!rc) {
        ClearUpdate(w);
        return TRUE;
    }
    // Rectangles wholly inside the validated one go; others stay.
    const bool was = !w->update.empty();
    // A rectangle partly outside stays whole: validating {0,0,50,50} keeps all of {40,40,60,60}.
    w->update.erase(std::remove_if(w->update.begin(), w->update.end(),
                                   [&](const RECT& u) {
                                       RECT i;
                                       IntersectRect(&i, &u, rc);
                                       return EqualRect(&i, &u) != 0;
                                   }),
                    w->update.end());
    // An internal paint still waiting holds the window's place in the count.
    if (was && w->update.empty() && !w->internalPaint) {
        w->erase = false;
        w->thread->paintPending.fetch_sub(1, std::memory_order_release);
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT rc, BOOL erase) {
    bool sendErase = false;
    BOOL any;
    {
        Lock lock(G().mutex);
        Window* w = Find(hWnd);
        if (!w) return FALSE;
        const RECT b = Bounds(w->update);
        if (rc) *rc = b;
        any = !IsRectEmpty(&b);
        // The flag goes under the lock, so the background is erased once for this request; the
        // update list itself stays.
        sendErase = any && erase && w->erase;
        if (sendErase) w->erase = false;
    }
    if (sendErase) SendMessageW(hWnd, WM_ERASEBKGND, 0, 0);
    return any;
}

BOOL UpdateWindow(HWND hWnd) {
    std::vector<HWND> order;
    {
        Lock lock(G().mutex);
        Window* w = Find(hWnd);
        if (!w) return FALSE;
        // The window, then its children, each that has an update region.
        std::vector<Window*> stack{w};
        while (!stack.empty()) {
            Window* x = stack.back();
            stack.pop_back();
            if (!(x->style & WS_VISIBLE)) continue;
            if (!x->update.empty() || x->internalPaint) order.push_back(ToHwnd(x->handle));
            // Pushed in reverse, so the first child is popped first and its subtree comes before
            // the second child.
            for (auto it = x->children.rbegin(); it != x->children.rend(); ++it) stack.push_back(*it);
        }
    }
    for (HWND h : order) PaintIfDue(h);
    return TRUE;
}

BOOL RedrawWindow(HWND hWnd, const RECT* rc, HRGN, UINT flags) {
    {
        Lock lock(G().mutex);
        Window* w = Find(hWnd);
        if (!w) return FALSE;
        if (flags & RDW_INVALIDATE) AddUpdate(w, rc, (flags & RDW_ERASE) != 0, (flags & RDW_ALLCHILDREN) != 0);
        if (flags & RDW_VALIDATE) ClearUpdate(w);
        // A window with an update region is already due for WM_PAINT and already counted, so the
        // flag is added only when nothing waits.
        if ((flags & RDW_INTERNALPAINT) && !w->internalPaint && w->update.empty()) {
            w->internalPaint = true;
            w->thread->paintPending.fetch_add(1);
            Notify(*w->thread);
        }
    }
    if (flags & RDW_UPDATENOW) UpdateWindow(hWnd);
    return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT ps) {
    if (!ps) return nullptr;
    std::memset(ps, 0, sizeof *ps);
    bool erase = false;
    POINT origin;
    RECT clip;
    {
        Lock lock(G().mutex);
        Window* w = Find(hWnd);
        if (!w) return nullptr;
        // Bounds and erase flag are read before ClearUpdate wipes them. Clearing now, not in
        // EndPaint, lets an invalidation during painting lead to another WM_PAINT.
        ps->rcPaint = Bounds(w->update);
        erase = w->erase;
        ClearUpdate(w);
        w->painting = true;
        DcPlace(w, false, &ps->rcPaint, origin, clip);
    }
    ps->hdc = Acquire(hWnd, origin, clip);
    // Sent once the DC exists, as the message carries it. A zero answer means the background was
    // not erased, and fErase passes that on to the painter.
    if (erase) ps->fErase = SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? FALSE : TRUE;
    return ps->hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* ps) {
    {
        Lock lock(G().mutex);
        // The window may be gone by now; its DC is released all the same.
        if (Window* w = Peek(hWnd)) w->painting = false;
    }
    if (ps) ReleaseHdc(hWnd, ps->hdc);
    return TRUE;
}

namespace {
HDC WindowDc(HWND hWnd, bool whole) {
    POINT origin{0, 0};
    RECT clip{0, 0, 1280, 1024};
    if (hWnd) {
        Lock lock(G().mutex);
        Window* w = Find(hWnd);
        if (!w) return nullptr;
        DcPlace(w, whole, nullptr, origin, clip);
    }
    return Acquire(hWnd, origin, clip);
}
}  // namespace

HDC GetDC(HWND hWnd) { return WindowDc(hWnd, false); }
HDC GetWindowDC(HWND hWnd) { return WindowDc(hWnd, true); }

int ReleaseDC(HWND hWnd, HDC hdc) {
    if (!hdc) return 0;
    ReleaseHdc(hWnd, hdc);
    return 1;
}

namespace ui::detail {

void PaintNonClient(HWND hwnd) {
    Window* w = Peek(hwnd);
    if (!w) return;
    const RECT c = ClientInWindow(w);
    RECT r{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    if (EqualRect(&c, &r)) return;
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    // r shrinks inwards with each layer drawn, so the order from outer frame to client edge to
    // caption must stay.
    if (w->style & WS_THICKFRAME) {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        // DrawEdge already took 2 pixels off r: with a frame of 4, the remaining 2 come off here.
        InflateRect(&r, -(GetSystemMetrics(SM_CXFRAME) - 2), -(GetSystemMetrics(SM_CXFRAME) - 2));
    } else if ((w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) {
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        InflateRect(&r, -1, -1);
    } else if (w->style & WS_BORDER) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    if (w->exStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (w->exStyle & WS_EX_STATICEDGE) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both are compared; a nonzero test
    // would give a merely bordered window a caption.
    if ((w->style & WS_CAPTION) == WS_CAPTION) {
        const int ch = (w->exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
        // For a caption height of 19 the bar fills 18 rows and the line below it takes the last.
        RECT bar{r.left, r.top, r.right, r.top + ch - 1};
        const bool active = w->thread->active == hwnd;
        FillRect(dc, &bar, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        RECT text = bar;
        text.left += 4;
        DrawTextW(dc, w->text.c_str(), static_cast<int>(w->text.size()), &text,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
        RECT line{bar.left, bar.bottom, bar.right, bar.bottom + 1};
        FillRect(dc, &line, GetSysColorBrush(COLOR_BTNFACE));
    }
    ReleaseDC(hwnd, dc);
}

}  // namespace ui::detail

namespace ui {

WindowDcSource WindowBitmapSource() {
    return WindowDcSource{[](HWND hwnd, POINT origin, const RECT& clip) -> HDC {
                              if (!hwnd) return ScreenDc(origin, clip);
                              HBITMAP b;
                              {
                                  Lock lock(G().mutex);
                                  Window* w = Peek(hwnd);
                                  if (!w) return nullptr;
                                  b = SurfaceOf(TopLevelOf(w));
                              }
                              return b ? gdi::CreateSurfaceDC(b, origin, clip) : nullptr;
                          },
                          [](HWND, HDC hdc) { ReleaseWindowDc(hdc); }};
}

HBITMAP Render(HWND hwnd) {
    std::vector<HWND> order;
    RECT place;
    {
        Lock lock(G().mutex);
        Window* w = Find(hwnd);
        if (!w) return nullptr;
        // The window, then each visible child before the ones above it.
        std::vector<Window*> stack{w};
        while (!stack.empty()) {
            Window* x = stack.back();
            stack.pop_back();
            // The window asked for is rendered even when it is hidden itself.
            if (x != w && !(x->style & WS_VISIBLE)) continue;
            order.push_back(ToHwnd(x->handle));
            // Clearing first drops partial rectangles and any internal paint, so a window is left
            // with at most one rectangle, its whole client area, and is counted once. Children are
            // off in AddUpdate because the stack visits them.
            ClearUpdate(x);
            AddUpdate(x, nullptr, true, false);
            for (Window* c : x->children) stack.push_back(c);
        }
    }
    // What no window paints shows the face colour.
    if (WindowBitmapRect(hwnd, place)) {
        HBITMAP under;
        {
            Lock lock(G().mutex);
            Window* w = Find(hwnd);
            under = w ? SurfaceOf(TopLevelOf(w)) : nullptr;
        }
        if (HDC dc = under ? gdi::CreateSurfaceDC(under, POINT{0, 0}, place) : nullptr) {
            FillRect(dc, &place, GetSysColorBrush(COLOR_BTNFACE));
            gdi::ReleaseSurfaceDC(dc);
        }
    }
    for (HWND h : order) {
        PaintNonClient(h);
        PaintIfDue(h);
    }
    HBITMAP top;
    {
        Lock lock(G().mutex);
        // Handlers may have destroyed, moved or resized the window, so it is looked up and
        // measured afresh.
        Window* w = Find(hwnd);
        if (!w) return nullptr;  // gone while it painted
        top = SurfaceOf(TopLevelOf(w));
    }
    if (!WindowBitmapRect(hwnd, place) || !top) return nullptr;
    const int width = std::max<LONG>(place.right - place.left, 1), height = std::max<LONG>(place.bottom - place.top, 1);
    HBITMAP out = CreateBitmap(width, height, 1, 32, nullptr);
    if (!out) return nullptr;
    HDC src = gdi::CreateSurfaceDC(top, POINT{0, 0}, RECT{0, 0, 0x7FFF, 0x7FFF});
    HDC dst = CreateCompatibleDC(nullptr);
    HGDIOBJ old = dst ? SelectObject(dst, out) : nullptr;
    // Copies just this window's part: one at (30, 50) in the top-level bitmap lands at (0, 0).
    const bool ok = src && dst && BitBlt(dst, 0, 0, width, height, src, place.left, place.top, SRCCOPY);
    if (dst) {
        // out must leave the DC before it can be deleted below or handed to the caller, who then
        // owns it.
        SelectObject(dst, old);
        DeleteDC(dst);
    }
    if (src) gdi::ReleaseSurfaceDC(src);
    if (!ok) {
        DeleteObject(out);
        return nullptr;
    }
    return out;
}

WindowDcSource SetWindowDcSource(WindowDcSource source) {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    WindowDcSource old = std::move(Source());
    Source() = std::move(source);
    return old;
}

bool WindowBitmapRect(HWND hwnd, RECT& rect) {
    Lock lock(G().mutex);
    Window* w = Find(hwnd);
    if (!w) return false;
    // Both origins are on the screen, so a top-level window gives {0, 0, width, height}.
    const POINT top = ScreenOrigin(TopLevelOf(w));
    const POINT o = ScreenOrigin(w);
    rect = RECT{o.x - top.x, o.y - top.y, o.x - top.x + w->rect.right - w->rect.left,
                o.y - top.y + w->rect.bottom - w->rect.top};
    return true;
}

}  // namespace ui
