/*
 * Keeps image lists in a handle table and turns bitmaps and icons into plain pixel arrays that can
 * be drawn or handed to other controls. Bitmaps pass through ReadBitmap into one DIB form, from
 * which AddImages cuts cells with Pixel; icons are copied by ImageList_ReplaceIcon. One mutex
 * guards the table, the count of live lists and the lists' contents. Bitmaps are read before it is
 * taken, and drawing works on a copy after it is released.
 */
#include "platform/ui/controls/imagelist.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/gdi/gdi.h"
#include "platform/win32/handles.h"

namespace {

// cx and cy are fixed at creation, and every image holds cx * cy pixels. Of the flags only
// ILC_MASK is tested: it decides whether images carry a transparency array.
struct ImageList {
    int cx = 0, cy = 0;
    UINT flags = 0;
    std::vector<ui::ListImage> images;
};

// Not recursive: a function holding it must not call another public function here that locks it
// again.
std::mutex g_mutex;
win32::HandleTable<ImageList>& Table() {
    // Allocated once and not freed, so the table stays usable while other static objects are being
    // destroyed.
    static auto* t = new win32::HandleTable<ImageList>;
    return *t;
}
std::size_t g_count = 0;

// Call with g_mutex held, and use the result only while it stays held, since ImageList_Destroy
// deletes the list under the same lock.
ImageList* Find(HIMAGELIST h) { return h ? Table().Find(win32::HandleValue(h)) : nullptr; }

// The pixel (x, y) of a loaded DIB, top row first, as 0x00RRGGBB.
std::uint32_t Pixel(const win32::DibImage& d, int x, int y) {
    // A positive height means rows are stored bottom-up: with height 16, y 0 is stored row 15. A
    // negative height means top-down. The caller keeps x and y inside the image.
    const int height = d.height < 0 ? -d.height : d.height;
    const int row = d.height < 0 ? y : height - 1 - y;
    // Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, which take 8 words
    // or 32 bytes.
    const std::size_t stride = (static_cast<std::size_t>(d.width) * d.bitCount + 31) / 32 * 4;
    const std::size_t off = static_cast<std::size_t>(row) * stride;
    // A row not wholly inside the data reads as black, so a truncated bitmap causes no read past
    // its end.
    if (off + stride > d.bits.size()) return 0;
    const std::uint8_t* p = d.bits.data() + off;
    // Colour table entries are four bytes, blue first. An index beyond the table gives black.
    auto fromTable = [&](std::size_t i) -> std::uint32_t {
        if (i * 4 + 3 > d.colors.size()) return 0;
        const std::uint8_t* c = d.colors.data() + i * 4;
        return (static_cast<std::uint32_t>(c[2]) << 16) | (static_cast<std::uint32_t>(c[1]) << 8) | c[0];
    };
    switch (d.bitCount) {
        // The leftmost pixel is the highest bit: x 10 is in byte 1, shifted right by 5. With 4
        // bits an even x takes the high half of the byte.
        case 1: return fromTable((p[x / 8] >> (7 - x % 8)) & 1);
        case 4: return fromTable((p[x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
        case 8: return fromTable(p[x]);
        case 24: return (static_cast<std::uint32_t>(p[x * 3 + 2]) << 16) | (static_cast<std::uint32_t>(p[x * 3 + 1]) << 8) | p[x * 3];
        case 32: return (static_cast<std::uint32_t>(p[x * 4 + 2]) << 16) | (static_cast<std::uint32_t>(p[x * 4 + 1]) << 8) | p[x * 4];
        default: return 0;
    }
}

int Height(const win32::DibImage& d) { return d.height < 0 ? -d.height : d.height; }

// A bitmap as a DIB: a loaded resource's own, or a drawing-library bitmap's
// pixels read into a 32-bit top-down copy. False for neither.
bool ReadBitmap(HBITMAP bmp, win32::DibImage& out) {
    if (const win32::DibImage* d = win32::ImageOf(bmp)) {
        out = *d;
        return true;
    }
    BITMAP bm{};
    // Refused before out is touched; the size bound also limits the buffer and the pixel-by-pixel
    // copy below.
    if (!bmp || !GetObjectW(bmp, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0 || bm.bmWidth > 4096 ||
        bm.bmHeight > 4096)
        return false;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return false;
    HGDIOBJ old = SelectObject(dc, bmp);
    out.width = bm.bmWidth;
    // The negative height tells Pixel that the rows filled below run top-down.
    out.height = -bm.bmHeight;
    out.bitCount = 32;
    out.colors.clear();
    out.bits.resize(static_cast<std::size_t>(bm.bmWidth) * bm.bmHeight * 4);
    for (int y = 0; y < bm.bmHeight; ++y)
        for (int x = 0; x < bm.bmWidth; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            std::uint8_t* p = out.bits.data() + (static_cast<std::size_t>(y) * bm.bmWidth + x) * 4;
            // A COLORREF has red in its low byte, while Pixel expects blue first: 0x00112233 is
            // stored as 11 22 33 00 and read back as 0x332211.
            p[0] = static_cast<std::uint8_t>(c >> 16);  // blue
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c);
            p[3] = 0;
        }
    // The bitmap must leave the DC before the DC is deleted; while selected it could not be used
    // in another one.
    SelectObject(dc, old);
    DeleteDC(dc);
    return true;
}

// Images cut from the bitmap left to right; the mask from a mask bitmap
// (white: transparent) or from a colour.
int AddImages(ImageList& l, const win32::DibImage& img, const win32::DibImage* mask, COLORREF maskColour, bool byColour) {
    // The bitmap must hold at least one full cell, or nothing is added.
    if (l.cx <= 0 || l.cy <= 0 || img.width < l.cx || Height(img) < l.cy) return -1;
    // A remainder is ignored: a width of 70 with cx 16 gives 4 images and leaves the last 6
    // columns. Rows below cy are unused too.
    const int n = img.width / l.cx;
    const int first = static_cast<int>(l.images.size());
    // Swaps red and blue so the COLORREF compares with Pixel's 0x00RRGGBB: pure red 0x0000FF
    // becomes 0xFF0000.
    const std::uint32_t key = ((maskColour & 0xFF) << 16) | (maskColour & 0xFF00) | ((maskColour >> 16) & 0xFF);
    for (int k = 0; k < n; ++k) {
        ui::ListImage li;
        li.pixels.resize(static_cast<std::size_t>(l.cx) * l.cy);
        // Without ILC_MASK the array stays empty, which ImageList_Draw takes as fully opaque. With
        // it, pixels start opaque and stay so where a smaller mask bitmap does not reach.
        if (l.flags & ILC_MASK) li.transparent.assign(li.pixels.size(), 0);
        for (int y = 0; y < l.cy; ++y)
            for (int x = 0; x < l.cx; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * l.cx + x;
                li.pixels[i] = Pixel(img, k * l.cx + x, y);
                if (!(l.flags & ILC_MASK)) continue;
                if (byColour) li.transparent[i] = li.pixels[i] == key;
                else if (mask && k * l.cx + x < mask->width && y < Height(*mask))
                    li.transparent[i] = (Pixel(*mask, k * l.cx + x, y) & 0xFFFFFF) != 0;
            }
        // Pixels matched by the colour are turned black once marked, so the key colour does not
        // remain in the stored image.
        if (byColour && (l.flags & ILC_MASK))
            for (std::size_t i = 0; i < li.pixels.size(); ++i)
                if (li.transparent[i]) li.pixels[i] = 0;
        l.images.push_back(std::move(li));
    }
    return first;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int) {
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
    auto l = std::make_unique<ImageList>();
    l->cx = cx;
    l->cy = cy;
    l->flags = flags;
    // Only a reservation: the clamp stops a negative or huge hint from failing, and the list still
    // grows past 1024.
    l->images.reserve(static_cast<std::size_t>(std::clamp(cInitial, 0, 1024)));
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::uint32_t h = Table().Add(l.release());
    ++g_count;
    return win32::HandleFromValue<HIMAGELIST>(h);
}

BOOL ImageList_Destroy(HIMAGELIST himl) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Taking the handle out of the table first means a second destroy finds nothing and returns
    // FALSE.
    ImageList* l = himl ? Table().Remove(win32::HandleValue(himl)) : nullptr;
    if (!l) return FALSE;
    delete l;
    --g_count;
    return TRUE;
}

int ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask) {
    // Both bitmaps are read before locking, so the slow pixel copies do not hold up other lists. A
    // mask that cannot be read counts as no mask.
    win32::DibImage img, m;
    if (!ReadBitmap(image, img)) return -1;
    const bool hasMask = mask && ReadBitmap(mask, m);
    std::lock_guard<std::mutex> lock(g_mutex);
    ImageList* l = Find(himl);
    return l ? AddImages(*l, img, hasMask ? &m : nullptr, 0, false) : -1;
}

int ImageList_AddMasked(HIMAGELIST himl, HBITMAP image, COLORREF crMask) {
    win32::DibImage img;
    if (!ReadBitmap(image, img)) return -1;
    std::lock_guard<std::mutex> lock(g_mutex);
    ImageList* l = Find(himl);
    return l ? AddImages(*l, img, nullptr, crMask, true) : -1;
}

int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON icon) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ImageList* l = Find(himl);
    const win32::DibImage* img = win32::ImageOf(icon);
    // -1 is let through here because it means append; replacing needs an existing index.
    if (!l || !img || i < -1 || i >= static_cast<int>(l->images.size())) return -1;
    ui::ListImage li;
    li.pixels.resize(static_cast<std::size_t>(l->cx) * l->cy);
    // Starts transparent, unlike AddImages: a 16 x 16 icon in a 32 x 32 list fills the top left
    // corner and the rest stays see-through. A larger icon is cropped, not scaled.
    if (l->flags & ILC_MASK) li.transparent.assign(li.pixels.size(), 1);
    const int w = std::min(l->cx, img->width), hgt = std::min(l->cy, Height(*img));
    // The mask has one bit per pixel in rows padded to 32 bits, so a width of 48 takes 8 bytes.
    const std::size_t maskStride = (static_cast<std::size_t>(img->width) + 31) / 32 * 4;
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t k = static_cast<std::size_t>(y) * l->cx + x;
            li.pixels[k] = Pixel(*img, x, y);
            if (l->flags & ILC_MASK) {
                // The AND mask is bottom-up; a set bit is transparent.
                const std::size_t off = static_cast<std::size_t>(Height(*img) - 1 - y) * maskStride + x / 8;
                // Where the icon's mask data ends early, the pixel counts as opaque.
                li.transparent[k] = off < img->mask.size() ? (img->mask[off] >> (7 - x % 8)) & 1 : 0;
            }
        }
    if (i == -1) {
        l->images.push_back(std::move(li));
        return static_cast<int>(l->images.size()) - 1;
    }
    l->images[static_cast<std::size_t>(i)] = std::move(li);
    return i;
}

