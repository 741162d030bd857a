// Pixels, lines, rectangles, polygons, ellipses, edges, frame controls,
// icons and drawing states.
//
// Rules: a rectangle covers [left, right) × [top, bottom); a line leaves out
// its last pixel; a pen of width w covers w × w pixels from (x − w/2,
// y − w/2) at each pixel of the line; a polygon covers the pixels whose
// centres lie inside it (alternate or winding); with the null pen Rectangle
// fills one pixel less to the right and below.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/detail/objects.h"

using namespace gdi::detail;

namespace gdi::detail {

// Fills pixels x0 up to x1 of device row y and does no clipping of its own, so callers must pass a
// range already cut to the surface. The code is a ternary truth table whose source operand is
// fixed at 0 here.
void FillSpan(Surface& s, int y, int x0, int x1, const Paint& paint, std::uint8_t code) {
    if (x0 >= x1) return;
    // 0xF0 is the pattern alone, so the old pixel need not be read and a solid 32-bit run can be
    // stored directly. Other depths, patterned paints and other codes take the loop, which reads
    // the destination first.
    if (code == 0xF0 && paint.solid) {
        if (s.bpp == 32) {
            std::fill(s.Pixels(y) + x0, s.Pixels(y) + x1, paint.value & 0xFFFFFFu);
            return;
        }
    }
    for (int x = x0; x < x1; ++x) {
        const std::uint32_t d = s.Value(x, y);
        s.Put(x, y, Rop3(code, paint.At(x, y), 0, d));
    }
}

// The rectangle is in device pixels and is passed by value, so Clip narrows a local copy. A paint
// marked none draws nothing whatever the code, even one that ignores the pattern.
void FillDeviceRect(Surface& s, const RECT& bounds, RECT r, const Paint& paint, std::uint8_t code) {
    if (paint.none) return;
    if (!Clip(r, bounds)) return;
    if (code == 0xF0 && paint.solid && s.bpp == 32) {
        const std::uint32_t v = paint.value & 0xFFFFFFu;
        for (int y = r.top; y < r.bottom; ++y) std::fill(s.Pixels(y) + r.left, s.Pixels(y) + r.right, v);
        return;
    }
    for (int y = r.top; y < r.bottom; ++y) FillSpan(s, y, r.left, r.right, paint, code);
}

// Takes device coordinates. Because the result depends on the pixel's present value, hitting the
// same pixel twice with an inverting code such as 0x55 restores it; callers that use such codes
// must visit a pixel once.
void PutClipped(Surface& s, const RECT& b, int x, int y, const Paint& paint, std::uint8_t code) {
    if (x < b.left || x >= b.right || y < b.top || y >= b.bottom) return;
    s.Put(x, y, Rop3(code, paint.At(x, y), 0, s.Value(x, y)));
}

// Entry point for logical rectangles: the DC's origin is applied here, then FillDeviceRect clips.
// A DC without a surface is skipped silently.
void FillRectWith(Dc& dc, const RECT& r, const Paint& paint, std::uint8_t code) {
    Surface* s = SurfaceOf(dc);
    if (s == nullptr) return;
    FillDeviceRect(*s, DrawBounds(dc, s), DeviceRect(r.left, r.top, r.right, r.bottom, dc.origin), paint, code);
}

namespace {

// Calls put(x, y) for each pixel of the line from (x0, y0) up to but not
// including (x1, y1) whose major coordinate lies in [lo, hi) of its axis
// (lo_x, hi_x, lo_y, hi_y): Bresenham's pixels, the minor offset of step i
// being floor((2 i d_minor + d_major - t) / (2 d_major)), t = 0 when a tie
// steps (towards positive x or y) and 1 otherwise.
template <class F>
void Bresenham(int x0, int y0, int x1, int y1, const RECT& near, F&& put) {
    // The differences are taken in 64 bits, since two int coordinates can lie further apart than
    // an int can hold.
    const std::int64_t dx = std::abs(std::int64_t{x1} - x0), dy = std::abs(std::int64_t{y1} - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const bool xMajor = dx >= dy;
    const std::int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    // The tie rule makes a line cover the same pixels in both directions, end points aside. From
    // (0,0) to (4,2) the steps give (0,0), (1,1), (2,1), (3,2); from (4,2) back to (0,0) they give
    // (4,2), (3,2), (2,1), (1,1).
    const int s = xMajor ? sx : sy, t = s > 0 ? 0 : 1;
    const std::int64_t start = xMajor ? x0 : y0;
    const std::int64_t lo = xMajor ? near.left : near.top, hi = xMajor ? near.right : near.bottom;
    // The steps whose major coordinate start + s * i lies in [lo, hi).
    std::int64_t from = 0, to = major;
    // Steps outside the range are skipped by arithmetic instead of being walked, so a very long
    // line costs no more than its visible part. Each step's offset is computed from i alone, so
    // starting midway changes no pixel.
    if (s > 0) {
        from = std::max<std::int64_t>(from, lo - start);
        to = std::min<std::int64_t>(to, hi - start);
    } else {
        // Going backwards the bounds swap roles. With start 10 and the range [0, 5), from is 6 and
        // to is at most 11, which are the coordinates 4 down to 0.
        from = std::max<std::int64_t>(from, start - hi + 1);
        to = std::min<std::int64_t>(to, start - lo + 1);
    }
    for (std::int64_t i = from; i < to; ++i) {
        // A line of zero length has major 0, but then the loop has no steps and this division is
        // not reached.
        const std::int64_t k = (2 * i * minor + major - t) / (2 * major);
        const std::int64_t a = start + s * i;
        // The minor coordinate is not limited to the range, so the callback has to check it.
        const std::int64_t b = (xMajor ? y0 : x0) + (xMajor ? sy : sx) * k;
        if (xMajor) put(static_cast<int>(a), static_cast<int>(b));
        else put(static_cast<int>(b), static_cast<int>(a));
    }
}

}  // namespace

// Draws one segment given in logical coordinates. The origin is added in 64 bits before Coord
// brings the sum back to an int. Of the pen styles, PS_NULL alone is tested here.
void LineWith(Dc& dc, int x0, int y0, int x1, int y1, const Pen& pen, std::uint8_t code) {
    Surface* s = SurfaceOf(dc);
    if (s == nullptr || pen.style == PS_NULL) return;
    const RECT b = DrawBounds(dc);
    const Paint paint = SolidPaint(dc, pen.color);
    x0 = Coord(std::int64_t{x0} + dc.origin.x), x1 = Coord(std::int64_t{x1} + dc.origin.x);
    y0 = Coord(std::int64_t{y0} + dc.origin.y), y1 = Coord(std::int64_t{y1} + dc.origin.y);
    // A thin line yields one pixel per major step, so no pixel is combined twice and PutClipped
    // can be called directly.
    if (pen.width <= 1) {
        Bresenham(x0, y0, x1, y1, b, [&](int x, int y) { PutClipped(*s, b, x, y, paint, code); });
        return;
    }
    // A wide pen: each covered pixel of the visible part once.
    const int w = pen.width, h = w / 2;
    const RECT vis = b;
    // Leaving here on an empty view also keeps a negative width or height out of the size of the
    // cover map.
    if (vis.right <= vis.left || vis.bottom <= vis.top) return;
    const int bw = vis.right - vis.left;
    // The squares stamped along the line overlap, so they are first collected as marks. Painting
    // them straight away would apply an XOR or inverting code several times to the shared pixels.
    std::vector<bool> cover(static_cast<std::size_t>(bw) * (vis.bottom - vis.top));
    // The walk is widened by the pen's width because a pixel outside the view can still reach into
    // it: with width 5, a line pixel two columns left of the view covers the view's first column.
    const RECT near{vis.left - w, vis.top - w, vis.right + w, vis.bottom + w};
    Bresenham(x0, y0, x1, y1, near, [&](int x, int y) {
        // The stamp runs from y - h for w rows, cut to the view so that the index into cover stays
        // in range. Width 4 gives h = 2 and covers y - 2 to y + 1.
        for (int yy = std::max(y - h, static_cast<int>(vis.top)); yy < std::min(y - h + w, static_cast<int>(vis.bottom)); ++yy)
            for (int xx = std::max(x - h, static_cast<int>(vis.left)); xx < std::min(x - h + w, static_cast<int>(vis.right)); ++xx)
                cover[static_cast<std::size_t>(yy - vis.top) * bw + (xx - vis.left)] = true;
    });
    for (int y = vis.top; y < vis.bottom; ++y)
        for (int x = vis.left; x < vis.right; ++x)
            if (cover[static_cast<std::size_t>(y - vis.top) * bw + (x - vis.left)]) PutClipped(*s, b, x, y, paint, code);
}

// Paints the set cells of a row-major map with cx cells per row and leaves the pixels under clear
// cells alone. The map must hold at least cx × cy cells; (x, y) is logical.
void PaintShape(Dc& dc, int x, int y, int cx, int cy, const std::vector<bool>& shape, const Paint& paint) {
    Surface* s = SurfaceOf(dc);
    if (s == nullptr || paint.none) return;
    const RECT b = DrawBounds(dc);
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i)
            if (shape[static_cast<std::size_t>(j) * cx + i])
                PutClipped(*s, b, x + i + dc.origin.x, y + j + dc.origin.y, paint, 0xF0);
}

// Unpacks a DIB into top-down ARGB pixels plus a transparency flag per pixel, the form DrawPicture
// and DrawStateW work on. It fails on an empty size, on buffers too short for that size and on an
// unsupported depth; in the last case out has already been resized.
bool PictureOf(const win32::DibImage& image, Picture& out) {
    const int w = image.width, h = image.height < 0 ? -image.height : image.height;
    if (w <= 0 || h <= 0) return false;
    // Rows are padded to whole 32-bit units: 13 pixels of 4 bits are 52 bits, which round up to 64
    // bits, or 8 bytes.
    const std::size_t stride = (static_cast<std::size_t>(w) * image.bitCount + 31) / 32 * 4;
    const std::size_t maskStride = (static_cast<std::size_t>(w) + 31) / 32 * 4;
    // The row pointers below are not checked again, so this test is what bounds them. An empty
    // mask is allowed and leaves every pixel opaque.
    if (image.bits.size() < stride * h || (!image.mask.empty() && image.mask.size() < maskStride * h)) return false;
    out.width = w;
    out.height = h;
    out.argb.assign(static_cast<std::size_t>(w) * h, 0);
    out.transparent.assign(static_cast<std::size_t>(w) * h, false);
    out.alpha = false;
    const std::size_t ncolors = image.colors.size() / 4;
    auto entry = [&](std::size_t i) -> std::uint32_t {
        // A palette index beyond the table becomes opaque black instead of reading past its end.
        // Entries are stored blue, green, red.
        if (i >= ncolors) return 0xFF000000u;
        const std::uint8_t* q = &image.colors[4 * i];
        return 0xFF000000u | static_cast<std::uint32_t>(q[2]) << 16 | static_cast<std::uint32_t>(q[1]) << 8 | q[0];
    };
    for (int y = 0; y < h; ++y) {
        // A negative height means that the rows are stored top-down. Otherwise the last stored row
        // is the top one: with h = 4, y = 0 reads row 3.
        const int stored = image.height < 0 ? y : h - 1 - y;
        const std::uint8_t* row = &image.bits[static_cast<std::size_t>(stored) * stride];
        for (int x = 0; x < w; ++x) {
            std::uint32_t v = 0;
            switch (image.bitCount) {
                // The leftmost pixel sits in the highest bit: x = 10 is byte 1, shifted right by
                // 5.
                case 1: v = entry(row[x >> 3] >> (7 - (x & 7)) & 1); break;
                case 4: v = entry(row[x >> 1] >> ((x & 1) ? 0 : 4) & 0xF); break;
                case 8: v = entry(row[x]); break;
                case 16: {
                    const unsigned p = row[2 * x] | row[2 * x + 1] << 8;
                    // Widens 5 bits to 8 by repeating the top bits below, so that 0 stays 0, 16
                    // becomes 132 and 31 becomes the full 255. A plain shift would stop at 248.
                    auto five = [](unsigned c) { return (c << 3 | c >> 2) & 0xFF; };
                    v = 0xFF000000u | five(p >> 10 & 31) << 16 | five(p >> 5 & 31) << 8 | five(p & 31);
                    break;
                }
                case 24:
                    v = 0xFF000000u | static_cast<std::uint32_t>(row[3 * x + 2]) << 16 |
                        static_cast<std::uint32_t>(row[3 * x + 1]) << 8 | row[3 * x];
                    break;
                case 32:
                    v = static_cast<std::uint32_t>(row[4 * x + 3]) << 24 |
                        static_cast<std::uint32_t>(row[4 * x + 2]) << 16 |
                        static_cast<std::uint32_t>(row[4 * x + 1]) << 8 | row[4 * x];
                    // One nonzero fourth byte anywhere is enough for the whole picture to count as
                    // having alpha.
                    if (v >> 24) out.alpha = true;
                    break;
                default: return false;
            }
            out.argb[static_cast<std::size_t>(y) * w + x] = v;
            if (!image.mask.empty()) {
                const std::uint8_t* mrow = &image.mask[static_cast<std::size_t>(h - 1 - y) * maskStride];
                // A set mask bit marks a transparent pixel, which matches the AND step in
                // DrawPicture.
                out.transparent[static_cast<std::size_t>(y) * w + x] = mrow[x >> 3] >> (7 - (x & 7)) & 1;
            }
        }
    }
    // When all fourth bytes are zero the image is taken to carry no alpha. Its pixels are made
    // opaque and the flag stays false, so DrawPicture uses the mask; blending with those zeros
    // would leave the image invisible.
    if (image.bitCount == 32 && !out.alpha)
        for (auto& v : out.argb) v |= 0xFF000000u;
    return true;
}

}  // namespace gdi::detail

