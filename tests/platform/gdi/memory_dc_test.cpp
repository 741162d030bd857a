// Memory contexts and the bitmaps they hold: a real bitmap is held by one
// context at a time, the default one-pixel bitmap by any number.
#include "tests/platform/gdi/GdiTest.h"

namespace {

using gditest::Gdi;

TEST_F(Gdi, DefaultBitmapSelectedBackWhileAnotherContextHoldsIt) {
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    const HGDIOBJ bitmap = reinterpret_cast<HGDIOBJ>(CreateBitmap(4, 4, 1, 32, nullptr));
    const HGDIOBJ stock = SelectObject(a, bitmap);
    ASSERT_NE(stock, nullptr);
    // b still holds the default bitmap; a takes it back.
    EXPECT_EQ(SelectObject(a, stock), bitmap);
    EXPECT_EQ(GetCurrentObject(a, OBJ_BITMAP), stock);
    EXPECT_EQ(GetCurrentObject(b, OBJ_BITMAP), stock);
    // The real bitmap is free again and goes to one context only.
    EXPECT_EQ(SelectObject(b, bitmap), stock);
    EXPECT_EQ(SelectObject(a, bitmap), nullptr);
    EXPECT_FALSE(DeleteObject(bitmap));  // still selected in b
    EXPECT_EQ(SelectObject(b, stock), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(a));
    EXPECT_TRUE(DeleteDC(b));
}

}  // namespace
