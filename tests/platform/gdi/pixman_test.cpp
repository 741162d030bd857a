// Fills and copies against pixman over seeded rectangles, clipped, empty
// and inverted ones among them: FillRect, PatBlt PATCOPY, BitBlt SRCCOPY and
// StretchBlt (nearest) equal pixman_fill / pixman_image_composite (SRC).
#include <pixman.h>

#include <cstring>
#include <random>

#include "platform/gdi/gdi.h"
#include "tests/platform/gdi/GdiTest.h"

namespace {

// Wider than tall, so a mix-up of columns and rows shows as a wrong pixel.
constexpr int kW = 64, kH = 48;

// One picture held twice: GDI draws into the bitmap behind bits, pixman into ref through image.
// Tests do each step on both sides and then compare them pixel by pixel.
struct Pair {
    HBITMAP bitmap = nullptr;
    void* bits = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    std::vector<std::uint32_t> ref;  // pixman's copy
    // Draws straight into ref's storage, so ref must not be resized while this image exists.
    pixman_image_t* image = nullptr;
};

class GdiPixman : public gditest::Gdi {
protected:
    void Make(Pair& p, int w, int h) {
        BITMAPINFO bi{};
        // The negative height makes the rows run top-down, as in ref. At 32 bits a row needs no
        // padding, so index y * w + x means the same pixel on both sides.
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        p.bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p.bits, nullptr, 0);
        ASSERT_NE(p.bitmap, nullptr);
        p.dc = CreateCompatibleDC(nullptr);
        p.old = SelectObject(p.dc, p.bitmap);
        p.ref.assign(static_cast<std::size_t>(w) * h, 0);
        p.image = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, p.ref.data(), w * 4);
    }
    // The bitmap has to leave its context before DeleteObject, which refuses a selected one;
    // putting old back does that.
    void Free(Pair& p) {
        pixman_image_unref(p.image);
        SelectObject(p.dc, p.old);
        DeleteDC(p.dc);
        DeleteObject(p.bitmap);
    }
    // Reports the first differing pixel only, so one wrong fill does not flood the log with
    // thousands of failures. The top byte of each pixel carries no colour in this format and is
    // left out of the comparison.
    static void Same(const Pair& p, int w, int h, int round) {
        const auto* ours = static_cast<const std::uint32_t*>(p.bits);
        for (int i = 0; i < w * h; ++i)
            if ((ours[i] & 0xFFFFFF) != (p.ref[i] & 0xFFFFFF)) {
                ADD_FAILURE() << "round " << round << ": pixel " << i % w << "," << i / w << " is " << std::hex
                              << ours[i] << ", pixman " << p.ref[i];
                return;
            }
    }
    static void Seed(Pair& p, std::mt19937& rng) {
        auto* ours = static_cast<std::uint32_t*>(p.bits);
        // One random value goes to both sides, so the pictures start equal and any later
        // difference comes from drawing.
        for (std::size_t i = 0; i < p.ref.size(); ++i) ours[i] = p.ref[i] = rng() & 0xFFFFFF;
    }
    // A source and a destination of random pixels, each on both sides.
    void MakeTwo(Pair& src, Pair& dst, std::mt19937& rng) {
        Make(src, kW, kH);
        Make(dst, kW, kH);
        Seed(src, rng);
        Seed(dst, rng);
    }
};

// A rectangle reaching past the bitmap, empty or inverted at times.
RECT RandomRect(std::mt19937& rng) {
    std::uniform_int_distribution<int> x(-16, kW + 16), y(-16, kH + 16);
    // Braces fix the order of the four draws, so a seed gives the same left, top, right and bottom
    // each time.
    RECT r{x(rng), y(rng), x(rng), y(rng)};
    // One draw in four keeps its corners as they came, which leaves room for inverted rectangles;
    // equal corners give empty ones either way.
    if (rng() % 4 != 0) {  // mostly well-formed
        if (r.right < r.left) std::swap(r.left, r.right);
        if (r.bottom < r.top) std::swap(r.top, r.bottom);
    }
    return r;
}