namespace {

Pen* PenOf(Dc& dc) { return FindAs<Pen>(dc.state.pen, Kind::Pen); }
Brush* BrushOf(Dc& dc) { return FindAs<Brush>(dc.state.brush, Kind::Brush); }

std::int64_t CeilDiv(__int128 a, __int128 b) {  // b > 0
    // Integer division truncates towards zero, which already rounds a negative quotient up, so
    // only the other case needs the bias: 7 / 2 gives 4 and -7 / 2 gives -3.
    const __int128 q = a >= 0 ? (a + b - 1) / b : -((-a) / b);
    return static_cast<std::int64_t>(q);
}

// Fills the polygon's interior (pixel centres inside) with the brush.
void FillPolygon(Dc& dc, const POINT* pts, int n, int mode, const Paint& paint, std::uint8_t code) {
    Surface* s = SurfaceOf(dc);
    // Two points enclose nothing, so Polygon with two points gets an outline and no fill.
    if (s == nullptr || paint.none || n < 3) return;
    const RECT b = DrawBounds(dc);
    int ymin = INT32_MAX, ymax = INT32_MIN;
    for (int i = 0; i < n; ++i) {
        ymin = std::min(ymin, static_cast<int>(pts[i].y));
        ymax = std::max(ymax, static_cast<int>(pts[i].y));
    }
    // The rows are limited to the visible ones before the scan, because each row tests all edges.
    // The points are logical, hence the bounds are moved back by the origin.
    ymin = std::max(ymin, static_cast<int>(b.top - dc.origin.y));
    ymax = std::min(ymax, static_cast<int>(b.bottom - dc.origin.y));
    struct Cross {
        std::int64_t x;
        int dir;
    };
    std::vector<Cross> xs;
    for (int y = ymin; y < ymax; ++y) {
        xs.clear();
        for (int i = 0; i < n; ++i) {
            const POINT a = pts[i], c = pts[(i + 1) % n];
            // A horizontal edge crosses no row of pixel centres, and its dy of 0 would become the
            // divisor below.
            if (a.y == c.y) continue;
            // Heights are doubled so that the centre of row y is the whole number 2y + 1. That is
            // odd while the doubled end points are even, so a centre line cannot pass through a
            // vertex and adjoining edges are not counted twice there.
            const std::int64_t yc2 = 2 * static_cast<std::int64_t>(y) + 1;
            const std::int64_t lo = 2 * std::min(a.y, c.y), hi = 2 * std::max(a.y, c.y);
            if (yc2 < lo || yc2 >= hi) continue;
            const __int128 dy = std::int64_t{c.y} - a.y;
            // The crossing is turned into the first pixel whose centre lies on or right of it, the
            // ceiling of x - 1/2, kept as an exact fraction. For the edge (0,0) to (4,4) and y = 1
            // the fraction is 8 / 8, so pixel 1, whose centre 1.5 lies on the edge, starts the
            // span.
            __int128 num = 2 * static_cast<__int128>(a.x) * dy + (yc2 - 2 * std::int64_t{a.y}) * (std::int64_t{c.x} - a.x) - dy;
            __int128 den = 2 * dy;
            // CeilDiv needs a positive divisor; changing both signs leaves the quotient as it was.
            if (den < 0) num = -num, den = -den;
            xs.push_back({CeilDiv(num, den), dy > 0 ? 1 : -1});
        }
        // The order of crossings with equal x does not matter, since the span between them is
        // empty.
        std::sort(xs.begin(), xs.end(), [](const Cross& l, const Cross& r) { return l.x < r.x; });
        const int dy = y + dc.origin.y;
        if (dy < b.top || dy >= b.bottom) continue;
        // FillSpan does not clip, so the columns are cut to the bounds here, in 64 bits until the
        // result is known to fit.
        auto span = [&](std::int64_t from, std::int64_t to) {
            const std::int64_t x0 = std::max<std::int64_t>(from + dc.origin.x, b.left);
            const std::int64_t x1 = std::min<std::int64_t>(to + dc.origin.x, b.right);
            if (x0 < x1) FillSpan(*s, dy, static_cast<int>(x0), static_cast<int>(x1), paint, code);
        };
        // A closed outline crosses a row an even number of times, so the crossings pair off as
        // inside spans.
        if (mode == ALTERNATE) {
            for (std::size_t i = 0; i + 1 < xs.size(); i += 2) span(xs[i].x, xs[i + 1].x);
        } else {
            // The running sum of edge directions is nonzero inside. Two nested squares drawn the
            // same way round give sums of magnitude 1, 2, 1, 0, so the inner one is filled too,
            // where ALTERNATE would leave a hole. Neighbouring spans meet without overlapping, so
            // a raster operation is applied once per pixel.
            int wind = 0;
            for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
                wind += xs[i].dir;
                if (wind != 0) span(xs[i].x, xs[i + 1].x);
            }
        }
    }
}

