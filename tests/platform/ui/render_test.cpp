// Rendering a window tree into one bitmap through the windows' own bitmaps.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/ui/paint.h"
#include "platform/ui/render.h"
#include "platform/ui/test/session.h"
#include "platform/ui/window.h"

namespace {

// Fills its client area with the colour in its user data.
LRESULT CALLBACK FillProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT c;
        GetClientRect(h, &c);
        HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(h, GWLP_USERDATA)));
        FillRect(dc, &c, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, wp, lp);
}

struct Pixels {
    explicit Pixels(HBITMAP b) : bitmap(b), dc(CreateCompatibleDC(nullptr)) { old = SelectObject(dc, b); }
    ~Pixels() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    HBITMAP bitmap;
    HDC dc;
    HGDIOBJ old;
};

HWND Make(HWND parent, DWORD style, int x, int y, int w, int h, COLORREF colour) {
    HWND hwnd = CreateWindowExW(0, u"RenderFill", u"", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    return hwnd;
}

// Each child paints after its parent and below the siblings above it,
// offset to its place and clipped to its ancestors' client areas; hidden
// children paint nothing; the windows' bitmaps go with them.
TEST(Render, ChildrenOffsetClippedAndInZOrder) {
    ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
    const std::size_t objects = gdi::LiveObjects();
    {
        ui::test::Session session;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = FillProc;
        wc.lpszClassName = u"RenderFill";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        ASSERT_NE(RegisterClassExW(&wc), 0);
        const DWORD child = WS_CHILD | WS_VISIBLE;
        HWND top = Make(nullptr, WS_POPUP | WS_VISIBLE | WS_BORDER, 100, 100, 60, 40, RGB(0, 0, 255));
        HWND a = Make(top, child, 10, 5, 20, 10, RGB(255, 0, 0));
        Make(top, child, 20, 5, 20, 10, RGB(0, 255, 0));           // below a
        Make(top, child, 50, 30, 20, 20, RGB(255, 255, 0));        // past the client area
        Make(top, WS_CHILD, 0, 0, 5, 5, RGB(255, 255, 255));       // hidden
        Make(a, child, -5, 2, 10, 3, RGB(255, 0, 255));            // past a's left edge
        session.RunUntilIdle();
        {
            Pixels p(ui::Render(top));
            ASSERT_NE(p.bitmap, nullptr);
            BITMAP bm{};
            GetObjectW(p.bitmap, sizeof bm, &bm);
            EXPECT_EQ(bm.bmWidth, 60);
            EXPECT_EQ(bm.bmHeight, 40);
            struct Case {
                int x, y;
                COLORREF colour;
            } cases[] = {
                {0, 0, GetSysColor(COLOR_WINDOWFRAME)}, {2, 2, RGB(0, 0, 255)},      {3, 3, RGB(0, 0, 255)},
                {12, 7, RGB(255, 0, 0)},                {12, 9, RGB(255, 0, 255)},   {9, 9, RGB(0, 0, 255)},
                {25, 8, RGB(255, 0, 0)},                {35, 8, RGB(0, 255, 0)},     {58, 38, RGB(255, 255, 0)},
                {59, 39, GetSysColor(COLOR_WINDOWFRAME)}, {51, 30, RGB(0, 0, 255)},
            };
            for (const Case& c : cases) EXPECT_EQ(p.At(c.x, c.y), c.colour) << c.x << "," << c.y;
        }
        {
            Pixels p(ui::Render(a));  // a child alone: its own pixels
            ASSERT_NE(p.bitmap, nullptr);
            EXPECT_EQ(p.At(1, 3), RGB(255, 0, 255));
            EXPECT_EQ(p.At(10, 1), RGB(255, 0, 0));
            EXPECT_EQ(p.At(19, 9), RGB(255, 0, 0));
        }
        // The same tree renders to the same pixels.
        HBITMAP first = ui::Render(top), second = ui::Render(top);
        EXPECT_EQ(gdi::PixelHash(first), gdi::PixelHash(second));
        DeleteObject(first);
        DeleteObject(second);
        EXPECT_EQ(ui::Render(nullptr), nullptr);
        DestroyWindow(top);
        UnregisterClassW(u"RenderFill", nullptr);
    }
    EXPECT_EQ(gdi::LiveObjects(), objects) << gdi::DescribeLiveObjects();
    ui::test::SetFailureReporter(nullptr);
}

}  // namespace
