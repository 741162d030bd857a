// The object table, stock objects, DCs, selection and its ownership rules,
// saved states, colours and modes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/gdi/detail/objects.h"
#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace gdi::detail {
namespace {

// Marks the handles made here: Register sets this bit on the table's number and Find and Erase
// strip it, so table number 5 goes out as 0x80000005. A value without the bit can still be a
// loaded bitmap's handle, which FindBitmap and DeleteHook look up by other routes.
constexpr std::uint32_t kOwnBit = 0x80000000u;
// Keeps the arithmetic in Surface::Allocate in range: at the limit, 16384 by 16384 at 32 bits
// comes to 1 GiB.
constexpr int kMaxSide = 16384;

// The objects map owns every object, while the table holds only raw pointers to them. The two use
// different keys for the same object: the table its own number, the map the full handle with
// kOwnBit. Register fills both and Erase must clear both, or the table would keep a dangling
// pointer.
struct Registry {
    win32::HandleTable<Object> table;
    std::unordered_map<std::uint32_t, std::unique_ptr<Object>> objects;
    std::unordered_map<std::uint32_t, std::uint32_t> resourceSides;  // loaded bitmap -> its drawing side
    // Indexed by the Win32 stock constants. Index 9 has no constant, so its entry stays 0.
    std::uint32_t stock[DC_PEN + 1] = {};
    // The 1 by 1 monochrome bitmap that a new memory DC starts with. It sits outside the stock
    // array because no stock index names it.
    std::uint32_t defaultBitmap = 0;
    std::uint32_t sysBrushes[COLOR_INFOBK + 1] = {};
};

// Allocated once and never freed, so it stays usable while other static objects are being
// destroyed. It gives the bare registry; Ready is the one that also makes sure the stock objects
// exist.
Registry& Reg() {
    static Registry* r = new Registry;
    return *r;
}


// The default palette's twenty entries (PALETTEINDEX).
constexpr std::uint32_t kPalette[20] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0xC0DCC0, 0xA6CAF0,
    0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

std::uint32_t AddStock(std::unique_ptr<Object> o) {
    // DeleteHook tests this flag before the selection count, so deleting a stock object reports
    // success and leaves the object in place.
    o->stock = true;
    return Register(std::move(o));
}

// Runs inside the initialiser of the static in Ready, so nothing called from here may call Ready:
// re-entering a static's initialiser is undefined behaviour. Register and Find go through Reg for
// that reason.
void MakeStock(Registry& r) {
    auto brush = [](UINT style, COLORREF c) {
        auto b = std::make_unique<Brush>();
        b->style = style;
        b->color = c;
        return b;
    };
    auto pen = [](UINT style, COLORREF c) {
        auto p = std::make_unique<Pen>();
        p->style = style;
        p->color = c;
        return p;
    };
    r.stock[WHITE_BRUSH] = AddStock(brush(BS_SOLID, RGB(255, 255, 255)));
    r.stock[LTGRAY_BRUSH] = AddStock(brush(BS_SOLID, RGB(192, 192, 192)));
    r.stock[GRAY_BRUSH] = AddStock(brush(BS_SOLID, RGB(128, 128, 128)));
    r.stock[DKGRAY_BRUSH] = AddStock(brush(BS_SOLID, RGB(64, 64, 64)));
    r.stock[BLACK_BRUSH] = AddStock(brush(BS_SOLID, RGB(0, 0, 0)));
    r.stock[NULL_BRUSH] = AddStock(brush(BS_NULL, 0));
    r.stock[DC_BRUSH] = AddStock(brush(BS_SOLID, RGB(255, 255, 255)));
    r.stock[WHITE_PEN] = AddStock(pen(PS_SOLID, RGB(255, 255, 255)));
    r.stock[BLACK_PEN] = AddStock(pen(PS_SOLID, RGB(0, 0, 0)));
    r.stock[NULL_PEN] = AddStock(pen(PS_NULL, 0));
    r.stock[DC_PEN] = AddStock(pen(PS_SOLID, RGB(0, 0, 0)));
    for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT, SYSTEM_FIXED_FONT,
                  DEFAULT_GUI_FONT}) {
        auto f = std::make_unique<Font>();
        f->log.lfHeight = -11;
        f->log.lfWeight = 400;
        r.stock[i] = AddStock(std::move(f));
    }
    auto pal = std::make_unique<Object>(Kind::Palette);
    r.stock[DEFAULT_PALETTE] = AddStock(std::move(pal));
    auto bm = std::make_unique<Bitmap>();
    bm->surface.Allocate(1, 1, 1, 2);
    r.defaultBitmap = AddStock(std::move(bm));
    // Fills an entry for each index from 0 to COLOR_INFOBK, so GetSysColorBrush needs no more than
    // a range check.
    for (int i = 0; i <= COLOR_INFOBK; ++i) {
        auto b = brush(BS_SOLID, GetSysColor(i));
        b->sysColor = i;
        r.sysBrushes[i] = AddStock(std::move(b));
    }
}