// Each segment omits its end point and the next one starts on it, so a one-pixel pen touches a
// joint once. Without close, the last point of the chain stays undrawn.
void Outline(Dc& dc, const POINT* pts, int n, bool close) {
    Pen* pen = PenOf(dc);
    if (pen == nullptr) return;
    const std::uint8_t code = Rop3OfRop2(dc.state.rop2);
    for (int i = 0; i + 1 < n; ++i) LineWith(dc, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, *pen, code);
    if (close && n > 1) LineWith(dc, pts[n - 1].x, pts[n - 1].y, pts[0].x, pts[0].y, *pen, code);
}

// The border colours of one DrawEdge ring: top-left, bottom-right.
struct Ring {
    // These are system colour indices, not colours; EdgeRing looks them up when it draws.
    int tl, br;
};

// Draws one-pixel strips along the requested sides. Right and bottom come last, so with all sides
// on, the top-right and bottom-left corners take the br colour.
void EdgeRing(Dc& dc, const RECT& r, int tl, int br, UINT sides) {
    const Paint a = SolidPaint(dc, GetSysColor(tl)), b = SolidPaint(dc, GetSysColor(br));
    if (sides & BF_LEFT) FillRectWith(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, a, 0xF0);
    if (sides & BF_TOP) FillRectWith(dc, RECT{r.left, r.top, r.right, r.top + 1}, a, 0xF0);
    if (sides & BF_RIGHT) FillRectWith(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, b, 0xF0);
    if (sides & BF_BOTTOM) FillRectWith(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, b, 0xF0);
}

