// Image lists: images cut from a bitmap, masked by colour or by a mask
// bitmap, drawn with their transparent pixels left alone; stale handles;
// a list view asking for a callback image while it paints.
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/imagelist.h"
#include "platform/ui/render.h"
#include "tests/platform/ui/controls/controls_fixture.h"

namespace {

using namespace ctltest;

constexpr COLORREF kKey = RGB(255, 0, 255);

// Two 4 x 4 images side by side: the first red, the second blue, each with
// its top-left pixel in the key colour.
HBITMAP Strip() {
    // Without initial bits the contents are undefined, so the loop below has to set all 32 pixels.
    // The caller owns the returned bitmap and deletes it.
    HBITMAP b = CreateBitmap(8, 4, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) SetPixel(dc, x, y, x < 4 ? RGB(200, 0, 0) : RGB(0, 0, 200));
    SetPixel(dc, 0, 0, kKey);
    SetPixel(dc, 4, 0, kKey);
    // A bitmap can be selected into only one device context at a time, so it must be released here
    // before other code can draw from it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return b;
}

class ImageListTest : public ControlsTest {};

TEST_F(ImageListTest, MaskedAddCutsAndMasks) {
    HBITMAP strip = Strip();
    HIMAGELIST il = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 2, 2);
    ASSERT_TRUE(il);
    // The result is the index of the first image added. A strip 8 wide cut at 4 gives two images,
    // 0 and 1.
    EXPECT_EQ(ImageList_AddMasked(il, strip, kKey), 0);
    EXPECT_EQ(ImageList_GetImageCount(il), 2);
    const ui::ListImage* second = ui::ImageListImage(il, 1);
    ASSERT_TRUE(second);
    // Pixels are stored row by row from the top left, so element 0 of the second image is strip
    // pixel (4, 0), which has the key colour.
    EXPECT_EQ(second->transparent[0], 1);
    EXPECT_EQ(second->transparent[1], 0);
    // Blue 200 is 0xC8 and sits in the low byte here, whereas a COLORREF keeps red there.
    EXPECT_EQ(second->pixels[1], 0x0000C8u);
    // Drawn over white: the key pixel stays white.
    HBITMAP target = CreateBitmap(4, 4, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    RECT all{0, 0, 4, 4};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_TRUE(ImageList_Draw(il, 0, dc, 0, 0, ILD_TRANSPARENT));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(200, 0, 0));
    // Two images take indexes 0 and 1, so 2 is the first bad one.
    EXPECT_FALSE(ImageList_Draw(il, 2, dc, 0, 0, ILD_NORMAL));
    SelectObject(dc, old);
    DeleteDC(dc);
    // A mask bitmap: white is transparent.
    HIMAGELIST il2 = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 1, 1);
    // The mask has the size of the whole strip and is cut along with it. This list was created
    // with room for one image, so adding two also makes it grow.
    HBITMAP mask = CreateBitmap(8, 4, 1, 32, nullptr);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, mask);
    RECT m{0, 0, 8, 4};
    FillRect(dc, &m, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // The only white pixel is (3, 3) of the first image, which is element 3 * 4 + 3 = 15.
    SetPixel(dc, 3, 3, RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_EQ(ImageList_Add(il2, strip, mask), 0);
    EXPECT_EQ(ui::ImageListImage(il2, 0)->transparent[15], 1);
    EXPECT_EQ(ui::ImageListImage(il2, 0)->transparent[0], 0);
    EXPECT_TRUE(ImageList_Remove(il2, 0));
    // A bad index fails and leaves the count alone: two images less the one removed above is one.
    EXPECT_FALSE(ImageList_Remove(il2, 5));
    EXPECT_EQ(ImageList_GetImageCount(il2), 1);
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(il2, &cx, &cy));
    EXPECT_EQ(cx, 4);
    EXPECT_TRUE(ImageList_Destroy(il2));
    EXPECT_FALSE(ImageList_Destroy(il2));  // stale
    // A destroyed handle must be recognised, not followed: the count is 0 and an add fails with
    // -1.
    EXPECT_EQ(ImageList_GetImageCount(il2), 0);
    EXPECT_EQ(ImageList_AddMasked(il2, strip, kKey), -1);
    EXPECT_EQ(ImageList_Create(0, 4, 0, 1, 1), nullptr);
    // This list is still alive, so the failure comes from the null bitmap alone.
    EXPECT_EQ(ImageList_AddMasked(il, nullptr, kKey), -1);
    EXPECT_TRUE(ImageList_Destroy(il));
    // Adding copies the pixels, so the bitmaps remain the test's to delete.
    DeleteObject(strip);
    DeleteObject(mask);
    DeleteObject(target);
}

TEST_F(ImageListTest, AListViewAsksForACallbackImageWhenItPaints) {
    HBITMAP strip = Strip();
    HIMAGELIST il = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 2, 2);
    ImageList_AddMasked(il, strip, kKey);
    HWND lv = Make(WC_LISTVIEWW, LVS_REPORT, 80, 10, 10, 200, 100);
    // The result is the list set before, and a new view has none.
    EXPECT_EQ(Send(lv, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(il)), 0);
    LVCOLUMNW col{LVCF_WIDTH, 0, 100, nullptr, 0, 0};
    Send(lv, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    LVITEMW it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE;
    it.pszText = const_cast<LPWSTR>(u"x");
    // No index is stored with the item; the view has to ask its owner for one when it needs it.
    it.iImage = I_IMAGECALLBACK;
    Send(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    int asked = 0;
    // The handler holds a reference to the local counter, so it is removed below before the test
    // ends.
    answers[LVN_GETDISPINFOW] = [&](const NMHDR* nm) -> LRESULT {
        // The header is the first member of the larger structure, and the answer goes back through
        // that structure, so the const is cast away.
        auto* di = reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(nm));
        if (di->item.mask & LVIF_IMAGE) {
            ++asked;
            di->item.iImage = 1;
        }
        return 0;
    };
    HBITMAP shot = ui::Render(parent);
    // One item painted once asks once. Its text was given outright, so only the image needs a
    // callback.
    EXPECT_EQ(asked, 1);
    DeleteObject(shot);
    answers.clear();
    EXPECT_EQ(Send(lv, LVM_GETIMAGELIST, LVSIL_SMALL), reinterpret_cast<LRESULT>(il));
    // The view goes before the list it draws from.
    DestroyWindow(lv);
    ImageList_Destroy(il);  // the owner's, never the view's
    DeleteObject(strip);
}

}  // namespace