Registry& Ready() {
    Registry& r = Reg();
    // The static's initialiser runs MakeStock on the first call only. The comma expression exists
    // to give that call a value to store.
    static const bool made = (MakeStock(r), true);
    (void)made;
    return r;
}

// Undoes one selection. A zero handle, as in an empty slot, finds no object and is ignored, so
// callers need not test for it.
void Unselect(std::uint32_t h, std::uint32_t dc) {
    Object* o = Find(h);
    if (o == nullptr) return;
    if (o->selections > 0) --o->selections;
    if (o->kind == Kind::Bitmap) {
        auto* b = static_cast<Bitmap*>(o);
        // Only the DC recorded as holder clears the mark. A surface DC is never recorded, so its
        // release leaves the field alone.
        if (b->selectedIn == dc) b->selectedIn = 0;
    }
}

// Selects an object of the slot's kind into the DC's state; false when the
// bitmap is held by another DC or does not suit the DC.
bool SelectInto(Dc& dc, std::uint32_t& slot, std::uint32_t h) {
    // Reselecting what is already there must not touch the counts. It also lets a surface DC
    // accept the bitmap it already holds, ahead of the memory test below.
    if (slot == h) return true;
    Object* o = Find(h);
    if (o == nullptr) return false;
    if (o->kind == Kind::Bitmap) {
        auto* b = static_cast<Bitmap*>(o);
        if (!dc.memory) return false;
        // Held by another memory DC or by surface DCs; the default bitmap
        // is shared by every memory DC.
        if (!b->stock) {
            // Surface DCs raise the count but leave selectedIn at 0, so this one test refuses a
            // bitmap held by them as well as one held by another memory DC.
            if (b->selections > 0 && b->selectedIn != dc.handle) return false;
            b->selectedIn = dc.handle;
        }
    }
    // The old object is released only after every check has passed, so a refusal leaves the slot
    // and all counts as they were.
    Unselect(slot, dc.handle);
    ++o->selections;
    slot = h;
    return true;
}

// Every kind other than pen, brush and font lands on the bitmap slot, so callers must turn away
// DCs and palettes first, as SelectObject does.
std::uint32_t& SlotFor(DcState& st, Kind kind) {
    switch (kind) {
        case Kind::Pen: return st.pen;
        case Kind::Brush: return st.brush;
        case Kind::Font: return st.font;
        default: return st.bitmap;
    }
}

void DefaultState(Registry& r, Dc& dc) {
    DcState st;
    // The slots are reset before the selections, so SelectInto finds no old object to release.
    // That makes this fit only for a new DC: on one in use, the counts of its objects would never
    // come down. The bitmap slot is left for the caller to fill.
    dc.state = st;
    SelectInto(dc, dc.state.pen, r.stock[BLACK_PEN]);
    SelectInto(dc, dc.state.brush, r.stock[WHITE_BRUSH]);
    SelectInto(dc, dc.state.font, r.stock[SYSTEM_FONT]);
}

// Must run before the DC is erased, or its objects would keep their counts and DeleteHook would
// refuse them from then on. Saved states need no release, as SaveDC adds no counts.
void ReleaseAll(Dc& dc) {
    Unselect(dc.state.pen, dc.handle);
    Unselect(dc.state.brush, dc.handle);
    Unselect(dc.state.font, dc.handle);
    Unselect(dc.state.bitmap, dc.handle);
    dc.state.pen = dc.state.brush = dc.state.font = dc.state.bitmap = 0;
}

// Takes the object out of the table first and then destroys it through the owning map. Pointers
// from Find to this object are dead afterwards.
void Erase(std::uint32_t h) {
    Registry& r = Reg();
    r.table.Remove(h & ~kOwnBit);
    r.objects.erase(h);
}

// The DeleteObject hook: this library's objects, and the drawing sides of
// loaded bitmaps.
int DeleteHook(HANDLE h) {
    std::lock_guard<std::mutex> lock(Lock());
    Registry& r = Ready();
    const std::uint32_t v = Value(h);
    if (v & kOwnBit) {
        Object* o = Find(v);
        // DCs are refused here; DeleteDC and ReleaseSurfaceDC end them, since they must also
        // release what the DC has selected.
        if (o == nullptr || o->kind == Kind::Dc) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (o->stock) return TRUE;
        if (o->selections > 0) return FALSE;
        Erase(v);
        return TRUE;
    }
    auto side = r.resourceSides.find(v);
    if (side == r.resourceSides.end()) return -1;
    Object* o = Find(side->second);
    // A selected side blocks the deletion and keeps its entry, so the loaded handle and its side
    // stay paired.
    if (o != nullptr && o->selections > 0) return FALSE;
    Erase(side->second);
    r.resourceSides.erase(side);
    // The side is gone, but the loaded bitmap itself does not belong to this registry, so the
    // answer is still -1.
    return -1;
}

// Installs the hook during static initialisation. Lock and Reg build their objects on first use,
// so the hook does not depend on the order in which files are initialised.
const bool hooked = (win32::SetDeleteObjectHook(DeleteHook), true);

}  // namespace

// Guards the registry and everything in it. The public functions take it once, directly or through
// the function they forward to, and the detail helpers expect it to be held. It is not recursive,
// so a function holding it must not call another that takes it.
std::mutex& Lock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