// Draws an edge; the rectangle left inside it.
RECT Edge(Dc& dc, RECT r, UINT edge, UINT flags) {
    const UINT sides = flags & BF_RECT;
    const UINT outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
    // Two entries are enough: the outer and the inner part of the edge add at most one ring each.
    Ring rings[2];
    int count = 0;
    auto pick = [&](UINT bdr, bool isOuter) {
        if (!bdr) return;
        Ring ring;
        // BF_MONO is tested before BF_FLAT and wins when both are set.
        if (flags & BF_MONO) {
            ring = {isOuter ? COLOR_WINDOWFRAME : COLOR_WINDOW, isOuter ? COLOR_WINDOWFRAME : COLOR_WINDOW};
        } else if (flags & BF_FLAT) {
            ring = {isOuter ? COLOR_BTNSHADOW : COLOR_BTNFACE, isOuter ? COLOR_BTNSHADOW : COLOR_BTNFACE};
        } else if (bdr & (BDR_RAISEDOUTER | BDR_RAISEDINNER)) {
            // A raised ring is light at the top left and dark at the bottom right; the sunken case
            // below turns this round. BF_SOFT exchanges the two light shades between the outer and
            // inner raised rings.
            ring = isOuter ? Ring{(flags & BF_SOFT) ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT, COLOR_3DDKSHADOW}
                           : Ring{(flags & BF_SOFT) ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW};
        } else {
            ring = isOuter ? Ring{COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT}
                           : Ring{(flags & BF_SOFT) ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW, COLOR_3DLIGHT};
        }
        rings[count++] = ring;
    };
    pick(outer, true);
    pick(inner, false);
    for (int i = 0; i < count; ++i) {
        EdgeRing(dc, r, rings[i].tl, rings[i].br, sides);
        // The rectangle shrinks only on the sides that were drawn, so the next ring lies directly
        // inside the last. With two rings on all sides, (0, 0, 10, 10) ends as (2, 2, 8, 8).
        if (sides & BF_LEFT) ++r.left;
        if (sides & BF_TOP) ++r.top;
        if (sides & BF_RIGHT) --r.right;
        if (sides & BF_BOTTOM) --r.bottom;
    }
    if (flags & BF_MIDDLE)
        FillRectWith(dc, r, SolidPaint(dc, GetSysColor((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE)), 0xF0);
    return r;
}

// The image drawn at (x, y) scaled to cx × cy by the nearest pixel: mask
// (AND), then image (XOR), or blended when it has alpha.
void DrawPicture(Dc& dc, const Picture& pic, int x, int y, int cx, int cy, UINT flags) {
    Surface* s = SurfaceOf(dc);
    if (s == nullptr) return;
    const RECT b = DrawBounds(dc, s);
    const std::int64_t ox = std::int64_t{x} + dc.origin.x, oy = std::int64_t{y} + dc.origin.y;
    // Both loops start and end at the visible part of the target, so no further clipping is needed
    // when the pixel is stored.
    for (std::int64_t j = std::max<std::int64_t>(0, b.top - oy); j < std::min<std::int64_t>(cy, b.bottom - oy); ++j)
        for (std::int64_t i = std::max<std::int64_t>(0, b.left - ox); i < std::min<std::int64_t>(cx, b.right - ox); ++i) {
            const int dx = static_cast<int>(ox + i), dy = static_cast<int>(oy + j);
            // Picks the source column under the target pixel's centre. Shrinking 4 columns to 2
            // takes columns 0 and 2, doubling 2 columns gives 0, 0, 1, 1, and equal sizes map one
            // to one. The result stays below pic.width.
            const int sx = static_cast<int>((static_cast<std::int64_t>(2 * i + 1) * pic.width - 1) / (2 * std::int64_t{cx}));
            const int sy = static_cast<int>((static_cast<std::int64_t>(2 * j + 1) * pic.height - 1) / (2 * std::int64_t{cy}));
            const std::size_t k = static_cast<std::size_t>(sy) * pic.width + sx;
            const std::uint32_t src = pic.argb[k];
            std::uint32_t d = s->Rgb(dx, dy);
            // With alpha the mask is not consulted. Each channel is weighted by the source's own
            // alpha, and the 127 rounds to nearest: 255 over 0 at alpha 128 gives 128.
            if (pic.alpha && (flags & DI_IMAGE)) {
                const std::uint32_t a = src >> 24;
                std::uint32_t out = 0;
                for (int sh = 0; sh < 24; sh += 8) {
                    const std::uint32_t c = ((src >> sh & 0xFF) * a + (d >> sh & 0xFF) * (255 - a) + 127) / 255;
                    out |= c << sh;
                }
                d = out;
            } else {
                // The mask blackens opaque pixels and keeps the others; the XOR then puts the
                // image's colour on the black ones. Under a transparent mask bit a black image
                // pixel leaves the target as it is, while any other colour is XORed into it.
                if (flags & DI_MASK) d = pic.transparent[k] ? d : 0;
                if (flags & DI_IMAGE) d = (flags & DI_MASK) ? (d ^ (src & 0xFFFFFFu)) : (src & 0xFFFFFFu);
            }
            s->Put(dx, dy, s->ValueOfRgb(d));
        }
}

}  // namespace

