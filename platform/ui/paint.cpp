#include "platform/ui/paint.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/detail/state.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/error.h"

using namespace ui::detail;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

std::mutex g_sourceMutex;
ui::WindowDcSource& Source() {
    static auto* s = new ui::WindowDcSource;
    return *s;
}

RECT ClientRectOf(const Window* w) {
    const RECT c = ClientInWindow(w);
    return RECT{0, 0, c.right - c.left, c.bottom - c.top};
}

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
    origin = POINT{o.x - topOrigin.x, o.y - topOrigin.y};
    RECT r = whole ? RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top} : ClientRectOf(w);
    if (clientClip) IntersectRect(&r, &r, clientClip);
    OffsetRect(&r, origin.x, origin.y);
    clip = r;
    return true;
}

HDC Acquire(HWND hwnd, POINT origin, const RECT& clip) {
    std::function<HDC(HWND, POINT, const RECT&)> acquire;
    {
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
        const bool was = !w->update.empty() || w->internalPaint;
        // Kept as a union of rectangles; one that holds another replaces it.
        bool covered = false;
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
            OffsetRect(&cr, -(c->rect.left + ci.left), -(c->rect.top + ci.top));
            AddUpdate(c, &cr, erase, true);
        }
    }
}

void ClearUpdate(Window* w) {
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
    w->update.erase(std::remove_if(w->update.begin(), w->update.end(),
                                   [&](const RECT& u) {
                                       RECT i;
                                       IntersectRect(&i, &u, rc);
                                       return EqualRect(&i, &u) != 0;
                                   }),
                    w->update.end());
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
            for (auto it = x->children.rbegin(); it != x->children.rend(); ++it) stack.push_back(*it);
        }
    }
    for (HWND h : order) {
        bool due;
        {
            Lock lock(G().mutex);
            Window* x = Peek(h);
            due = x && (!x->update.empty() || x->internalPaint);
        }
        if (due) SendMessageW(h, WM_PAINT, 0, 0);  // on the window's thread, before this returns
    }
    return TRUE;
}

BOOL RedrawWindow(HWND hWnd, const RECT* rc, HRGN, UINT flags) {
    {
        Lock lock(G().mutex);
        Window* w = Find(hWnd);
        if (!w) return FALSE;
        if (flags & RDW_INVALIDATE) AddUpdate(w, rc, (flags & RDW_ERASE) != 0, (flags & RDW_ALLCHILDREN) != 0);
        if (flags & RDW_VALIDATE) ClearUpdate(w);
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
        ps->rcPaint = Bounds(w->update);
        erase = w->erase;
        ClearUpdate(w);
        w->painting = true;
        DcPlace(w, false, &ps->rcPaint, origin, clip);
    }
    ps->hdc = Acquire(hWnd, origin, clip);
    if (erase) ps->fErase = SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? FALSE : TRUE;
    return ps->hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* ps) {
    {
        Lock lock(G().mutex);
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

namespace ui {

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
    const POINT top = ScreenOrigin(TopLevelOf(w));
    const POINT o = ScreenOrigin(w);
    rect = RECT{o.x - top.x, o.y - top.y, o.x - top.x + w->rect.right - w->rect.left,
                o.y - top.y + w->rect.bottom - w->rect.top};
    return true;
}

}  // namespace ui