bool Surface::Allocate(int w, int h, int depth, std::size_t rowAlign) {
    // Rejects bad sizes and depths before any field changes, so a failed call leaves the surface
    // as it was.
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || (depth != 1 && depth != 32)) return false;
    width = w;
    height = h;
    bpp = depth;
    const std::size_t rowBits = static_cast<std::size_t>(w) * depth;
    // Rounds each row up to a multiple of rowAlign bytes. For 17 pixels at 1 bit and an alignment
    // of 2, (17 + 15) / 16 gives 2 units, so the stride is 4 bytes.
    stride = (rowBits + rowAlign * 8 - 1) / (rowAlign * 8) * rowAlign;
    size = stride * static_cast<std::size_t>(h);
    // The size is rounded up to whole 32-bit words and zeroed: a 1 by 1 monochrome surface with
    // 2-byte rows has size 2 and still gets one word.
    words.assign((size + 3) / 4, 0);
    return true;
}

std::uint32_t Surface::Rgb(int x, int y) const {
    if (bpp == 32) return Value(x, y);
    return colors[Value(x, y) & 1];
}

// Turns a 0xRRGGBB colour into a pixel value for this surface. On a 1-bit surface the result is
// all ones or all zeros across 24 bits, not 1 or 0, and its low bit is the pixel's index.
std::uint32_t Surface::ValueOfRgb(std::uint32_t rgb) const {
    if (bpp == 32) return rgb & 0xFFFFFFu;
    auto dist = [](std::uint32_t a, std::uint32_t b) {
        int d = 0;
        for (int sh = 0; sh < 24; sh += 8) {
            const int c = static_cast<int>(a >> sh & 0xFF) - static_cast<int>(b >> sh & 0xFF);
            d += c * c;
        }
        return d;
    };
    if (rgb == colors[1]) return 0xFFFFFFu;
    if (rgb == colors[0]) return 0;
    // Picks the nearer of the two colours by squared distance, and a tie goes to entry 0. With
    // black and white entries, 0x808080 is 3 * 127² = 48387 from white and 3 * 128² = 49152 from
    // black, so it becomes white.
    return dist(rgb, colors[1]) < dist(rgb, colors[0]) ? 0xFFFFFFu : 0u;
}

// Takes ownership in every case: on failure the object is destroyed on return and the result is 0.
// On success the object also learns its own full handle, which selection and erasing rely on.
std::uint32_t Register(std::unique_ptr<Object> object) {
    Registry& r = Reg();
    const std::uint32_t v = r.table.Add(object.get());
    // A table number that already has the top bit could not be told apart once kOwnBit is added,
    // so it is given back and the call fails.
    if (v == 0 || (v & kOwnBit)) {
        if (v != 0) r.table.Remove(v);
        return 0;
    }
    object->handle = v | kOwnBit;
    r.objects.emplace(object->handle, std::move(object));
    return v | kOwnBit;
}

// Gives a borrowed pointer, valid until Erase removes the object, and so only while the lock is
// held. Handles without kOwnBit are turned away before the table is asked.
Object* Find(std::uint32_t handle) {
    if (!(handle & kOwnBit)) return nullptr;
    return Reg().table.Find(handle & ~kOwnBit);
}

Dc* FindDc(HDC hdc) {
    Ready();
    return FindAs<Dc>(Value(hdc), Kind::Dc);
}

// Resolves both kinds of bitmap handle. One made here is looked up directly; a loaded one is
// answered by its drawing side, an ordinary Bitmap built from the image on first use and cached
// until DeleteHook removes it. Even a mere query can therefore create an object.
Bitmap* FindBitmap(std::uint32_t handle) {
    Registry& r = Ready();
    if (handle & kOwnBit) return FindAs<Bitmap>(handle, Kind::Bitmap);
    auto side = r.resourceSides.find(handle);
    if (side != r.resourceSides.end()) return FindAs<Bitmap>(side->second, Kind::Bitmap);
    const win32::DibImage* image = win32::ImageOf(HandleOf<HANDLE>(handle));
    // Images that carry a mask are not treated as bitmaps.
    if (image == nullptr || !image->mask.empty()) return nullptr;
    Picture pic;
    if (!PictureOf(*image, pic)) return nullptr;
    auto b = std::make_unique<Bitmap>();
    const bool mono = image->bitCount == 1;
    if (!b->surface.Allocate(pic.width, pic.height, mono ? 1 : 32)) return nullptr;
    // The image's colour entries are stored blue, green, red, spare, so the bytes 10 20 30 00
    // (hex) become 0x302010. With fewer than two entries the surface keeps the colours it was
    // created with.
    if (mono && image->colors.size() >= 8)
        for (int i = 0; i < 2; ++i)
            b->surface.colors[i] = static_cast<std::uint32_t>(image->colors[4 * i]) |
                                   static_cast<std::uint32_t>(image->colors[4 * i + 1]) << 8 |
                                   static_cast<std::uint32_t>(image->colors[4 * i + 2]) << 16;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const std::uint32_t rgb = pic.argb[static_cast<std::size_t>(y) * pic.width + x] & 0xFFFFFFu;
            // Monochrome pixels come back from the picture as colours and are mapped to bits
            // again: an exact match with entry 1 gives 1, anything else 0.
            b->surface.Put(x, y, mono ? (rgb == b->surface.colors[1] ? 1u : 0u) : rgb);
        }
    // Lets SelectObject hand back the loaded handle instead of the side's own.
    b->resource = handle;
    const std::uint32_t h = Register(std::move(b));
    if (h == 0) return nullptr;
    r.resourceSides.emplace(handle, h);
    return FindAs<Bitmap>(h, Kind::Bitmap);
}

