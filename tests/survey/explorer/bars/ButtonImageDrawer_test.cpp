#include "survey/explorer/bars/ButtonImageDrawer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/win32/rect.h"
#include "platform/win32/syscolors.h"

namespace {

using survey::ButtonImageDrawer;

constexpr COLORREF kMagenta = RGB(255, 0, 255), kRed = RGB(200, 0, 0), kGreen = RGB(0, 160, 0),
                   kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

// A 32-bit bitmap of w x h filled by colour(x, y).
HBITMAP Image(int w, int h, const std::function<COLORREF(int, int)>& colour) {
    HDC screen = CreateCompatibleDC(nullptr);
    HBITMAP b = CreateBitmap(w, h, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(screen, b);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) SetPixel(screen, x, y, colour(x, y));
    SelectObject(screen, old);
    DeleteDC(screen);
    return b;
}

bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }

// A 20 x 20 target filled with one colour.
class Target {
public:
    explicit Target(COLORREF fill) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(20, 20, 1, 32, nullptr);
        old = SelectObject(dc, bitmap);
        HBRUSH b = CreateSolidBrush(fill);
        RECT r{0, 0, 20, 20};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    ~Target() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

class ButtonImages : public ::testing::Test {
protected:
    void TearDown() override { drawer.ReleaseScratch(); }
    ButtonImageDrawer drawer;
};

// 8 x 8 magenta with a red 4 x 4 middle, drawn at 16 x 16 (cx -1, cy 0)
// centred in 20 x 20: the magenta left out, the background kept.
TEST_F(ButtonImages, TransparentColourFromTheTopLeftPixel) {
    HBITMAP img = Image(8, 8, [](int x, int y) { return In(x, 2, 5) && In(y, 2, 5) ? kRed : kMagenta; });
    Target t(kGreen);
    const RECT r{0, 0, 20, 20};
    drawer.DrawImage(t.dc, img, r, 0, -1, 0);
    EXPECT_EQ(drawer.TransparentColour() & 0xFFFFFF, kMagenta);
    const struct {
        int x, y;
        COLORREF expected;
    } cases[] = {{2, 2, kGreen}, {17, 17, kGreen}, {6, 6, kRed}, {13, 13, kRed}, {5, 5, kGreen},
                 {14, 14, kGreen}, {0, 0, kGreen}, {19, 19, kGreen}};
    for (const auto& c : cases) EXPECT_EQ(t.At(c.x, c.y), c.expected) << c.x << "," << c.y;
    // The target's state is as before: the drawer's colours were undone.
    EXPECT_EQ(GetBkColor(t.dc), kWhite);
    DeleteObject(img);
}

// Scaled from whatever size the bitmap has: 32 x 32 into the state bar's 12 x 12.
TEST_F(ButtonImages, ScaledToTheDrawingSize) {
    HBITMAP img = Image(32, 32, [](int x, int) { return x < 16 ? kMagenta : kRed; });
    Target t(kGreen);
    drawer.DrawImage(t.dc, img, RECT{0, 0, 20, 20}, 0, 12, 12);  // at (4, 4)
    EXPECT_EQ(t.At(5, 8), kGreen);
    EXPECT_EQ(t.At(12, 8), kRed);
    EXPECT_EQ(t.At(15, 15), kRed);
    EXPECT_EQ(t.At(16, 15), kGreen);
    DeleteObject(img);
}

// White top-left: the mask is the white pixels; they are painted in the
// highlight colour, and in the shadow colour one pixel up and left.
TEST_F(ButtonImages, DisabledMaskFromAWhiteTopLeftPixel) {
    HBITMAP img = Image(16, 16, [](int x, int y) { return In(x, 5, 10) && In(y, 5, 10) ? kBlack : kWhite; });
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    Target t(face);
    drawer.DrawImageDisabled(t.dc, img, RECT{0, 0, 16, 16}, 0, 16, 16);
    EXPECT_TRUE(drawer.MaskBit(0, 0));
    EXPECT_FALSE(drawer.MaskBit(7, 7));
    const COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
    const struct {
        int x, y;
        COLORREF expected;
    } cases[] = {
        {15, 15, hi},  // white, no shadow pass reaches it
        {4, 4, hi},    // white; the shadow pass's mask at (5, 5) is black: OR keeps the highlight
        {0, 0, sh},    // the shadow pass over white
        {7, 7, face},  // black in the image: untouched
        {10, 10, sh},  // black, but white at (11, 11): the shadow
    };
    for (const auto& c : cases) EXPECT_EQ(t.At(c.x, c.y), c.expected) << c.x << "," << c.y;
    DeleteObject(img);
}

// A coloured top-left in emboss mode: the mask is what is neither white
// nor the transparent colour.
TEST_F(ButtonImages, DisabledMaskFromAColouredTopLeftPixel) {
    HBITMAP img = Image(16, 16, [](int x, int) { return x < 4 ? kMagenta : x < 8 ? kWhite : kRed; });
    Target t(kGreen);
    drawer.DrawImageDisabled(t.dc, img, RECT{0, 0, 16, 16}, 0, 0, 0);
    EXPECT_FALSE(drawer.MaskBit(1, 3));
    EXPECT_FALSE(drawer.MaskBit(5, 3));
    EXPECT_TRUE(drawer.MaskBit(12, 3));
    EXPECT_EQ(t.At(2, 3), kGreen);
    EXPECT_EQ(t.At(15, 15), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(t.At(12, 3), GetSysColor(COLOR_BTNSHADOW));
    DeleteObject(img);
}

TEST_F(ButtonImages, FramesByFlags) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE), hi = GetSysColor(COLOR_BTNHIGHLIGHT),
                   sh = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_3DLIGHT);
    const struct {
        UINT flags;
        COLORREF topLeft, bottomRight, inside, insideNext;
    } cases[] = {
        {0, kGreen, kGreen, kGreen, kGreen},
        {2, hi, sh, kGreen, kGreen},
        {5, sh, hi, light, light},
        {9, sh, hi, face, hi},  // the checkerboard of face and highlight inside
    };
    for (const auto& c : cases) {
        Target t(kGreen);
        drawer.DrawFrame(t.dc, RECT{0, 0, 20, 20}, c.flags);
        EXPECT_EQ(t.At(0, 0), c.topLeft) << c.flags;
        EXPECT_EQ(t.At(19, 19), c.bottomRight) << c.flags;
        const COLORREF a = t.At(4, 4), b = t.At(5, 4);
        if (c.flags == 9) {
            EXPECT_NE(a, b);
            EXPECT_TRUE((a == face && b == hi) || (a == hi && b == face)) << a << " " << b;
            EXPECT_EQ(t.At(4, 4), t.At(5, 5));
        } else {
            EXPECT_EQ(a, c.inside) << c.flags;
            EXPECT_EQ(b, c.insideNext) << c.flags;
        }
    }
}