namespace {

// The DC's surface when device (x, y) of logical (x, y) lies in its bounds.
Surface* PixelAt(HDC hdc, int& x, int& y) {
    Dc* dc = FindDc(hdc);
    Surface* s = dc ? SurfaceOf(*dc) : nullptr;
    if (s == nullptr) return nullptr;
    const RECT b = DrawBounds(*dc, s);
    // The coordinates are changed in place: on success the caller holds device coordinates and
    // uses them directly on the surface.
    x = Coord(std::int64_t{x} + dc->origin.x), y = Coord(std::int64_t{y} + dc->origin.y);
    return x < b.left || x >= b.right || y < b.top || y >= b.bottom ? nullptr : s;
}

}  // namespace

COLORREF GetPixel(HDC hdc, int x, int y) {
    // The lock is taken here at the public entry and the helpers above do not take it. A
    // std::mutex must not be locked again by the thread that holds it, so code running under it
    // cannot call these public functions.
    std::lock_guard<std::mutex> lock(Lock());
    Surface* s = PixelAt(hdc, x, y);
    return s ? ColorOfRgb(s->Rgb(x, y)) : CLR_INVALID;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    std::lock_guard<std::mutex> lock(Lock());
    Surface* s = PixelAt(hdc, x, y);
    if (s == nullptr) return CLR_INVALID;
    s->Put(x, y, s->ValueOfRgb(RgbOf(color)));
    // Returns the colour read back from the surface, which can differ from the one asked for when
    // the surface cannot hold it, as with 1 bit a pixel.
    return ColorOfRgb(s->Rgb(x, y));
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return FALSE;
    // The old position has to be copied out before it is overwritten; a null lppt means that the
    // caller does not want it.
    if (lppt) *lppt = dc->state.pos;
    dc->state.pos = {x, y};
    return TRUE;
}

// Draws from the current position and then moves it to the end point, even when the pen draws
// nothing. The end pixel left out here is the first pixel of a following LineTo.
BOOL LineTo(HDC hdc, int x, int y) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return FALSE;
    const POINT pts[2] = {dc->state.pos, {x, y}};
    Outline(*dc, pts, 2, false);
    dc->state.pos = {x, y};
    return TRUE;
}