std::uint32_t Value(const void* h) {
    const auto v = reinterpret_cast<std::uintptr_t>(h);
    // Handles are 32-bit values, so a wider pointer becomes 0 rather than being cut down to some
    // other object's number.
    return v > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(v);
}

// The index is not checked here; callers pass a stock constant or test the range first.
std::uint32_t StockHandle(int index) { return Ready().stock[index]; }

Surface* SurfaceOf(Dc& dc) {
    Bitmap* b = FindAs<Bitmap>(dc.state.bitmap, Kind::Bitmap);
    return b == nullptr ? nullptr : &b->surface;
}

std::uint32_t RgbOf(COLORREF c) {
    // COLORREF keeps red in the low byte, so the return line swaps red and blue. A top byte of 1
    // marks a palette index, wrapped to twenty entries. PALETTEINDEX(13) picks 0xFF0000, which is
    // turned to 0x0000FF here and back to 0xFF0000 below.
    const std::uint32_t bgr = (c >> 24) == 1 ? ColorOfRgb(kPalette[(c & 0xFFFF) % 20]) : c & 0xFFFFFFu;
    return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

COLORREF ColorOfRgb(std::uint32_t rgb) { return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF); }

std::uint32_t SysRgb(int index) { return RgbOf(GetSysColor(index)); }

RECT DrawBounds(Dc& dc) { return DrawBounds(dc, SurfaceOf(dc)); }

// Without a surface the rectangle is empty, so nothing would be drawn. The clip is applied in the
// bitmap's own pixels, without adding the DC's origin.
RECT DrawBounds(const Dc& dc, const Surface* s) {
    RECT all{0, 0, s ? s->width : 0, s ? s->height : 0};
    if (dc.hasClip) Clip(all, dc.clip);
    return all;
}

Paint SolidPaint(Dc& dc, COLORREF color) { return SolidPaint(SurfaceOf(dc), color); }

Paint SolidPaint(const Surface* s, COLORREF color) {
    Paint p;
    p.value = s ? s->ValueOfRgb(RgbOf(color)) : 0;
    return p;
}

// Turns a brush into pixel values for the DC's current bitmap. A pattern is converted with the
// text and background colours of this moment, so the result goes stale if those colours or the
// bitmap change.
Paint Realise(Dc& dc, const Brush* brush) {
    Paint p;
    if (brush == nullptr || brush->style == BS_NULL) {
        p.none = true;
        return p;
    }
    Surface* s = SurfaceOf(dc);
    if (brush->style != BS_PATTERN || s == nullptr) return SolidPaint(s, brush->color);
    const Surface& pat = brush->pattern;
    p.solid = false;
    p.w = pat.width;
    p.h = pat.height;
    // The brush origin is relative to the DC, so the DC's place within the bitmap is added to
    // anchor the pattern.
    p.org = {dc.state.brushOrg.x + dc.origin.x, dc.state.brushOrg.y + dc.origin.y};
    p.values.resize(static_cast<std::size_t>(p.w) * p.h);
    const std::uint32_t fore = s->ValueOfRgb(RgbOf(dc.state.text));
    const std::uint32_t back = s->ValueOfRgb(RgbOf(dc.state.bk));
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            p.values[static_cast<std::size_t>(y) * p.w + x] =
                pat.bpp == 1 ? (pat.Value(x, y) ? back : fore) : s->ValueOfRgb(pat.Rgb(x, y));
    return p;
}

std::uint8_t Rop3OfRop2(int rop2) {
    // Win32 numbers the sixteen modes so that the mode minus 1 is the truth table itself. Clamping
    // matters because SetROP2 stores any value it is given.
    const int t = std::clamp(rop2, 1, 16) - 1;  // bit (p * 2 + d)
    std::uint8_t code = 0;
    for (int i = 0; i < 8; ++i) {
        // Bit i of a ternary code is the result for pattern = bit 2, source = bit 1 and
        // destination = bit 0 of i. The source is ignored. R2_COPYPEN is 13, so t is 1100 in
        // binary, the result follows the pen alone and the code is 0xF0; R2_XORPEN gives 0x5A.
        const int p = i >> 2 & 1, d = i & 1;
        if (t >> (p * 2 + d) & 1) code = static_cast<std::uint8_t>(code | 1 << i);
    }
    return code;
}

}  // namespace gdi::detail

using namespace gdi::detail;

