// Image files: the input as BMP, ICO and PNG through the readers, and what
// they accept drawn into a 64 x 64 DC; the input as a metafile played into
// it. Every refusal must be clean.
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"
#include "platform/win32/bytes.h"

namespace {

// Scales the whole image into the target, then blits it again with a rectangle that overhangs:
// columns -3 to 66 and rows 5 to 74 of a 64 by 64 bitmap, which relies on clipping at both sides.
void Draw(const gdi::Image& image) {
    if (image.width <= 0 || image.height <= 0) return;
    HBITMAP b = gdi::CreateBitmapOfImage(image);
    if (b == nullptr) return;
    HDC src = CreateCompatibleDC(nullptr);
    HDC dst = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateBitmap(64, 64, 1, 32, nullptr);
    HGDIOBJ oldSrc = SelectObject(src, b);
    HGDIOBJ oldDst = SelectObject(dst, target);
    StretchBlt(dst, 0, 0, 64, 64, src, 0, 0, image.width, image.height, SRCCOPY);
    BitBlt(dst, -3, 5, 70, 70, src, 1, 1, SRCINVERT);
    // A bitmap cannot be deleted while it is selected into a DC, so the old objects go back before
    // the cleanup.
    SelectObject(src, oldSrc);
    SelectObject(dst, oldDst);
    DeleteDC(src);
    DeleteDC(dst);
    DeleteObject(b);
    DeleteObject(target);
}

// A 3 by 2 bitmap at 1 bit per pixel: 14 bytes of file header, 40 of info header, 8 of palette and
// 8 of pixels. The pixels start at 62. Three bits still fill 4 bytes, since rows are padded to
// that size.
std::vector<std::uint8_t> SmallBmp() {
    win32::ByteWriter b;
    b.U16(0x4D42);
    b.U32(14 + 40 + 8 + 8);
    b.U32(0);
    b.U32(14 + 40 + 8);
    b.U32(40);
    b.U32(3);
    b.U32(2);
    b.U16(1);
    b.U16(1);
    for (int i = 0; i < 6; ++i) b.U32(0);
    b.U32(0x000000);
    b.U32(0xFFFFFF);
    // The top three bits are the pixels: 0xA0 gives 1, 0, 1 and 0x40 gives 0, 1, 0. Rows are
    // stored bottom up.
    b.U32(0x000000A0);
    b.U32(0x00000040);
    return b.Take();
}

}  // namespace

QUILLON_FUZZ_SEEDS(image_file) {
    w.Put("image_file", SmallBmp());
    // The BMP's DIB as an ICO image (doubled height with its mask).
    win32::ByteWriter ico;
    ico.U16(0);
    ico.U16(1);
    ico.U16(1);
    ico.U8(3);
    ico.U8(2);
    ico.U16(0);
    ico.U16(1);
    ico.U16(1);
    ico.U32(40 + 8 + 8 + 8);
    // The image starts after the 6-byte directory and its one 16-byte entry.
    ico.U32(22);
    ico.U32(40);
    ico.U32(3);
    ico.U32(4);
    ico.U16(1);
    ico.U16(1);
    for (int i = 0; i < 6; ++i) ico.U32(0);
    ico.U32(0);
    ico.U32(0xFFFFFF);
    // Two rows of pixels, then two rows of mask, matching the height of 4 given above.
    for (int i = 0; i < 4; ++i) ico.U32(i % 2 ? 0x40 : 0x80);
    w.Put("image_file", ico.Take());
    std::vector<std::uint8_t> png;
    const std::uint32_t rows[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    std::string why;
    if (gdi::EncodePng(2, 2, reinterpret_cast<const std::uint8_t*>(rows), 8, png, why)) w.Put("image_file", png);
}

QUILLON_FUZZ_TARGET(image_file) {
    std::string why;
    win32::DibImage dib;
    gdi::Image image;
    // Each reader gets the whole input, whatever the others made of it.
    if (gdi::ReadBmp(data, size, dib, why) && gdi::ImageOfDib(dib, image)) Draw(image);
    std::vector<gdi::Image> images;
    if (gdi::ReadIco(data, size, images, why))
        for (const gdi::Image& i : images) Draw(i);
    gdi::Image png;
    if (gdi::ReadPng(data, size, &png, why)) Draw(png);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateBitmap(64, 64, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    gdi::PlayMetafile(dc, data, size, RECT{0, 0, 64, 64}, why);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
    return 0;
}
