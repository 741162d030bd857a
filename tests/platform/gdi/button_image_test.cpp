// The button image drawer's sequences end to end: an image drawn with its
// top-left colour left out through a 1-bit mask and three ROP blits, and a
// checked frame (pattern brush of a 2 x 2 bitmap, null pen, DrawEdge).
#include "tests/platform/gdi/GdiTest.h"

namespace {

using gditest::Gdi;

TEST_F(Gdi, TransparentImageThroughMaskAndRopBlits) {
    const COLORREF key = RGB(255, 0, 255), back = RGB(90, 90, 90);
    HBITMAP image;
    HDC src = Surface(8, 8, 32, key, &image);
    HBRUSH red = Keep(CreateSolidBrush(RGB(200, 0, 0)));
    RECT inner{2, 2, 6, 6};
    FillRect(src, &inner, red);
    HDC target = Surface(20, 20, 32, back);
    const int cx = 16, cy = 16, x = 2, y = 2;

    // The image scaled into a context compatible with the target.
    HDC imageDc = CreateCompatibleDC(target);
    HBITMAP scaled = CreateCompatibleBitmap(target, cx, cy);
    HGDIOBJ oldImage = SelectObject(imageDc, scaled);
    StretchBlt(imageDc, 0, 0, cx, cy, src, 0, 0, 8, 8, SRCCOPY);
    const COLORREF transparent = GetPixel(imageDc, 0, 0);
    EXPECT_EQ(transparent, key);
    // The mask: 1 where the image has the transparent colour.
    HDC maskDc = CreateCompatibleDC(target);
    HBITMAP mask = CreateBitmap(cx, cy, 1, 1, nullptr);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    SetBkColor(imageDc, transparent);
    BitBlt(maskDc, 0, 0, cx, cy, imageDc, 0, 0, SRCCOPY);
    // The target's area, combined: XOR image, AND mask, XOR image.
    HDC tempDc = CreateCompatibleDC(target);
    HBITMAP temp = CreateCompatibleBitmap(target, cx, cy);
    HGDIOBJ oldTemp = SelectObject(tempDc, temp);
    BitBlt(tempDc, 0, 0, cx, cy, target, x, y, SRCCOPY);
    SetBkColor(tempDc, RGB(255, 255, 255));
    SetTextColor(tempDc, RGB(0, 0, 0));
    BitBlt(tempDc, 0, 0, cx, cy, imageDc, 0, 0, SRCINVERT);
    BitBlt(tempDc, 0, 0, cx, cy, maskDc, 0, 0, SRCAND);
    BitBlt(tempDc, 0, 0, cx, cy, imageDc, 0, 0, SRCINVERT);
    BitBlt(target, x, y, cx, cy, tempDc, 0, 0, SRCCOPY);
    for (int py = 0; py < 20; ++py)
        for (int px = 0; px < 20; ++px) {
            const bool redPart = px >= x + 4 && px < x + 12 && py >= y + 4 && py < y + 12;
            ASSERT_EQ(GetPixel(target, px, py), redPart ? RGB(200, 0, 0) : back) << px << "," << py;
        }
    SelectObject(tempDc, oldTemp);
    SelectObject(maskDc, oldMask);
    SelectObject(imageDc, oldImage);
    for (HDC d : {tempDc, maskDc, imageDc}) DeleteDC(d);
    for (HBITMAP b : {temp, mask, scaled}) DeleteObject(b);
}

TEST_F(Gdi, CheckedFrameIsACheckerboardInsideASunkenEdge) {
    const BYTE rows[4] = {0x80, 0x00, 0x40, 0x00};
    HBITMAP bits = CreateBitmap(2, 2, 1, 1, rows);
    HBRUSH checker = Keep(CreatePatternBrush(bits));
    DeleteObject(bits);
    HDC dc = Surface(8, 6);
    const RECT r{0, 0, 8, 6};
    const int saved = SaveDC(dc);
    SelectObject(dc, checker);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    Rectangle(dc, r.left, r.top, r.right - 1, r.bottom - 1);
    RestoreDC(dc, saved);
    RECT e = r;
    DrawEdge(dc, &e, BDR_SUNKENOUTER, BF_RECT);
    std::string out;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            out += c == GetSysColor(COLOR_BTNHIGHLIGHT) ? 'H' : c == GetSysColor(COLOR_BTNFACE) ? 'F'
                   : c == GetSysColor(COLOR_BTNSHADOW)  ? 'S' : '.';
        }
        out += '\n';
    }
    // The 1 bits (face) on the diagonal from the brush origin; with the null
    // pen Rectangle(0, 0, 7, 5) fills [0, 6) x [0, 4), so one column and one
    // row inside the edge stay as they were.
    EXPECT_EQ(out, "SSSSSSSH\nSFHFHF.H\nSHFHFH.H\nSFHFHF.H\nS......H\nHHHHHHHH\n");
}

}  // namespace