namespace {

std::uint32_t NewDc(bool memory) {
    auto dc = std::make_unique<Dc>();
    dc->memory = memory;
    // The object stays at the same address when its ownership moves into the registry, so this
    // pointer is still good after Register.
    Dc* raw = dc.get();
    const std::uint32_t h = Register(std::move(dc));
    if (h == 0) return 0;
    Registry& r = Ready();
    DefaultState(r, *raw);
    return h;
}

HBITMAP NewBitmap(int w, int h, int bpp, std::size_t align, bool bottomUp, const void* bits) {
    auto b = std::make_unique<Bitmap>();
    if (!b->surface.Allocate(w, h, bpp, align)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    b->surface.bottomUp = bottomUp;
    // Copies all rows in one go, so the caller's data must have the same stride and hold stride
    // times height bytes. A 17 by 3 monochrome bitmap with 2-byte alignment reads 12 bytes.
    if (bits != nullptr) std::memcpy(b->surface.Bytes(), bits, b->surface.size);
    return HandleOf<HBITMAP>(Register(std::move(b)));
}

}  // namespace

HDC CreateCompatibleDC(HDC) {
    std::lock_guard<std::mutex> lock(Lock());
    Ready();
    const std::uint32_t h = NewDc(true);
    Dc* dc = FindAs<Dc>(h, Kind::Dc);
    if (dc == nullptr) return nullptr;
    dc->state.bitmap = 0;
    Object* bm = Find(Reg().defaultBitmap);
    // The slot is empty and the default bitmap is shared, so raising the count is all a selection
    // needs; no holder is recorded.
    ++bm->selections;
    dc->state.bitmap = Reg().defaultBitmap;
    return HandleOf<HDC>(h);
}

BOOL DeleteDC(HDC hdc) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return FALSE;
    // Selections are released while the DC still exists, and Erase then destroys it.
    ReleaseAll(*dc);
    Erase(dc->handle);
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return nullptr;
    Surface* s = SurfaceOf(*dc);
    // The depth follows the bitmap now selected. A new memory DC holds the monochrome default, so
    // asking with it gives a 1-bit bitmap; a DC for a 32-bit surface gives 32.
    return NewBitmap(cx, cy, s ? s->bpp : 32, 4, false, nullptr);
}

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
    std::lock_guard<std::mutex> lock(Lock());
    Ready();
    if (nPlanes != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // CreateBitmap data has rows padded to 2 bytes, hence the alignment. Depths other than 1 and
    // 32 are refused by Surface::Allocate.
    return NewBitmap(nWidth, nHeight, static_cast<int>(nBitCount), 2, false, lpBits);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT, void** ppvBits, HANDLE, DWORD) {
    std::lock_guard<std::mutex> lock(Lock());
    Ready();
    // Cleared first, so every failure below leaves the caller with a null pointer.
    if (ppvBits) *ppvBits = nullptr;
    // INT32_MIN is refused because the negation below would overflow.
    if (pbmi == nullptr || pbmi->bmiHeader.biCompression != BI_RGB || pbmi->bmiHeader.biHeight == INT32_MIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = pbmi->bmiHeader;
    // A positive height means the bottom row comes first, a negative one the top row. A height of
    // 0 goes through as 0 and is refused by Surface::Allocate.
    const bool bottomUp = h.biHeight > 0;
    HBITMAP b = NewBitmap(h.biWidth, bottomUp ? h.biHeight : -h.biHeight, h.biBitCount, 4, bottomUp, nullptr);
    Bitmap* bm = b ? FindAs<Bitmap>(Value(b), Kind::Bitmap) : nullptr;
    if (bm == nullptr) return nullptr;
    if (h.biBitCount == 1)
        for (int i = 0; i < 2; ++i) {
            const RGBQUAD& q = pbmi->bmiColors[i];
            bm->surface.colors[i] = static_cast<std::uint32_t>(q.rgbRed) << 16 |
                                    static_cast<std::uint32_t>(q.rgbGreen) << 8 | q.rgbBlue;
        }
    // The caller writes straight into the surface's own storage, so the pointer lasts only as long
    // as the bitmap.
    if (ppvBits) *ppvBits = bm->surface.Bytes();
    return b;
}

int GetObjectW(HANDLE h, int c, LPVOID pv) {
    std::lock_guard<std::mutex> lock(Lock());
    Ready();
    const std::uint32_t v = Value(h);
    Object* o = Find(v);
    // A value that is not an object made here may still be a loaded bitmap, which is then
    // described through its side.
    Bitmap* bm = o == nullptr ? FindBitmap(v) : o->kind == Kind::Bitmap ? static_cast<Bitmap*>(o) : nullptr;
    if (bm != nullptr) {
        if (pv == nullptr) return sizeof(BITMAP);
        if (c < static_cast<int>(sizeof(BITMAP))) return 0;
        BITMAP out{0, bm->surface.width, bm->surface.height, static_cast<LONG>(bm->surface.stride), 1,
                   static_cast<WORD>(bm->surface.bpp), nullptr};
        std::memcpy(pv, &out, sizeof out);
        return sizeof out;
    }
    if (o == nullptr) return 0;
    // Applies the size rules used for bitmaps above to the other structures: a null buffer asks
    // for the size needed, a buffer that is too small gets 0 and no data.
    auto give = [&](const auto& value) {
        if (pv == nullptr) return static_cast<int>(sizeof value);
        if (c < static_cast<int>(sizeof value)) return 0;
        std::memcpy(pv, &value, sizeof value);
        return static_cast<int>(sizeof value);
    };
    switch (o->kind) {
        case Kind::Pen: {
            auto* p = static_cast<Pen*>(o);
            return give(LOGPEN{p->style, POINT{p->width, 0}, p->color});
        }
        case Kind::Brush: {
            auto* b = static_cast<Brush*>(o);
            return give(LOGBRUSH{b->style, b->color, 0});
        }
        case Kind::Font: return give(static_cast<Font*>(o)->log);
        default: return 0;
    }
}

DWORD GetObjectType(HGDIOBJ h) {
    std::lock_guard<std::mutex> lock(Lock());
    Ready();
    Object* o = Find(Value(h));
    // The lookup builds a side if the handle is a loaded bitmap that has not been used yet.
    if (o == nullptr) return FindBitmap(Value(h)) ? OBJ_BITMAP : 0;
    switch (o->kind) {
        case Kind::Dc: return static_cast<Dc*>(o)->memory ? OBJ_MEMDC : OBJ_DC;
        case Kind::Bitmap: return OBJ_BITMAP;
        case Kind::Brush: return OBJ_BRUSH;
        case Kind::Pen: return OBJ_PEN;
        case Kind::Font: return OBJ_FONT;
        case Kind::Palette: return OBJ_PAL;
    }
    return 0;
}

HGDIOBJ GetStockObject(int i) {
    std::lock_guard<std::mutex> lock(Lock());
    if (i < 0 || i > DC_PEN) return nullptr;
    return HandleOf<HGDIOBJ>(StockHandle(i));
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return nullptr;
    const std::uint32_t v = Value(h);
    Object* o = Find(v);
    if (o == nullptr) {
        Bitmap* side = FindBitmap(v);
        if (side == nullptr) return nullptr;
        o = side;
    }
    if (o->kind == Kind::Dc || o->kind == Kind::Palette) return nullptr;
    std::uint32_t& slot = SlotFor(dc->state, o->kind);
    const std::uint32_t old = slot;
    // Selects by the object's own handle, not the caller's, so for a loaded bitmap the slot holds
    // the side.
    if (!SelectInto(*dc, slot, o->handle)) return o->kind == Kind::Bitmap ? nullptr : HGDI_ERROR;
    // A loaded bitmap's side answers as the loaded handle.
    Bitmap* ob = FindAs<Bitmap>(old, Kind::Bitmap);
    return HandleOf<HGDIOBJ>(ob != nullptr && ob->resource ? ob->resource : old);
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return nullptr;
    switch (type) {
        case OBJ_PEN: return HandleOf<HGDIOBJ>(dc->state.pen);
        case OBJ_BRUSH: return HandleOf<HGDIOBJ>(dc->state.brush);
        case OBJ_FONT: return HandleOf<HGDIOBJ>(dc->state.font);
        case OBJ_BITMAP: return HandleOf<HGDIOBJ>(dc->state.bitmap);
        default: return nullptr;
    }
}

int SaveDC(HDC hdc) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return 0;
    // Copies the handles without raising any counts, so an object named only in a saved state can
    // be deleted. RestoreDC deals with that case.
    dc->saved.push_back(dc->state);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int nSavedDC) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return FALSE;
    const int depth = static_cast<int>(dc->saved.size());
    // Negative numbers count back from the newest state. With 3 saved, -1 means level 3 and -2
    // level 2; 0 is refused. Restoring level 2 drops levels 2 and 3 and leaves 1 saved.
    const int level = nSavedDC < 0 ? depth + 1 + nSavedDC : nSavedDC;
    if (level < 1 || level > depth) return FALSE;
    const DcState want = dc->saved[static_cast<std::size_t>(level - 1)];
    dc->saved.resize(static_cast<std::size_t>(level - 1));
    DcState next = want;
    // The present handles are kept at first, because they are the ones counted as selected.
    // Overwriting them with the saved ones would lose those counts; SelectInto swaps them one by
    // one below.
    next.pen = dc->state.pen;
    next.brush = dc->state.brush;
    next.font = dc->state.font;
    next.bitmap = dc->state.bitmap;
    dc->state = next;
    // Objects deleted since the save (they were not selected then) give way
    // to the stock ones.
    auto back = [&](std::uint32_t& slot, std::uint32_t h, std::uint32_t fallback) {
        if (!SelectInto(*dc, slot, h)) SelectInto(*dc, slot, fallback);
    };
    back(dc->state.pen, want.pen, StockHandle(BLACK_PEN));
    back(dc->state.brush, want.brush, StockHandle(WHITE_BRUSH));
    back(dc->state.font, want.font, StockHandle(SYSTEM_FONT));
    // There is no fallback for the bitmap: if it was deleted or another DC has taken it, the
    // present one stays. A surface DC keeps its bitmap throughout.
    if (dc->memory && want.bitmap != 0) SelectInto(*dc, dc->state.bitmap, want.bitmap);
    return TRUE;
}

