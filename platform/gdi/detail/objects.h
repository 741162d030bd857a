// The drawing objects behind the handles, the surfaces they draw on, and
// the raster steps the primitives share. Every caller holds Lock().
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdi::detail {

std::mutex& Lock();

// A top-down or bottom-up surface of 1 or 32 bits a pixel. A 32-bit pixel
// is 0x00RRGGBB (bytes blue, green, red, unused); a 1-bit pixel indexes
// `colors` (most significant bit first).
struct Surface {
    int width = 0;
    int height = 0;
    int bpp = 32;
    std::size_t stride = 0;
    bool bottomUp = false;
    std::size_t size = 0;              // bytes of the rows
    std::vector<std::uint32_t> words;  // the rows, held as words: a 32-bit row is whole pixels
    std::uint32_t colors[2] = {0x000000, 0xFFFFFF};

    // Cleared to 0; false when the size is out of range.
    bool Allocate(int w, int h, int depth, std::size_t rowAlign = 4);
    std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(words.data()); }
    const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(words.data()); }
    std::uint8_t* Row(int y) { return Bytes() + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * stride; }
    const std::uint8_t* Row(int y) const {
        return Bytes() + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * stride;
    }
    // A 32-bit surface's row as pixels.
    std::uint32_t* Pixels(int y) { return reinterpret_cast<std::uint32_t*>(Row(y)); }
    // The pixel as 0x00RRGGBB (1-bit: its colour table entry).
    std::uint32_t Rgb(int x, int y) const;
    // The stored value: 32-bit pixel, or 0 / 0xFFFFFF for a 1-bit 0 / 1.
    std::uint32_t Value(int x, int y) const {
        if (bpp == 32) return reinterpret_cast<const std::uint32_t*>(Row(y))[x] & 0xFFFFFFu;
        return (Row(y)[x >> 3] >> (7 - (x & 7)) & 1) ? 0xFFFFFFu : 0u;
    }
    void Put(int x, int y, std::uint32_t v) {
        if (bpp == 32) {
            Pixels(y)[x] = v & 0xFFFFFFu;
        } else {
            std::uint8_t& b = Row(y)[x >> 3];
            const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
            b = static_cast<std::uint8_t>((v & 1) ? (b | bit) : (b & ~bit));
        }
    }
    // A colour (0x00RRGGBB) as this surface stores it: 1-bit picks the
    // nearer table entry.
    std::uint32_t ValueOfRgb(std::uint32_t rgb) const;
};

enum class Kind { Dc, Bitmap, Brush, Pen, Font, Palette };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    std::uint32_t handle = 0;
    bool stock = false;
    int selections = 0;  // DCs holding it selected now
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    Surface surface;
    std::uint32_t selectedIn = 0;  // the DC holding it, 0 when none
    std::uint32_t resource = 0;    // the loaded bitmap this is the drawing side of
};

struct Brush : Object {
    Brush() : Object(Kind::Brush) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    Surface pattern;  // BS_PATTERN: a copy of the bitmap
    int sysColor = -1;
};