// pixman's own region code clips the reference.
pixman_box32_t Clip(const RECT& r, int w, int h) {
    // A negative width or height becomes 0, so an inverted rectangle gives an empty box. Callers
    // must test x2 > x1 and y2 > y1 before they draw with the result.
    pixman_region32_t a, b;
    pixman_region32_init_rect(&a, r.left, r.top, std::max(0, static_cast<int>(r.right - r.left)),
                              std::max(0, static_cast<int>(r.bottom - r.top)));
    pixman_region32_init_rect(&b, 0, 0, w, h);
    pixman_region32_intersect(&a, &a, &b);
    // Copied out before the regions are released, as the pointer leads into region a.
    pixman_box32_t box = *pixman_region32_extents(&a);
    pixman_region32_fini(&a);
    pixman_region32_fini(&b);
    return box;
}

TEST_F(GdiPixman, FillRectAndPatCopy) {
    Pair p;
    Make(p, kW, kH);
    std::mt19937 rng(1000);
    Seed(p, rng);
    for (int round = 0; round < 1000; ++round) {
        const RECT r = RandomRect(rng);
        const COLORREF c = rng() & 0xFFFFFF;
        HBRUSH brush = CreateSolidBrush(c);
        // COLORREF keeps red in its low byte while the pixel keeps blue there, so the outer bytes
        // swap: 0x112233 becomes 0x332211.
        const std::uint32_t px = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
        if (round % 2 == 0) {
            FillRect(p.dc, &r, brush);  // an inverted rectangle fills nothing
        } else {
            HGDIOBJ old = SelectObject(p.dc, brush);
            PatBlt(p.dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);  // normalised
            SelectObject(p.dc, old);
        }
        // The two calls treat inverted corners differently. For left 10 and right 4, FillRect
        // should draw nothing, while PatBlt with width -6 should cover columns 4 to 9, so only odd
        // rounds swap the corners.
        RECT want = r;
        if (round % 2 == 1) {
            if (want.right < want.left) std::swap(want.left, want.right);
            if (want.bottom < want.top) std::swap(want.top, want.bottom);
        }
        const pixman_box32_t b = Clip(want, kW, kH);
        // pixman_fill counts its stride in 32-bit words, hence kW here and w * 4 bytes in Make.
        if (b.x2 > b.x1 && b.y2 > b.y1)
            pixman_fill(p.ref.data(), kW, 32, b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1, px);
        DeleteObject(brush);
        // Neither picture is reset between rounds, so a wrong pixel is reported in the round that
        // draws it and in later ones until something covers it.
        Same(p, kW, kH, round);
    }
    Free(p);
}

TEST_F(GdiPixman, BitBltSrcCopy) {
    Pair src, dst;
    std::mt19937 rng(2000);
    MakeTwo(src, dst, rng);
    for (int round = 0; round < 1000; ++round) {
        const RECT r = RandomRect(rng);
        // The source origin may lie before the bitmap or at its far edge, so some copies have
        // source pixels for only part of the rectangle, or for none.
        std::uniform_int_distribution<int> sx(-8, kW), sy(-8, kH);
        const int x1 = sx(rng), y1 = sy(rng);
        BitBlt(dst.dc, r.left, r.top, r.right - r.left, r.bottom - r.top, src.dc, x1, y1, SRCCOPY);
        // Clipped to the destination and to the source moved onto it.
        pixman_box32_t b = Clip(r, kW, kH);
        // Source column 0 lands on destination column r.left - x1. With r.left 10 and x1 -8 that
        // is 18, so columns 10 to 17 have no source and must keep their old pixels.
        RECT srcOnDst{r.left - x1, r.top - y1, r.left - x1 + kW, r.top - y1 + kH};
        // The intersection of the two can come out inverted when they do not meet; Clip turns that
        // into an empty box. An inverted r already gives an empty b, so a negative width or height
        // is expected to copy nothing here.
        pixman_box32_t c = Clip(RECT{std::max<LONG>(b.x1, srcOnDst.left), std::max<LONG>(b.y1, srcOnDst.top),
                                     std::min<LONG>(b.x2, srcOnDst.right), std::min<LONG>(b.y2, srcOnDst.bottom)},
                                kW, kH);
        if (c.x2 > c.x1 && c.y2 > c.y1)
            pixman_image_composite32(PIXMAN_OP_SRC, src.image, nullptr, dst.image, c.x1 - r.left + x1,
                                     c.y1 - r.top + y1, 0, 0, c.x1, c.y1, c.x2 - c.x1, c.y2 - c.y1);
        Same(dst, kW, kH, round);
    }
    Free(src);
    Free(dst);
}