BOOL ImageList_Remove(HIMAGELIST himl, int i) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ImageList* l = Find(himl);
    if (!l || i < -1 || i >= static_cast<int>(l->images.size())) return FALSE;
    // Erasing one image moves the later ones down, so indexes held by callers above i shift by
    // one.
    if (i == -1) l->images.clear();
    else l->images.erase(l->images.begin() + i);
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST himl) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ImageList* l = Find(himl);
    return l ? static_cast<int>(l->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ImageList* l = Find(himl);
    if (!l || !cx || !cy) return FALSE;
    *cx = l->cx;
    *cy = l->cy;
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT) {
    ui::ListImage img;
    int cx = 0, cy = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ImageList* l = Find(himl);
        if (!l || i < 0 || i >= static_cast<int>(l->images.size()) || !hdcDst) return FALSE;
        // Copied under the lock so that the pixel calls below run without it, and a list destroyed
        // or changed meanwhile does not affect this drawing.
        img = l->images[static_cast<std::size_t>(i)];
        cx = l->cx;
        cy = l->cy;
    }
    for (int yy = 0; yy < cy; ++yy)
        for (int xx = 0; xx < cx; ++xx) {
            const std::size_t k = static_cast<std::size_t>(yy) * cx + xx;
            if (!img.transparent.empty() && img.transparent[k]) continue;
            const std::uint32_t p = img.pixels[k];
            // Stored pixels have red on top; RGB puts it back in the low byte for the COLORREF.
            SetPixel(hdcDst, x + xx, y + yy, RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
        }
    return TRUE;
}

namespace ui {

const ListImage* ImageListImage(HIMAGELIST himl, int i) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ImageList* l = Find(himl);
    if (!l || i < 0 || i >= static_cast<int>(l->images.size())) return nullptr;
    return &l->images[static_cast<std::size_t>(i)];
}

std::size_t ImageListCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_count;
}

}  // namespace ui