// Makes a setter and getter pair for one field of the DC's state. The setter stores the value
// unchecked and returns the old one; both return the given failure value for an unknown DC.
#define GDI_DC_FIELD(Set, Get, Type, field, bad)            \
    Type Set(HDC hdc, Type v) {                             \
        std::lock_guard<std::mutex> lock(Lock());           \
        Dc* dc = FindDc(hdc);                               \
        if (dc == nullptr) return bad;                      \
        const Type old = static_cast<Type>(dc->state.field); \
        dc->state.field = v;                                \
        return old;                                         \
    }                                                       \
    Type Get(HDC hdc) {                                     \
        std::lock_guard<std::mutex> lock(Lock());           \
        Dc* dc = FindDc(hdc);                               \
        return dc == nullptr ? bad : static_cast<Type>(dc->state.field); \
    }

GDI_DC_FIELD(SetTextColor, GetTextColor, COLORREF, text, CLR_INVALID)
GDI_DC_FIELD(SetBkColor, GetBkColor, COLORREF, bk, CLR_INVALID)
GDI_DC_FIELD(SetBkMode, GetBkMode, int, bkMode, 0)
GDI_DC_FIELD(SetROP2, GetROP2, int, rop2, 0)
#undef GDI_DC_FIELD

namespace {

// Sets a field of the DC's state to an accepted value; the old value, or
// `bad` for a bad DC or value.
template <class T>
T Exchange(HDC hdc, T DcState::*field, T value, bool accepted, T bad) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    // Each caller works out whether the value is acceptable before the call; a refused value
    // leaves the state untouched.
    if (dc == nullptr || !accepted) return bad;
    const T old = dc->state.*field;
    dc->state.*field = value;
    return old;
}

}  // namespace