// Unlike LineTo, this neither reads nor moves the current position.
BOOL Polyline(HDC hdc, const POINT* apt, int cpt) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr || apt == nullptr || cpt < 2) return FALSE;
    Outline(*dc, apt, cpt, false);
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* apt, int cpt) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr || apt == nullptr || cpt < 2) return FALSE;
    // The interior goes first so that the outline lies on top of it. Both use the DC's raster
    // operation, so with a mode other than copy the border pixels combine with the fill beneath
    // them.
    FillPolygon(*dc, apt, cpt, dc->state.fillMode, Realise(*dc, BrushOf(*dc)), Rop3OfRop2(dc->state.rop2));
    Outline(*dc, apt, cpt, true);
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return FALSE;
    left = Coord(left), top = Coord(top), right = Coord(right), bottom = Coord(bottom);
    // Corners may come in any order; everything below relies on left <= right and top <= bottom.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    Pen* pen = PenOf(*dc);
    const Paint fill = Realise(*dc, BrushOf(*dc));
    const std::uint8_t code = Rop3OfRop2(dc->state.rop2);
    // For the box (0, 0, 10, 10) this fills pixels 0 to 8 each way.
    if (pen == nullptr || pen->style == PS_NULL) {
        FillRectWith(*dc, RECT{left, top, right - 1, bottom - 1}, fill, code);
        return TRUE;
    }
    // A box one pixel thick has no interior, and its outline would run over the same pixels there
    // and back, which an XOR mode would cancel. It is filled once in the pen's colour instead.
    if (right - left < 2 || bottom - top < 2) {
        FillRectWith(*dc, RECT{left, top, right, bottom}, SolidPaint(*dc, pen->color), code);
        return TRUE;
    }
    // PS_INSIDEFRAME moves the outline inwards so that a wide pen stays in the box. With width 3
    // and a box from 0 to 20, the lines run at 1 and 18, the pen covers 0 to 2 and 17 to 19, and
    // the fill takes 3 to 16.
    const int w = pen->style == PS_INSIDEFRAME ? pen->width : 1;
    const int in = pen->style == PS_INSIDEFRAME ? w / 2 : 0;
    FillRectWith(*dc, RECT{left + 1 + in * 2, top + 1 + in * 2, right - 1 - in * 2, bottom - 1 - in * 2}, fill, code);
    const POINT pts[4] = {{left + in, top + in}, {right - 1 - in, top + in}, {right - 1 - in, bottom - 1 - in},
                          {left + in, bottom - 1 - in}};
    Outline(*dc, pts, 4, true);
    return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return FALSE;
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    const std::int64_t w = std::int64_t{right} - left, h = std::int64_t{bottom} - top;
    // After the swaps this is true just for a box with no width or no height, which succeeds
    // without drawing.
    if (w <= 0 || h <= 0) return TRUE;
    // Pixel centres inside the ellipse the box bounds; its border ring in
    // the pen's colour.
    if (w > (1 << 28) || h > (1 << 28)) return FALSE;
    auto inside = [&](std::int64_t i, std::int64_t j) {
        if (i < 0 || j < 0 || i >= w || j >= h) return false;
        // Offsets from the centre are doubled to stay whole, and the ellipse equation is
        // multiplied out to avoid division. In a 4 × 4 box the corner pixel gives 288 against a
        // limit of 256 and is outside; its neighbour gives 160 and is inside. With sides up to
        // 2^28 the products fit in 128 bits.
        const __int128 px = 2 * i + 1 - w, py = 2 * j + 1 - h;
        return px * px * h * h + py * py * w * w <= static_cast<__int128>(w) * w * h * h;
    };
    Pen* pen = PenOf(*dc);
    const bool outline = pen != nullptr && pen->style != PS_NULL;
    const Paint fill = Realise(*dc, BrushOf(*dc)), edge = SolidPaint(*dc, pen ? pen->color : 0);
    const std::uint8_t code = Rop3OfRop2(dc->state.rop2);
    Surface* s = SurfaceOf(*dc);
    if (s == nullptr) return TRUE;
    const RECT b = DrawBounds(*dc, s);
    const std::int64_t ox = std::int64_t{left} + dc->origin.x, oy = std::int64_t{top} + dc->origin.y;
    for (std::int64_t y = std::max<std::int64_t>(b.top, oy); y < std::min<std::int64_t>(b.bottom, oy + h); ++y)
        for (std::int64_t x = std::max<std::int64_t>(b.left, ox); x < std::min<std::int64_t>(b.right, ox + w); ++x) {
            const std::int64_t i = x - ox, j = y - oy;
            if (!inside(i, j)) continue;
            // A pixel belongs to the border when one of its four neighbours is outside, which
            // makes a closed ring one pixel thick.
            const bool border = !inside(i - 1, j) || !inside(i + 1, j) || !inside(i, j - 1) || !inside(i, j + 1);
            // Each pixel gets either the border or the fill, so the raster operation is applied
            // once. Without an outline the border pixels take the fill as well.
            if (outline && border) PutClipped(*s, b, static_cast<int>(x), static_cast<int>(y), edge, code);
            else if (!fill.none) PutClipped(*s, b, static_cast<int>(x), static_cast<int>(y), fill, code);
        }
    return TRUE;
}

int FillRect(HDC hdc, const RECT* lprc, HBRUSH hbr) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr || lprc == nullptr) return 0;
    // A brush may also be a system colour index + 1.
    const std::uint32_t v = Value(hbr);
    // A real brush handle is tried first; only when there is none is a small value read as an
    // index, so 6 means system colour 5. Zero matches neither and fails.
    Brush* brush = FindAs<Brush>(v, Kind::Brush);
    if (brush == nullptr && v >= 1 && v <= COLOR_INFOBK + 1) {
        FillRectWith(*dc, *lprc, SolidPaint(*dc, GetSysColor(static_cast<int>(v) - 1)), 0xF0);
        return 1;
    }
    if (brush == nullptr) return 0;
    if (brush->style == BS_SOLID) {
        Surface* s = SurfaceOf(*dc);
        if (s != nullptr) {
            const RECT d = DeviceRect(lprc->left, lprc->top, lprc->right, lprc->bottom, dc->origin);
            FillDeviceRect(*s, DrawBounds(*dc, s), d, SolidPaint(s, brush->color), 0xF0);
        }
        return 1;
    }
    FillRectWith(*dc, *lprc, Realise(*dc, brush), 0xF0);
    return 1;
}

