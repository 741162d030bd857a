/*
 * Lists the visible windows of a tree while holding the global lock, then paints them one by one
 * into a new bitmap outside that lock scope. While it paints, a temporary DC source hands the
 * tree's windows DCs on the bitmap; the previous source is put back before the bitmap is returned.
 */
#include "platform/ui/render.h"

#include <mutex>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/ui/detail/state.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

using namespace ui::detail;

namespace ui {

HBITMAP Render(HWND hwnd) {
    std::vector<HWND> order;  // the window, then each child after its parent, bottom to top
    RECT size{};
    {
        std::lock_guard<std::recursive_mutex> lock(G().mutex);
        Window* w = Find(hwnd);
        if (!w) return nullptr;
        // A child's handle therefore renders the whole top-level window that holds it.
        w = TopLevelOf(w);
        size = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
        std::vector<Window*> stack{w};
        while (!stack.empty()) {
            Window* x = stack.back();
            stack.pop_back();
            // Skipped before its children are pushed, so a hidden window keeps its whole subtree
            // out.
            if (!(x->style & WS_VISIBLE)) continue;
            order.push_back(ToHwnd(x->handle));
            for (Window* c : x->children) stack.push_back(c);  // the top child last: drawn last
        }
    }
    if (size.right <= 0 || size.bottom <= 0) return nullptr;
    HBITMAP bitmap = CreateBitmap(size.right, size.bottom, 1, 32, nullptr);
    if (!bitmap) return nullptr;
    if (HDC dc = gdi::CreateSurfaceDC(bitmap, POINT{0, 0}, size)) {
        FillRect(dc, &size, GetSysColorBrush(COLOR_BTNFACE));
        gdi::ReleaseSurfaceDC(dc);
    }
    const HWND top = order.front();
    WindowDcSource previous = SetWindowDcSource(
        {[bitmap, top](HWND h, POINT origin, const RECT& clip) -> HDC {
             if (GetAncestor(h, GA_ROOT) != top) return nullptr;
             return gdi::CreateSurfaceDC(bitmap, origin, clip);
         },
         [](HWND, HDC dc) { gdi::ReleaseSurfaceDC(dc); }});
    for (HWND h : order) {
        // Painting runs window procedures, which may destroy windows still in the list; it holds
        // handles, so a dead one can be tested for.
        if (!IsWindow(h)) continue;
        InvalidateRect(h, nullptr, TRUE);
        SendMessageW(h, WM_PAINT, 0, 0);
    }
    SetWindowDcSource(std::move(previous));
    return bitmap;
}

}  // namespace ui