struct Pen : Object {
    Pen() : Object(Kind::Pen) {}
    UINT style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

struct FontFace;
struct Font : Object {
    Font() : Object(Kind::Font) {}
    LOGFONTW log{};
};

struct DcState {
    std::uint32_t pen = 0, brush = 0, font = 0, bitmap = 0;
    COLORREF text = 0x000000, bk = 0xFFFFFF;
    int bkMode = OPAQUE, rop2 = R2_COPYPEN, fillMode = ALTERNATE, stretchMode = BLACKONWHITE;
    UINT align = TA_LEFT | TA_TOP;
    POINT pos{0, 0};
    POINT brushOrg{0, 0};
};

struct Dc : Object {
    Dc() : Object(Kind::Dc) {}
    bool memory = true;
    DcState state;
    std::vector<DcState> saved;
    POINT origin{0, 0};
    bool hasClip = false;
    RECT clip{0, 0, 0, 0};  // bitmap pixels
};

// Handles of this library: the table's value with the top bit set, so they
// never meet the loaded resources' handles.
std::uint32_t Register(std::unique_ptr<Object> object);
Object* Find(std::uint32_t handle);
template <class T>
T* FindAs(std::uint32_t handle, Kind kind) {
    Object* o = Find(handle);
    return o != nullptr && o->kind == kind ? static_cast<T*>(o) : nullptr;
}
Dc* FindDc(HDC hdc);
// A bitmap of this library, or the drawing side of a loaded bitmap (made on
// first use).
Bitmap* FindBitmap(std::uint32_t handle);
std::uint32_t Value(const void* h);
template <class H>
H HandleOf(std::uint32_t v) {
    return reinterpret_cast<H>(static_cast<std::uintptr_t>(v));
}
std::uint32_t StockHandle(int index);
Surface* SurfaceOf(Dc& dc);

// Colours: palette-relative forms and system colours through one table.
std::uint32_t RgbOf(COLORREF c);  // 0x00RRGGBB
COLORREF ColorOfRgb(std::uint32_t rgb);
std::uint32_t SysRgb(int index);

// The device rectangle a DC may draw in: its clip within its surface.
RECT DrawBounds(Dc& dc);
RECT DrawBounds(const Dc& dc, const Surface* s);
// A device coordinate kept within ±2^29, so that sums of a few stay in int.
inline int Coord(std::int64_t v) {
    constexpr std::int64_t kMax = std::int64_t{1} << 29;
    return static_cast<int>(v < -kMax ? -kMax : v > kMax ? kMax : v);
}
// A logical rectangle moved by the origin onto the device.
inline RECT DeviceRect(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b, POINT origin) {
    return RECT{Coord(l + origin.x), Coord(t + origin.y), Coord(r + origin.x), Coord(b + origin.y)};
}
// r within bounds; false when nothing is left (r then empty).
inline bool Clip(RECT& r, const RECT& bounds) {
    r.left = r.left > bounds.left ? r.left : bounds.left;
    r.top = r.top > bounds.top ? r.top : bounds.top;
    r.right = r.right < bounds.right ? r.right : bounds.right;
    r.bottom = r.bottom < bounds.bottom ? r.bottom : bounds.bottom;
    if (r.left < r.right && r.top < r.bottom) return true;
    r = RECT{0, 0, 0, 0};
    return false;
}

// A brush realised for a surface: one value, or a tiled pattern.
struct Paint {
    bool none = false;
    bool solid = true;
    std::uint32_t value = 0;
    int w = 0, h = 0;
    std::vector<std::uint32_t> values;
    POINT org{0, 0};
    std::uint32_t At(int x, int y) const {
        if (solid) return value;
        int px = (x - org.x) % w, py = (y - org.y) % h;
        if (px < 0) px += w;
        if (py < 0) py += h;
        return values[static_cast<std::size_t>(py) * w + px];
    }
};
// The brush as the DC's surface stores it; a 1-bit pattern takes the text
// colour for 0 and the background colour for 1.
Paint Realise(Dc& dc, const Brush* brush);
Paint SolidPaint(Dc& dc, COLORREF color);
Paint SolidPaint(const Surface* s, COLORREF color);

// The ternary raster operation of code's truth table over pattern p,
// source s and destination d, bit by bit.
inline std::uint32_t Rop3(std::uint8_t code, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    std::uint32_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (code >> i & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r;
}
// A binary raster operation (R2_*) as a ternary code over pattern and
// destination.
std::uint8_t Rop3OfRop2(int rop2);

// Fills device span [x0, x1) of row y, already clipped, by the code with
// paint as the pattern (no source).
void FillSpan(Surface& s, int y, int x0, int x1, const Paint& paint, std::uint8_t code);
// Fills a device rectangle clipped to bounds.
void FillDeviceRect(Surface& s, const RECT& bounds, RECT r, const Paint& paint, std::uint8_t code);
void PutClipped(Surface& s, const RECT& bounds, int x, int y, const Paint& paint, std::uint8_t code);

// Primitives in logical coordinates that other parts reuse.
void FillRectWith(Dc& dc, const RECT& r, const Paint& paint, std::uint8_t code);
void LineWith(Dc& dc, int x0, int y0, int x1, int y1, const Pen& pen, std::uint8_t code);

// A mask of cx × cy (true: part of the shape) painted at logical (x, y).
void PaintShape(Dc& dc, int x, int y, int cx, int cy, const std::vector<bool>& shape, const Paint& paint);

// Text onto a surface for DrawState: glyph pixels set.
struct TextShape {
    int cx = 0, cy = 0;
    std::vector<bool> bits;
};
TextShape ShapeOfText(Dc& dc, std::u16string_view text, bool prefixes);
SIZE TextExtent(Dc& dc, std::u16string_view text);
int DrawTextLocked(Dc& dc, std::u16string_view text, RECT& rc, UINT format);

// An icon or loaded bitmap image as 0x00RRGGBB pixels, the mask (true:
// transparent) and whether its pixels carry alpha.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
    std::vector<bool> transparent;
    bool alpha = false;
};
bool PictureOf(const win32::DibImage& image, Picture& out);

}  // namespace gdi::detail