int FrameRect(HDC hdc, const RECT* lprc, HBRUSH hbr) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    Brush* brush = FindAs<Brush>(Value(hbr), Kind::Brush);
    if (dc == nullptr || lprc == nullptr || brush == nullptr) return 0;
    const RECT& r = *lprc;
    if (r.right <= r.left || r.bottom <= r.top) return 1;
    const Paint p = Realise(*dc, brush);
    // The top and bottom strips take the corners, and the side strips start one row further in.
    FillRectWith(*dc, RECT{r.left, r.top, r.right, r.top + 1}, p, 0xF0);
    FillRectWith(*dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, p, 0xF0);
    FillRectWith(*dc, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, p, 0xF0);
    FillRectWith(*dc, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, p, 0xF0);
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* lprc) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr || lprc == nullptr) return FALSE;
    // 0x55 is the complement of the destination whatever the pattern is, so an empty paint will
    // do, and a second call restores the pixels.
    FillRectWith(*dc, *lprc, Paint{}, 0x55);
    return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* lprc) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    Surface* s = dc ? SurfaceOf(*dc) : nullptr;
    if (s == nullptr || lprc == nullptr) return FALSE;
    // Every other pixel of the frame inverted, from the top-left corner.
    const RECT r = *lprc, b = DrawBounds(*dc);
    Paint none;
    auto dot = [&](int x, int y) {
        // The pattern counts from the rectangle's own corner, so the same call repeated hits the
        // same pixels and removes the frame again.
        if (((x - r.left) + (y - r.top)) % 2 == 0) PutClipped(*s, b, x + dc->origin.x, y + dc->origin.y, none, 0x55);
    };
    for (int x = r.left; x < r.right; ++x) {
        dot(x, r.top);
        // In a rectangle one pixel high the top and bottom rows are the same; inverting them twice
        // would erase the dots. The test on the right column below guards a width of one in the
        // same way, and the side loop skips the corner rows already done.
        if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        dot(r.left, y);
        if (r.right - 1 > r.left) dot(r.right - 1, y);
    }
    return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr || qrc == nullptr) return FALSE;
    const RECT inside = Edge(*dc, *qrc, edge, grfFlags);
    // The caller's rectangle is left alone unless BF_ADJUST asks for the part inside the edge.
    if (grfFlags & BF_ADJUST) *qrc = inside;
    return TRUE;
}

BOOL DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    // Push buttons and check boxes are the kinds drawn; other requests return FALSE with nothing
    // painted.
    if (dc == nullptr || lprc == nullptr || uType != DFC_BUTTON) return FALSE;
    // Just one look is passed on. DFCS_FLAT wins here, although Edge itself would prefer BF_MONO
    // if it were given both.
    const UINT look = (uState & DFCS_FLAT) ? BF_FLAT : (uState & DFCS_MONO) ? BF_MONO : 0;
    // The low byte names the kind of button and the higher bits its state. The check box kind is
    // 0, so the kinds must be compared for equality and not tested as bits.
    if ((uState & 0xFF) == DFCS_BUTTONPUSH) {
        const UINT edge = (uState & (DFCS_PUSHED | DFCS_CHECKED)) ? EDGE_SUNKEN : EDGE_RAISED;
        Edge(*dc, *lprc, edge, BF_RECT | BF_MIDDLE | BF_SOFT | look);
        return TRUE;
    }
    if ((uState & 0xFF) == DFCS_BUTTONCHECK) {
        // A 13 × 13 box at the left, centred vertically.
        const int size = 13;
        // In a rectangle 21 high the box starts 4 below the top. In one 11 high it starts 1 above,
        // so the box may stick out of the rectangle.
        const int top = lprc->top + (lprc->bottom - lprc->top - size) / 2;
        RECT box{lprc->left, top, lprc->left + size, top + size};
        // The sunken edge has two rings, which leaves a 9 × 9 interior for the background and the
        // tick.
        RECT in = Edge(*dc, box, EDGE_SUNKEN, BF_RECT | look);
        const bool grey = uState & (DFCS_PUSHED | DFCS_INACTIVE);
        FillRectWith(*dc, in, SolidPaint(*dc, GetSysColor(grey ? COLOR_BTNFACE : COLOR_WINDOW)), 0xF0);
        if (uState & DFCS_CHECKED) {
            // The tick: 7 columns, 3 pixels tall, down then up.
            const Paint ink = SolidPaint(*dc, GetSysColor((uState & DFCS_INACTIVE) ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT));
            // Each entry is a column's distance down from the tick's highest point. The lowest
            // column, with 4, covers rows 6 to 8 of the 9-row interior, so the tick just fits.
            static constexpr int kDrop[7] = {2, 3, 4, 3, 2, 1, 0};
            for (int i = 0; i < 7; ++i) {
                const int x = in.left + 1 + i, y = in.top + 2 + kDrop[i];
                FillRectWith(*dc, RECT{x, y, x + 1, y + 3}, ink, 0xF0);
            }
        }
        return TRUE;
    }
    return FALSE;
}

BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT, HBRUSH hbr,
                UINT diFlags) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    const win32::DibImage* image = win32::ImageOf(hIcon);
    Picture pic;
    // The image is looked up and unpacked before any drawing, so a bad icon leaves the target
    // untouched.
    if (dc == nullptr || image == nullptr || !PictureOf(*image, pic)) return FALSE;
    // A size of zero or less stands for the picture's own size in that direction.
    const int cx = cxWidth > 0 ? cxWidth : pic.width, cy = cyWidth > 0 ? cyWidth : pic.height;
    // The brush is optional. When given, it paints the whole target first, so the icon's
    // transparent pixels show the brush and not the old content.
    if (Brush* b = FindAs<Brush>(Value(hbr), Kind::Brush))
        FillRectWith(*dc, RECT{xLeft, yTop, xLeft + cx, yTop + cy}, Realise(*dc, b), 0xF0);
    // Bits other than mask and image are dropped, and if neither is set both are used.
    DrawPicture(*dc, pic, xLeft, yTop, cx, cy, (diFlags & DI_NORMAL) ? diFlags & DI_NORMAL : DI_NORMAL);
    return TRUE;
}

// Takes no lock itself, because DrawIconEx does and the mutex cannot be taken twice.
BOOL DrawIcon(HDC hdc, int x, int y, HICON hIcon) { return DrawIconEx(hdc, x, y, hIcon, 0, 0, 0, nullptr, DI_NORMAL); }

BOOL DrawStateW(HDC hdc, HBRUSH hbr, DRAWSTATEPROC, LPARAM lData, WPARAM wData, int x, int y, int cx, int cy,
                UINT uFlags) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return FALSE;
    const UINT type = uFlags & 0xF;
    // The shape: glyph pixels, an icon's opaque pixels, or a bitmap's pixels
    // that are not white.
    int w = 0, h = 0;
    std::vector<bool> shape;
    Picture pic;
    Bitmap* bm = nullptr;
    if (type == DST_TEXT || type == DST_PREFIXTEXT) {
        const auto* text = reinterpret_cast<const char16_t*>(lData);
        if (text == nullptr) return FALSE;
        // A length of 0 means that the text is measured up to its terminator, so it must then have
        // one.
        std::u16string_view t(text, wData ? wData : std::char_traits<char16_t>::length(text));
        TextShape ts = ShapeOfText(*dc, t, type == DST_PREFIXTEXT);
        w = ts.cx, h = ts.cy;
        shape = std::move(ts.bits);
    } else if (type == DST_ICON) {
        const win32::DibImage* image = win32::ImageOf(reinterpret_cast<HANDLE>(lData));
        if (image == nullptr || !PictureOf(*image, pic)) return FALSE;
        w = pic.width, h = pic.height;
        shape.resize(static_cast<std::size_t>(w) * h);
        for (std::size_t i = 0; i < shape.size(); ++i) shape[i] = !pic.transparent[i];
    } else if (type == DST_BITMAP) {
        bm = FindBitmap(Value(reinterpret_cast<HANDLE>(lData)));
        if (bm == nullptr) return FALSE;
        w = bm->surface.width, h = bm->surface.height;
        shape.resize(static_cast<std::size_t>(w) * h);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) shape[static_cast<std::size_t>(j) * w + i] = bm->surface.Rgb(i, j) != 0xFFFFFF;
    } else {
        return FALSE;
    }
    // Sizes of zero or less take the shape's own size, and larger ones are capped to it, which
    // keeps the copy below within shape.
    if (cx <= 0) cx = w;
    if (cy <= 0) cy = h;
    cx = std::min(cx, w), cy = std::min(cy, h);
    std::vector<bool> cut(static_cast<std::size_t>(cx) * cy);
    // Repacks the top-left part because PaintShape expects rows of exactly cx cells. With w = 10
    // and cx = 4, the cell in row 1, column 2 moves from index 12 to index 6.
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i) cut[static_cast<std::size_t>(j) * cx + i] = shape[static_cast<std::size_t>(j) * w + i];
    if (uFlags & DSS_DISABLED) {
        // The highlight copy, one pixel down and right, must come before the shadow copy, which
        // then covers it where they overlap and leaves a light rim. This branch also takes
        // precedence over DSS_MONO.
        PaintShape(*dc, x + 1, y + 1, cx, cy, cut, SolidPaint(*dc, GetSysColor(COLOR_BTNHIGHLIGHT)));
        PaintShape(*dc, x, y, cx, cy, cut, SolidPaint(*dc, GetSysColor(COLOR_BTNSHADOW)));
        return TRUE;
    }
    if (uFlags & DSS_MONO) {
        Brush* brush = FindAs<Brush>(Value(hbr), Kind::Brush);
        // Without a valid brush the shape is painted in the DC's text colour.
        PaintShape(*dc, x, y, cx, cy, cut, brush ? Realise(*dc, brush) : SolidPaint(*dc, dc->state.text));
        return TRUE;
    }
    if (type == DST_ICON) {
        DrawPicture(*dc, pic, x, y, cx, cy, DI_NORMAL);
    } else if (type == DST_BITMAP) {
        Surface* s = SurfaceOf(*dc);
        if (s == nullptr) return FALSE;
        const RECT b = DrawBounds(*dc);
        for (int j = 0; j < cy; ++j)
            for (int i = 0; i < cx; ++i) {
                Paint p;
                // The colour passes through RGB because the bitmap and the target surface may
                // differ in depth. White pixels are copied too, since the shape is not used in
                // this branch.
                p.value = s->ValueOfRgb(bm->surface.Rgb(i, j));
                PutClipped(*s, b, x + i + dc->origin.x, y + j + dc->origin.y, p, 0xF0);
            }
    } else {
        // Only the two text types get this far, and they are drawn in the DC's text colour with
        // the background left as it is.
        PaintShape(*dc, x, y, cx, cy, cut, SolidPaint(*dc, dc->state.text));
    }
    return TRUE;
}
