// Icons and bitmaps loaded from resources, drawn: DrawIconEx 16 x 16 and
// stretched, a loaded bitmap selected, and not freed while it is.
#include "platform/win32/bytes.h"
#include "platform/win32/module.h"
#include "platform/win32/resfile.h"
#include "platform/win32/resource.h"
#include "platform/win32/resource_layouts.h"
#include "tests/platform/gdi/GdiTest.h"

namespace {

using gditest::Gdi;

// Colour k of the icon's table.
COLORREF Entry(int k) { return k == 0 ? RGB(0, 0, 0) : RGB(k * 15, 255 - k * 15, 40); }
// The icon's pixel (top-down): the left half transparent with colour 0.
int IndexAt(int x, int y) { return x < 8 ? 0 : 1 + (x + y) % 15; }

// Builds the icon's bytes in the order a reader expects: header, 16 colours, colour rows, then
// mask rows.
std::vector<std::uint8_t> IconDib() {
    win32::ByteWriter b;
    b.U32(40);
    b.U32(16);
    // Twice the icon's 16 rows, because the height of an icon's header counts the colour rows and
    // the mask rows together.
    b.U32(32);
    b.U16(1);
    b.U16(4);
    for (int i = 0; i < 6; ++i) b.U32(0);
    for (int k = 0; k < 16; ++k) {
        const COLORREF c = Entry(k);
        b.U8(GetBValue(c));
        b.U8(GetGValue(c));
        b.U8(GetRValue(c));
        b.U8(0);
    }
    // Two pixels share a byte, the left one in the high half: columns 8 and 9 of row 0 have
    // colours 9 and 10 and give 0x9A. Eight bytes a row need no padding.
    for (int row = 15; row >= 0; --row)  // bottom-up
        for (int x = 0; x < 16; x += 2) b.U8(static_cast<std::uint8_t>(IndexAt(x, row) << 4 | IndexAt(x + 1, row)));
    // The low byte is written first and covers the left eight columns. A set mask bit together
    // with black leaves the background as it was, which is why IndexAt gives colour 0 there.
    for (int row = 0; row < 16; ++row) b.U32(0x000000FF);  // bits 0-7 of each row: transparent
    return b.Take();
}

std::vector<std::uint8_t> BitmapDib() {
    win32::ByteWriter b;
    b.U32(40);
    b.U32(2);
    b.U32(1);
    b.U16(1);
    b.U16(24);
    for (int i = 0; i < 6; ++i) b.U32(0);
    for (std::uint8_t v : {3, 2, 1, 6, 5, 4, 0, 0}) b.U8(v);  // (1,2,3) (4,5,6), padded to 8
    return b.Take();
}

// Built on the first call and kept, so the tests share one handle and the resources are registered
// once.
HMODULE Module() {
    static const HMODULE m = [] {
        std::vector<win32::ResourceEntry> entries(3);
        const auto dib = IconDib();
        // The last field names the icon image by its ordinal and must match entries[0].name.
        // Loading group 10 finds this entry, which leads on to icon 1.
        win32::IconGroupEntry g{16, 16, 16, 0, 1, 4, static_cast<std::uint32_t>(dib.size()), 1};
        entries[0].type = win32::ResourceId::Ordinal(win32::kResourceIcon);
        entries[0].name = win32::ResourceId::Ordinal(1);
        entries[0].data = dib;
        entries[1].type = win32::ResourceId::Ordinal(win32::kResourceGroupIcon);
        entries[1].name = win32::ResourceId::Ordinal(10);
        entries[1].data = win32::WriteIconGroup({g});
        entries[2].type = win32::ResourceId::Ordinal(win32::kResourceBitmap);
        entries[2].name = win32::ResourceId::Ordinal(20);
        entries[2].data = BitmapDib();
        for (auto& e : entries) e.language = 0x409;
        HMODULE module = win32::RegisterModule(u"GdiResourceImages");
        const auto table = win32::WriteResourceFile(entries);
        EXPECT_TRUE(win32::RegisterResources(module, table.data(), table.size()));
        return module;
    }();
    return m;
}

// Compares every pixel, with a border one pixel wide around the icon to catch drawing outside it.
TEST_F(Gdi, DrawIconExAtItsSizeAndStretched) {
    HICON icon = static_cast<HICON>(LoadImageW(Module(), MAKEINTRESOURCEW(10), IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(icon, nullptr);
    const COLORREF back = RGB(1, 2, 3);
    for (int size : {16, 32}) {
        HDC dc = Surface(size + 2, size + 2, 32, back);
        ASSERT_TRUE(DrawIconEx(dc, 1, 1, icon, size, size, 0, nullptr, DI_NORMAL));
        for (int y = 0; y < size + 2; ++y)
            for (int x = 0; x < size + 2; ++x) {
                const bool inside = x >= 1 && y >= 1 && x <= size && y <= size;
                // Leads a drawn pixel back to the icon's: at size 32, columns 17 and 18 both give
                // 8, the first opaque column. On the border the values mean nothing, and want
                // tests inside before it uses them.
                const int sx = (x - 1) * 16 / size, sy = (y - 1) * 16 / size;
                const COLORREF want = !inside || sx < 8 ? back : Entry(IndexAt(sx, sy));
                ASSERT_EQ(GetPixel(dc, x, y), want) << size << ": " << x << "," << y;
            }
    }
    EXPECT_TRUE(DestroyIcon(icon));
}

TEST_F(Gdi, LoadedBitmapSelectedIsNotFreed) {
    HBITMAP b = LoadBitmapW(Module(), MAKEINTRESOURCEW(20));
    ASSERT_NE(b, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(b, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 2);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(1, 2, 3));  // stored blue, green, red
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(4, 5, 6));
    // The refused delete must leave the bitmap whole: the handle still finds its image and can
    // still be taken out of the context. Only then does the delete succeed.
    EXPECT_FALSE(DeleteObject(b));  // selected
    EXPECT_NE(win32::ImageOf(b), nullptr);
    EXPECT_EQ(SelectObject(dc, old), reinterpret_cast<HGDIOBJ>(b));  // answers the loaded handle
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_EQ(win32::ImageOf(b), nullptr);
    // After the delete the old handle must be refused, not select a bitmap that is gone.
    EXPECT_EQ(SelectObject(dc, b), nullptr);
    DeleteDC(dc);
}

}  // namespace