int SetPolyFillMode(HDC hdc, int mode) {
    // Both valid modes are nonzero, so a result of 0 can only mean failure.
    return Exchange(hdc, &DcState::fillMode, mode, mode == ALTERNATE || mode == WINDING, 0);
}

int SetStretchBltMode(HDC hdc, int mode) {
    return Exchange(hdc, &DcState::stretchMode, mode, mode >= BLACKONWHITE && mode <= HALFTONE, 0);
}

UINT SetTextAlign(HDC hdc, UINT align) { return Exchange(hdc, &DcState::align, align, true, UINT{GDI_ERROR}); }

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    if (dc == nullptr) return FALSE;
    // The old origin is optional and is written before it is replaced.
    if (old) *old = dc->state.brushOrg;
    dc->state.brushOrg = {x, y};
    return TRUE;
}

HBRUSH GetSysColorBrush(int index) {
    std::lock_guard<std::mutex> lock(Lock());
    if (index < 0 || index > COLOR_INFOBK) return nullptr;
    // Gives the same shared brush on each call. It is a stock object, so the caller may delete it
    // without effect.
    return HandleOf<HBRUSH>(Ready().sysBrushes[index]);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    LOGBRUSH lb{BS_SOLID, color, 0};
    // Takes no lock here, since CreateBrushIndirect does so and the mutex cannot be locked twice
    // by one thread.
    return CreateBrushIndirect(&lb);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush) {
    std::lock_guard<std::mutex> lock(Lock());
    Ready();
    // Only solid and null brushes are made this way; pattern brushes come from CreatePatternBrush.
    if (plbrush == nullptr || (plbrush->lbStyle != BS_SOLID && plbrush->lbStyle != BS_NULL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = std::make_unique<Brush>();
    b->style = plbrush->lbStyle;
    b->color = plbrush->lbColor;
    return HandleOf<HBRUSH>(Register(std::move(b)));
}

HBRUSH CreatePatternBrush(HBITMAP hbm) {
    std::lock_guard<std::mutex> lock(Lock());
    Ready();
    Bitmap* bm = FindBitmap(Value(hbm));
    if (bm == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto b = std::make_unique<Brush>();
    b->style = BS_PATTERN;
    // The pixels are copied, so the bitmap may be redrawn or deleted afterwards without changing
    // the brush.
    b->pattern = bm->surface;
    return HandleOf<HBRUSH>(Register(std::move(b)));
}

HPEN CreatePen(int style, int width, COLORREF color) {
    LOGPEN lp{static_cast<UINT>(style), POINT{width, 0}, color};
    return CreatePenIndirect(&lp);
}

HPEN CreatePenIndirect(const LOGPEN* plpen) {
    std::lock_guard<std::mutex> lock(Lock());
    Ready();
    // The style is unsigned, so a negative one given to CreatePen, such as -1, becomes a huge
    // number and fails this test too.
    if (plpen == nullptr || plpen->lopnStyle > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_unique<Pen>();
    p->style = plpen->lopnStyle;
    // Width 0 becomes 1 and 5000 becomes 1024; GetObjectW reports the adjusted width.
    p->width = std::clamp(static_cast<int>(plpen->lopnWidth.x), 1, 1024);
    p->color = plpen->lopnColor;
    return HandleOf<HPEN>(Register(std::move(p)));
}

HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
    std::lock_guard<std::mutex> lock(Lock());
    Ready();
    if (lplf == nullptr) return nullptr;
    auto f = std::make_unique<Font>();
    f->log = *lplf;
    // The caller's face name may fill the whole array without a terminator, so the last character
    // is forced to zero.
    f->log.lfFaceName[LF_FACESIZE - 1] = 0;
    return HandleOf<HFONT>(Register(std::move(f)));
}

HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                  DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
    LOGFONTW lf{};
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
    // Compared with zero before narrowing, so a flag value of 256 counts as set instead of being
    // cut to 0.
    lf.lfItalic = static_cast<BYTE>(bItalic != 0);
    lf.lfUnderline = static_cast<BYTE>(bUnderline != 0);
    lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut != 0);
    lf.lfCharSet = static_cast<BYTE>(iCharSet);
    lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
    lf.lfQuality = static_cast<BYTE>(iQuality);
    lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
    // Copies at most LF_FACESIZE - 1 characters. The structure starts zeroed, so the name is
    // always terminated, and a null name leaves it empty.
    for (int i = 0; pszFaceName && pszFaceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = pszFaceName[i];
    return CreateFontIndirectW(&lf);
}

namespace gdi {

HDC CreateSurfaceDC(HBITMAP bitmap, POINT origin, const RECT& clip) {
    std::lock_guard<std::mutex> lock(Lock());
    Ready();
    Bitmap* bm = FindBitmap(Value(bitmap));
    // selectedIn is set only by a memory DC, so this refuses a bitmap being drawn on through one
    // while still letting several surface DCs share it.
    if (bm == nullptr || bm->selectedIn != 0) return nullptr;
    const std::uint32_t h = NewDc(false);
    Dc* dc = FindAs<Dc>(h, Kind::Dc);
    if (dc == nullptr) return nullptr;
    // Surface DCs share their bitmap (the windows of one picture); it stays
    // alive while any holds it.
    ++bm->selections;
    // Set directly because SelectInto refuses bitmaps for surface DCs. ReleaseSurfaceDC takes the
    // matching count back through ReleaseAll.
    dc->state.bitmap = bm->handle;
    dc->origin = origin;
    dc->hasClip = true;
    dc->clip = clip;
    return HandleOf<HDC>(h);
}

BOOL ReleaseSurfaceDC(HDC hdc) {
    std::lock_guard<std::mutex> lock(Lock());
    Dc* dc = FindDc(hdc);
    // Memory DCs are refused here and must go through DeleteDC.
    if (dc == nullptr || dc->memory) return FALSE;
    ReleaseAll(*dc);
    Erase(dc->handle);
    return TRUE;
}

// Counts DCs and the drawing sides of loaded bitmaps too, so it can rise after a mere query of a
// loaded bitmap.
std::size_t LiveObjects() {
    std::lock_guard<std::mutex> lock(Lock());
    std::size_t n = 0;
    for (const auto& [h, o] : Ready().objects)
        if (!o->stock) ++n;
    return n;
}

std::string DescribeLiveObjects() {
    std::lock_guard<std::mutex> lock(Lock());
    // Indexed by the numeric value of Kind, so the names must stay in the order of that
    // enumeration and grow with it.
    static const char* const kNames[] = {"DC", "bitmap", "brush", "pen", "font", "palette"};
    std::vector<std::uint32_t> handles;
    for (const auto& [h, o] : Ready().objects)
        if (!o->stock) handles.push_back(h);
    // The map has no fixed order; sorting by handle makes the text repeatable for the same set of
    // objects.
    std::sort(handles.begin(), handles.end());
    std::string out;
    char line[64];
    for (std::uint32_t h : handles) {
        std::snprintf(line, sizeof line, "%s 0x%08x\n", kNames[static_cast<int>(Find(h)->kind)], h);
        out += line;
    }
    return out;
}

// A 64-bit FNV-1a hash of a bitmap's size, depth and pixels, or 0 if there is no such bitmap.
// Pixels are read by position, so row padding does not count. The two colours of a 1-bit bitmap
// are left out: equal bits give equal hashes whatever the colours.
std::uint64_t PixelHash(HBITMAP bitmap) {
    std::lock_guard<std::mutex> lock(Lock());
    Ready();
    Bitmap* bm = FindBitmap(Value(bitmap));
    if (bm == nullptr) return 0;
    const Surface& s = bm->surface;
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            // Bytes are taken low end first by shifting, so the result does not depend on the
            // machine's byte order.
            h ^= v >> (8 * i) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    // The size goes in first, so blank bitmaps of 2 by 8 and 4 by 4 are fed in differently
    // although both have 16 equal pixels.
    mix(static_cast<std::uint32_t>(s.width));
    mix(static_cast<std::uint32_t>(s.height));
    mix(static_cast<std::uint32_t>(s.bpp));
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) mix(s.bpp == 32 ? s.Value(x, y) : s.Value(x, y) & 1);
    return h;
}

}  // namespace gdi