// Repaints allocate nothing after the first at the same size.
TEST_F(ButtonImages, NoAllocationPerDrawingAfterTheFirst) {
    HBITMAP img = Image(16, 16, [](int x, int) { return x < 8 ? kMagenta : kRed; });
    Target t(kGreen);
    drawer.DrawImage(t.dc, img, RECT{0, 0, 20, 20}, 0, 0, 0);
    drawer.DrawImageDisabled(t.dc, img, RECT{0, 0, 20, 20}, 0, 0, 0);
    const std::size_t live = gdi::LiveObjects();
    for (int i = 0; i < 10000; ++i) {
        drawer.DrawImage(t.dc, img, RECT{0, 0, 20, 20}, 0, 0, 0);
        drawer.DrawImageDisabled(t.dc, img, RECT{0, 0, 20, 20}, 0, 0, 0);
        drawer.DrawFrame(t.dc, RECT{0, 0, 20, 20}, 9);
    }
    EXPECT_EQ(gdi::LiveObjects(), live);
    EXPECT_EQ(drawer.ScratchMade(), 1);
    drawer.DrawImage(t.dc, img, RECT{0, 0, 20, 20}, 0, 12, 12);  // another size: made again
    EXPECT_EQ(drawer.ScratchMade(), 2);
    drawer.DrawImage(t.dc, img, RECT{0, 0, 20, 20}, 0, 16, 16);
    drawer.ReleaseScratch();
    EXPECT_EQ(gdi::LiveObjects(), live - 7) << gdi::DescribeLiveObjects();  // four contexts, three bitmaps
    DeleteObject(img);
}

}  // namespace
