// BitBlt, PatBlt and StretchBlt with every ternary raster operation.
//
// A source pixel reaches the destination's form first: 1-bit 0 takes the
// destination's text colour and 1 its background colour; a colour pixel
// becomes 1 where it equals the source DC's background colour and 0
// elsewhere. Areas are clipped to the destination's clip and to the source
// bitmap: pixels whose source lies outside it are left alone.
#include <algorithm>
#include <cstring>

#include "platform/gdi/detail/objects.h"

using namespace gdi::detail;

namespace {

// Bit i of the code is the result for pattern i&4, source i&2 and destination i&1. Shifting by 2
// lines up the entries that differ only in the source, and 0x33 keeps one of each pair. 0xCC gives
// 0x33 ^ 0xCC = 0xFF, masked 0x33, so the source matters; 0xF0 gives 0x3C ^ 0xF0 = 0xCC, masked 0,
// so it does not.
bool UsesSource(std::uint8_t code) { return ((code >> 2) ^ code) & 0x33; }
// The same test for the pattern, whose paired entries lie 4 bits apart: 0xF0 leaves 0x0F, 0xCC
// leaves 0.
bool UsesPattern(std::uint8_t code) { return ((code >> 4) ^ code) & 0x0F; }

// Source values in the destination's form.
struct SourceForm {
    const Surface* src = nullptr;
    int srcBpp = 32, dstBpp = 32;
    std::uint32_t fore = 0, back = 0;  // 1-bit to colour
    // Held as 0x00RRGGBB, not in the destination's form, because At compares it with Rgb().
    std::uint32_t key = 0;             // colour to 1-bit
    std::uint32_t At(int x, int y) const {
        // At equal depths the stored value passes unchanged, so between two 1-bit surfaces neither
        // the colour tables nor the DC colours play a part.
        if (srcBpp == dstBpp) return src->Value(x, y);
        if (srcBpp == 1) return src->Value(x, y) ? back : fore;
        return src->Rgb(x, y) == key ? 0xFFFFFFu : 0u;
    }
};

// srcDc is read only after the null check on s, so it must be valid whenever s is given.
SourceForm FormFor(Dc& dst, const Surface& d, Dc* srcDc, const Surface* s) {
    SourceForm f;
    f.src = s;
    f.dstBpp = d.bpp;
    if (s == nullptr) return f;
    f.srcBpp = s->bpp;
    f.fore = d.ValueOfRgb(RgbOf(dst.state.text));
    f.back = d.ValueOfRgb(RgbOf(dst.state.bk));
    f.key = RgbOf(srcDc->state.bk);
    return f;
}

// The caller holds Lock(). FALSE means a surface the operation needs is missing; an area that is
// empty or clipped away is TRUE with nothing drawn.
BOOL Blit(Dc& dst, int x, int y, int cx, int cy, Dc* srcDc, int sx, int sy, DWORD rop) {
    // The truth table sits in bits 16 to 23: SRCCOPY, 0x00CC0020, gives 0xCC.
    const auto code = static_cast<std::uint8_t>(rop >> 16);
    Surface* d = SurfaceOf(dst);
    if (d == nullptr) return FALSE;
    const bool needSrc = UsesSource(code);
    Surface* s = needSrc && srcDc ? SurfaceOf(*srcDc) : nullptr;
    if (needSrc && s == nullptr) return FALSE;
    if (cx <= 0 || cy <= 0) return TRUE;
    // The far edges are summed in 64 bits, since x + cx could overflow an int.
    RECT r = DeviceRect(x, y, std::int64_t{x} + cx, std::int64_t{y} + cy, dst.origin);
    const RECT bounds = DrawBounds(dst);
    if (!Clip(r, bounds)) return TRUE;
    int offx = 0, offy = 0;  // source pixel = destination pixel + off
    if (s != nullptr) {
        // With both origins 0, x = 10 and sx = 3 give offx = -7, so destination pixel 10 reads
        // source pixel 3.
        offx = Coord(std::int64_t{sx} + srcDc->origin.x - (std::int64_t{x} + dst.origin.x));
        offy = Coord(std::int64_t{sy} + srcDc->origin.y - (std::int64_t{y} + dst.origin.y));
        // The source bitmap seen in destination pixels: with offx = -7 a bitmap 20 wide spans 7 to
        // 27. Cutting r to this lets the loops below read the source without testing each pixel.
        RECT srcBounds{-offx, -offy, s->width - offx, s->height - offy};
        if (srcDc->hasClip) {
            RECT c = srcDc->clip;
            OffsetRect(&c, -offx, -offy);
            IntersectRect(&srcBounds, &srcBounds, &c);
        }
        if (!IntersectRect(&r, &r, &srcBounds)) return TRUE;
    }
    // An unused pattern becomes the default Paint, a solid 0, which cannot alter the result
    // because the code ignores it.
    const Paint pat = UsesPattern(code) ? Realise(dst, FindAs<Brush>(dst.state.brush, Kind::Brush)) : Paint{};
    if (!needSrc) {
        // A brush that paints nothing ends the call only when no source takes part; with a source
        // the loop goes on and takes the pattern as 0.
        if (UsesPattern(code) && pat.none) return TRUE;
        for (int yy = r.top; yy < r.bottom; ++yy) FillSpan(*d, yy, r.left, r.right, pat, code);
        return TRUE;
    }
    // Source and destination as one surface: read from a copy.
    Surface snap;
    const Surface* from = s;
    if (s == d) {
        snap = *s;
        from = &snap;
    }
    // Plain copy between 32-bit surfaces, a row at a time. Row() resolves each surface's own row
    // order, so top-down and bottom-up may mix. memcpy needs ranges that do not overlap, which the
    // copy above ensures when both are one surface.
    if (code == 0xCC && from->bpp == d->bpp && d->bpp == 32) {
        const std::size_t n = static_cast<std::size_t>(r.right - r.left) * 4;
        for (int yy = r.top; yy < r.bottom; ++yy)
            std::memcpy(d->Row(yy) + 4 * r.left, from->Row(yy + offy) + 4 * (r.left + offx), n);
        return TRUE;
    }
    const SourceForm form = FormFor(dst, *d, srcDc, from);
    for (int yy = r.top; yy < r.bottom; ++yy)
        for (int xx = r.left; xx < r.right; ++xx) {
            const std::uint32_t sv = form.At(xx + offx, yy + offy);
            const std::uint32_t pv = pat.none ? 0 : pat.At(xx, yy);
            d->Put(xx, yy, Rop3(code, pv, sv, d->Value(xx, yy)));
        }
    return TRUE;
}

// The source index for destination index i of n, the source having m
// (nearest pixel to the centre, an exact half going to the lower one).
int Nearest(std::int64_t i, std::int64_t n, std::int64_t m) {
    // Takes the centre (2i + 1)m / 2n; the -1 sends an exact boundary to the lower pixel. For n =
    // 2 and m = 4, i = 0 gives 3 / 4 = 0 and i = 1 gives 11 / 4 = 2. For i from 0 to n - 1 the
    // result stays within 0 to m - 1.
    return static_cast<int>((static_cast<__int128>(2 * i + 1) * m - 1) / (2 * static_cast<__int128>(n)));
}

}  // namespace

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    // Lock() is a plain mutex that one thread cannot take twice, so the entry points share Blit
    // and do not call one another.
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dst = FindDc(hdc);
    if (dst == nullptr) return FALSE;
    return Blit(*dst, x, y, cx, cy, FindDc(hdcSrc), x1, y1, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dst = FindDc(hdc);
    if (dst == nullptr || UsesSource(static_cast<std::uint8_t>(rop >> 16))) return FALSE;
    // A negative extent reaches back from the start: x = 10, w = -4 becomes x = 6, w = 4. Blit
    // would draw nothing for it.
    if (w < 0) x += w, w = -w;
    if (h < 0) y += h, h = -h;
    return Blit(*dst, x, y, w, h, nullptr, 0, 0, rop);
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dst = FindDc(hdcDest);
    if (dst == nullptr) return FALSE;
    const auto code = static_cast<std::uint8_t>(rop >> 16);
    Dc* srcDc = FindDc(hdcSrc);
    // Without a source there is nothing to scale, and equal positive sizes need no scaling, so
    // Blit does both.
    if (!UsesSource(code) || (wDest == wSrc && hDest == hSrc && wSrc > 0 && hSrc > 0))
        return Blit(*dst, xDest, yDest, wDest, hDest, srcDc, xSrc, ySrc, rop);
    Surface* d = SurfaceOf(*dst);
    Surface* s = srcDc ? SurfaceOf(*srcDc) : nullptr;
    if (d == nullptr || s == nullptr) return FALSE;
    if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0) return TRUE;
    // Mirrored only when the signs differ; two negative extents cancel out.
    const bool flipX = (wDest < 0) != (wSrc < 0), flipY = (hDest < 0) != (hSrc < 0);
    // Widened before abs, because the absolute value of the lowest int does not fit an int.
    const int dw = Coord(std::abs(std::int64_t{wDest})), dh = Coord(std::abs(std::int64_t{hDest}));
    const int sw = Coord(std::abs(std::int64_t{wSrc})), sh = Coord(std::abs(std::int64_t{hSrc}));
    // The lower edge whichever way the extent runs: xDest = 10 and wDest = -4 start at 6. Scaling
    // counts from here and not from the clipped r.left, so clipping does not shift the image.
    const int dx0 = Coord((wDest < 0 ? std::int64_t{xDest} + wDest : xDest) + std::int64_t{dst->origin.x});
    const int dy0 = Coord((hDest < 0 ? std::int64_t{yDest} + hDest : yDest) + std::int64_t{dst->origin.y});
    const int sx0 = Coord((wSrc < 0 ? std::int64_t{xSrc} + wSrc : xSrc) + std::int64_t{srcDc->origin.x});
    const int sy0 = Coord((hSrc < 0 ? std::int64_t{ySrc} + hSrc : ySrc) + std::int64_t{srcDc->origin.y});
    RECT r{dx0, dy0, Coord(std::int64_t{dx0} + dw), Coord(std::int64_t{dy0} + dh)};
    const RECT bounds = DrawBounds(*dst);
    if (!Clip(r, bounds)) return TRUE;
    // Source and destination as one surface: read from a copy.
    Surface snap;
    const Surface* from = s;
    if (s == d) {
        snap = *s;
        from = &snap;
    }
    const SourceForm form = FormFor(*dst, *d, srcDc, from);
    const Paint pat = UsesPattern(code) ? Realise(*dst, FindAs<Brush>(dst->state.brush, Kind::Brush)) : Paint{};
    const int mode = dst->state.stretchMode;
    // Only these two modes merge the pixels lost in shrinking; any other keeps the nearest one.
    const bool combine = mode == BLACKONWHITE || mode == WHITEONBLACK;
    auto inside = [&](int px, int py) { return px >= 0 && py >= 0 && px < from->width && py < from->height; };
    // Mirroring is applied after scaling: of m = 10 pixels, index 2 becomes 7.
    auto sourceIndex = [](int i, int n, int m, bool flip) {
        const int k = Nearest(i, n, m);
        return flip ? m - 1 - k : k;
    };
    for (int yy = r.top; yy < r.bottom; ++yy) {
        const int j = yy - dy0;
        const int syi = sourceIndex(j, dh, sh, flipY);
        for (int xx = r.left; xx < r.right; ++xx) {
            const int i = xx - dx0;
            const int sxi = sourceIndex(i, dw, sw, flipX);
            // r was clipped to the destination alone, so each source position is tested here.
            if (!inside(sx0 + sxi, sy0 + syi)) continue;
            std::uint32_t sv = form.At(sx0 + sxi, sy0 + syi);
            if (combine && (sw > dw || sh > dh)) {
                // The source pixels this one stands for, ANDed (black on
                // white) or ORed (white on black).
                int ax0 = sxi, ax1 = sxi + 1, ay0 = syi, ay1 = syi + 1;
                if (sw > dw) {
                    // Neighbouring blocks share their edges, so no source pixel is left out or
                    // counted twice: sw = 10 onto dw = 4 gives 0-2, 2-5, 5-7 and 7-10, the end
                    // excluded. Mirrored, the first becomes 8-10.
                    const int a = static_cast<int>(static_cast<std::int64_t>(i) * sw / dw);
                    const int b = static_cast<int>(static_cast<std::int64_t>(i + 1) * sw / dw);
                    ax0 = flipX ? sw - b : a;
                    ax1 = flipX ? sw - a : b;
                }
                if (sh > dh) {
                    const int a = static_cast<int>(static_cast<std::int64_t>(j) * sh / dh);
                    const int b = static_cast<int>(static_cast<std::int64_t>(j + 1) * sh / dh);
                    ay0 = flipY ? sh - b : a;
                    ay1 = flipY ? sh - a : b;
                }
                // The nearest pixel is inside the bitmap but its block may reach past the edge, so
                // the block is cut before At reads it.
                ax0 = std::max(ax0, -sx0), ay0 = std::max(ay0, -sy0);
                ax1 = std::min(ax1, from->width - sx0), ay1 = std::min(ay1, from->height - sy0);
                for (int py = ay0; py < ay1; ++py)
                    for (int px = ax0; px < ax1; ++px) {
                        const std::uint32_t v = form.At(sx0 + px, sy0 + py);
                        // Merging works on values already in the destination's form, before the
                        // raster operation sees them.
                        sv = mode == BLACKONWHITE ? (sv & v) : (sv | v);
                    }
            }
            const std::uint32_t pv = pat.none ? 0 : pat.At(xx, yy);
            d->Put(xx, yy, Rop3(code, pv, sv, d->Value(xx, yy)));
        }
    }
    return TRUE;
}
