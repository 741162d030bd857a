// Menus, accelerators, icons and bitmaps loaded from compiled resources.
#include "platform/win32/resource_objects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/bytes.h"
#include "platform/win32/error.h"
#include "platform/win32/resfile.h"

namespace {

using win32::ResourceEntry;
using win32::ResourceId;

// All entries get the same language, so a lookup in these tests turns on type and name alone. The
// data comes by value: a named vector such as smallDib is copied, a temporary is moved.
ResourceEntry Entry(std::uint16_t type, std::uint16_t name, std::vector<std::uint8_t> data) {
    ResourceEntry e;
    e.type = ResourceId::Ordinal(type);
    e.name = ResourceId::Ordinal(name);
    e.language = 0x409;
    e.data = std::move(data);
    return e;
}

// A DIB of w × h at bpp (an icon: doubled height and a mask).
std::vector<std::uint8_t> Dib(int w, int h, int bpp, bool icon) {
    // Below 16 bits a pixel a full palette of 2^bpp entries of 4 bytes follows the header: 8 bits
    // give 256 entries, 1024 bytes. Deeper images get none.
    const int colors = bpp < 16 ? 1 << bpp : 0;
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes. The mask holds 1 bit a pixel, so 16 pixels take 4 bytes a row.
    const int stride = (w * bpp + 31) / 32 * 4, mask = (w + 31) / 32 * 4;
    win32::ByteWriter b;
    // The order of these writes is the layout: three 32-bit fields, two of 16 bits and six more of
    // 32 make the 40 bytes named first. The bit count lands at offset 14, which Module()
    // overwrites for bitmap 251.
    b.U32(40);
    b.U32(static_cast<std::uint32_t>(w));
    b.U32(static_cast<std::uint32_t>(icon ? 2 * h : h));
    b.U16(1);
    b.U16(static_cast<std::uint16_t>(bpp));
    for (int i = 0; i < 6; ++i) b.U32(0);
    for (int i = 0; i < colors * 4; ++i) b.U8(static_cast<std::uint8_t>(i));
    for (int i = 0; i < stride * h; ++i) b.U8(static_cast<std::uint8_t>(i * 7));
    if (icon)
        for (int i = 0; i < mask * h; ++i) b.U8(0xFF);
    return b.Take();
}

// The static is filled on the first call and shared by all later ones, so the module is registered
// once however many tests run, in whatever order.
HMODULE Module() {
    static const HMODULE m = [] {
        win32::Menu menu;
        win32::MenuItem popup;
        popup.popup = true;
        popup.text = u"&File";
        // The first field is the type and the third the command id. The entry with no id and no
        // text still counts as an item, so this popup has three and Exit sits at position 2.
        popup.items = {{0, 0, 100, 0, u"&Open", false, {}}, {0, 0, 0, 0, u"", false, {}}, {1, 0, 101, 0, u"E&xit", false, {}}};
        menu.items = {popup, {0, 0, 102, 0, u"&Help", false, {}}};
        win32::IconGroupEntry small{16, 16, 16, 0, 1, 4, 0, 1}, large{32, 32, 0, 0, 1, 32, 0, 2};
        const auto smallDib = Dib(16, 16, 4, true), largeDib = Dib(32, 32, 32, true);
        // The group repeats the byte length of each icon it names, so the images must be built
        // first: 40 + 64 + 128 + 64 = 296 bytes for the small one.
        small.bytesInRes = static_cast<std::uint32_t>(smallDib.size());
        large.bytesInRes = static_cast<std::uint32_t>(largeDib.size());
        std::vector<ResourceEntry> entries = {
            Entry(win32::kResourceMenu, 300, win32::WriteMenu(menu)),
            Entry(win32::kResourceAccelerator, 400, win32::WriteAccelerators({{0x9, 'O', 100}, {0x1, 0x70, 102}})),
            Entry(win32::kResourceIcon, 1, smallDib),
            Entry(win32::kResourceIcon, 2, largeDib),
            Entry(win32::kResourceGroupIcon, 10, win32::WriteIconGroup({small, large})),
            Entry(win32::kResourceBitmap, 201, Dib(5, 3, 1, false)),
            Entry(win32::kResourceBitmap, 204, Dib(5, 3, 4, false)),
            Entry(win32::kResourceBitmap, 208, Dib(5, 3, 8, false)),
            Entry(win32::kResourceBitmap, 224, Dib(5, 3, 24, false)),
        };
        // The whole image is 40 + 3 * 16 = 88 bytes. One byte less leaves the last row incomplete
        // while the header still promises three.
        auto cut = Dib(5, 3, 24, false);
        cut.resize(cut.size() - 1);
        entries.push_back(Entry(win32::kResourceBitmap, 250, cut));
        auto deep = Dib(5, 3, 24, false);
        deep[14] = 7;  // 7 bits a pixel
        entries.push_back(Entry(win32::kResourceBitmap, 251, deep));
        HMODULE module = win32::RegisterModule(u"ResourceObjectsLib");
        const auto table = win32::WriteResourceFile(entries);
        // Registration is expected to succeed even with bitmaps 250 and 251 in the table; their
        // damage shows when they are loaded.
        EXPECT_TRUE(win32::RegisterResources(module, table.data(), table.size()));
        return module;
    }();
    return m;
}

TEST(LoadMenu, LevelsItemsTextsAndDestroy) {
    HMENU menu = LoadMenuW(Module(), MAKEINTRESOURCEW(300));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    EXPECT_EQ(GetMenuItemID(menu, 0), 0xFFFFFFFFu);  // a popup
    EXPECT_EQ(GetMenuItemID(menu, 1), 102u);
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetSubMenu(menu, 1), nullptr);
    EXPECT_EQ(GetMenuItemCount(file), 3);
    EXPECT_EQ(GetMenuItemID(file, 2), 101u);
    WCHAR text[8];
    // A lookup by command reaches into popups: 101 belongs to an item of the File menu but is
    // found through the top one.
    EXPECT_EQ(GetMenuStringW(menu, 101, text, 8, MF_BYCOMMAND), 5);
    EXPECT_EQ(std::u16string(text), u"E&xit");
    // A buffer of 4 takes 3 units and the terminator, so "&File" is cut to "&Fi" and the result
    // counts what was copied.
    EXPECT_EQ(GetMenuStringW(menu, 0, text, 4, MF_BYPOSITION), 3);
    EXPECT_EQ(std::u16string(text), u"&Fi");
    // Without a buffer the result is the full length of the text, terminator not counted.
    EXPECT_EQ(GetMenuStringW(menu, 0, nullptr, 0, MF_BYPOSITION), 5);
    EXPECT_EQ(GetMenuStringW(menu, 999, text, 8, MF_BYCOMMAND), 0);
    ASSERT_NE(win32::MenuItemsOf(file), nullptr);
    EXPECT_EQ((*win32::MenuItemsOf(file))[2].type, 1u);  // GRAYED kept
    EXPECT_FALSE(DestroyMenu(file));  // a popup goes with its menu
    EXPECT_TRUE(DestroyMenu(menu));
    // Both handles are stale now, and fail cleanly.
    EXPECT_EQ(GetMenuItemCount(menu), -1);
    // This call must stay directly before the error check, which reads the code left by the latest
    // failure.
    EXPECT_EQ(GetMenuItemCount(file), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(DestroyMenu(menu));
    // A new menu in the freed slot does not answer to the old handle.
    HMENU again = LoadMenuW(Module(), MAKEINTRESOURCEW(300));
    ASSERT_NE(again, nullptr);
    // Handles must differ between uses of a slot; otherwise an old copy would silently act on the
    // new menu.
    EXPECT_NE(again, menu);
    EXPECT_EQ(GetMenuItemCount(menu), -1);
    EXPECT_TRUE(DestroyMenu(again));
    EXPECT_EQ(LoadMenuW(Module(), MAKEINTRESOURCEW(301)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(LoadAccelerators, CopiesTheTable) {
    HACCEL a = LoadAcceleratorsW(Module(), MAKEINTRESOURCEW(400));
    ASSERT_NE(a, nullptr);
    // A null buffer asks for the number of entries. With a buffer, the count passed in is the
    // limit: 1 copies one of the two, and 4 still gives just 2.
    EXPECT_EQ(CopyAcceleratorTableW(a, nullptr, 0), 2);
    ACCEL keys[4] = {};
    EXPECT_EQ(CopyAcceleratorTableW(a, keys, 1), 1);
    EXPECT_EQ(keys[0].fVirt, 0x9);
    EXPECT_EQ(keys[0].key, 'O');
    EXPECT_EQ(keys[0].cmd, 100);
    EXPECT_EQ(CopyAcceleratorTableW(a, keys, 4), 2);
    EXPECT_EQ(keys[1].fVirt, 0x1);  // the stored end flag is not a key flag
    EXPECT_TRUE(DestroyAcceleratorTable(a));
    EXPECT_EQ(CopyAcceleratorTableW(a, nullptr, 0), 0);
}

TEST(LoadIcon, NearestImageOfTheGroup) {
    HICON icon = LoadIconW(Module(), MAKEINTRESOURCEW(10));
    ASSERT_NE(icon, nullptr);
    // No size was asked for, and the 32 by 32 image of the group is expected. Its stored height is
    // 64, so a height of 32 shows that the mask's half has been taken off.
    const win32::DibImage* image = win32::ImageOf(icon);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->height, 32);
    EXPECT_EQ(image->bitCount, 32);
    EXPECT_EQ(image->mask.size(), 4u * 32);
    // Asking for 16 by 16 picks the other image of the same group. Its 4 bits a pixel mean 16
    // palette entries of 4 bytes.
    HANDLE small = LoadImageW(Module(), MAKEINTRESOURCEW(10), IMAGE_ICON, 16, 16, 0);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(win32::ImageOf(small)->width, 16);
    EXPECT_EQ(win32::ImageOf(small)->colors.size(), 16u * 4);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_TRUE(DestroyIcon(static_cast<HICON>(small)));
    EXPECT_EQ(win32::ImageOf(icon), nullptr);
    EXPECT_EQ(LoadIconW(Module(), MAKEINTRESOURCEW(11)), nullptr);
}

TEST(LoadBitmap, EachDepthAndDamagedOnesRefused) {
    struct Case {
        UINT id;
        std::uint16_t bits;
        // Palette entries, not bytes; the check below multiplies by 4.
        std::size_t colors;
    } cases[] = {{201, 1, 2}, {204, 4, 16}, {208, 8, 256}, {224, 24, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        HBITMAP b = LoadBitmapW(Module(), MAKEINTRESOURCEW(c.id));
        ASSERT_NE(b, nullptr);
        const win32::DibImage* image = win32::ImageOf(b);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 5);
        EXPECT_EQ(image->height, 3);
        EXPECT_EQ(image->bitCount, c.bits);
        EXPECT_EQ(image->colors.size(), c.colors * 4);
        // Padded row length times 3 rows: 12 bytes at 1 and at 4 bits, 24 at 8 bits, 48 at 24
        // bits.
        EXPECT_EQ(image->bits.size(), (5u * c.bits + 31) / 32 * 4 * 3);
        EXPECT_TRUE(DeleteObject(b));
        EXPECT_FALSE(DeleteObject(b));
    }
    EXPECT_EQ(LoadBitmapW(Module(), MAKEINTRESOURCEW(250)), nullptr);  // bits cut short
    EXPECT_EQ(LoadBitmapW(Module(), MAKEINTRESOURCEW(251)), nullptr);  // 7 bits a pixel
    // Bitmap 201 is 5 by 3, and a request for another size is refused rather than answered with a
    // scaled or unscaled image.
    EXPECT_EQ(LoadImageW(Module(), MAKEINTRESOURCEW(201), IMAGE_BITMAP, 10, 10, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(ReadDib, EveryTruncatedImageFails) {
    const auto dib = Dib(5, 3, 8, false);
    // The image has 40 + 1024 + 24 = 1088 bytes, so the cuts fall in the header, the palette and
    // the pixels, starting from no bytes at all.
    for (std::size_t n = 0; n < dib.size(); ++n) {
        win32::DibImage image;
        std::string why;
        EXPECT_FALSE(win32::ReadDib(dib.data(), n, false, image, why)) << n;
    }
}

}  // namespace

// A handle stays dead however often its slot is reused: every earlier handle
// of an icon, bitmap or menu made and freed 300 times over is refused while
// the latest one works.
TEST(ResourceHandles, StaleAfterTheSlotIsReused300Times) {
    // These keep the values of destroyed handles. A reuse count of 8 bits would repeat after 256
    // rounds, so 300 rounds would bring an old value back.
    std::vector<HICON> icons;
    std::vector<HBITMAP> bitmaps;
    std::vector<HMENU> menus;
    for (int i = 0; i < 300; ++i) {
        HICON icon = LoadIconW(Module(), MAKEINTRESOURCEW(10));
        HBITMAP bitmap = LoadBitmapW(Module(), MAKEINTRESOURCEW(201));
        HMENU menu = LoadMenuW(Module(), MAKEINTRESOURCEW(300));
        ASSERT_NE(icon, nullptr);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_NE(menu, nullptr);
        // Compared with the whole history, not just the previous round, since a repeated value may
        // return much later. The assertion ends the test at the first repeat.
        for (HICON old : icons) ASSERT_NE(old, icon) << i;
        for (HBITMAP old : bitmaps) {
            ASSERT_NE(old, bitmap) << i;
            ASSERT_EQ(win32::ImageOf(old), nullptr) << i;
        }
        for (HMENU old : menus) ASSERT_EQ(GetMenuItemCount(old), -1) << i;
        EXPECT_NE(win32::ImageOf(icon), nullptr);
        EXPECT_GT(GetMenuItemCount(menu), 0);
        // Destroyed before the next round loads anything, which frees the slots for reuse.
        EXPECT_TRUE(DestroyIcon(icon));
        EXPECT_TRUE(DeleteObject(bitmap));
        EXPECT_TRUE(DestroyMenu(menu));
        icons.push_back(icon);
        bitmaps.push_back(bitmap);
        menus.push_back(menu);
    }
    for (HICON old : icons) EXPECT_FALSE(DestroyIcon(old));
    for (HBITMAP old : bitmaps) EXPECT_FALSE(DeleteObject(old));
    for (HMENU old : menus) EXPECT_FALSE(DestroyMenu(old));
}