TEST_F(GdiPixman, StretchBltNearest) {
    Pair src, dst;
    std::mt19937 rng(3000);
    MakeTwo(src, dst, rng);
    // This mode drops or repeats whole pixels instead of combining them, which is what pixman's
    // nearest filter can be compared with.
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    // Scales exact in pixman's 16.16 transform.
    static constexpr int kScale[][2] = {{1, 2}, {2, 1}, {1, 4}, {4, 1}, {3, 1}, {1, 3}};
    for (int round = 0; round < 1000; ++round) {
        // The first number is the destination's share, the second the source's: {1, 4} shrinks to
        // a quarter, {3, 1} triples.
        const auto& sc = kScale[rng() % std::size(kScale)];
        std::uniform_int_distribution<int> sz(1, 12), pos(-8, kW - 4);
        // The source size is a multiple of sc[1], so the destination size comes out whole: {1, 4}
        // with a draw of 3 gives 12 source pixels and 3 destination pixels.
        const int sw = sz(rng) * sc[1], sh = sz(rng) * sc[1];
        const int dw = sw / sc[1] * sc[0], dh = sh / sc[1] * sc[0];
        // A shrinking source starts on a whole destination pixel.
        const int step = sc[1] > sc[0] ? sc[1] / sc[0] : 1;
        // Rounding down to a multiple of step keeps the origin's place in destination units whole:
        // origin 8, 12 pixels shrunk to 3, gives 8 * 3 / 12 = 2.
        const int sxp = std::uniform_int_distribution<int>(0, kW - sw > 0 ? kW - sw : 0)(rng) / step * step;
        const int syp = std::uniform_int_distribution<int>(0, kH - sh > 0 ? kH - sh : 0)(rng) / step * step;
        if (sxp + sw > kW || syp + sh > kH) continue;
        const int dx = pos(rng), dy = pos(rng);
        StretchBlt(dst.dc, dx, dy, dw, dh, src.dc, sxp, syp, sw, sh, SRCCOPY);
        pixman_transform_t t;
        // The transform leads from destination to source, so its factor is source over
        // destination: 12 / 3 makes each step cross 4 source pixels. The composite's source origin
        // is therefore counted in destination pixels too.
        pixman_transform_init_scale(&t, pixman_int_to_fixed(sw) / dw, pixman_int_to_fixed(sh) / dh);
        pixman_image_set_transform(src.image, &t);
        pixman_image_set_filter(src.image, PIXMAN_FILTER_NEAREST, nullptr, 0);
        const pixman_box32_t b = Clip(RECT{dx, dy, dx + dw, dy + dh}, kW, kH);
        // The source rectangle's origin in destination units.
        if (b.x2 > b.x1 && b.y2 > b.y1)
            pixman_image_composite32(PIXMAN_OP_SRC, src.image, nullptr, dst.image, sxp * dw / sw + (b.x1 - dx),
                                     syp * dh / sh + (b.y1 - dy), 0, 0, b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1);
        pixman_image_set_transform(src.image, nullptr);
        Same(dst, kW, kH, round);
    }
    Free(src);
    Free(dst);
}

}  // namespace
