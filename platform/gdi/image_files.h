// Image files: BMP, ICO and PNG in, PNG out, and metafiles drawn.
//
// Readers trust no header: every size, count and offset is checked against
// the bytes before anything is read or allocated from it, and a refusal
// says why.
#pragma once

#pragma GCC visibility push(default)

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win32/resource_objects.h"

namespace gdi {

// Pixels top-down, each 0xAARRGGBB (alpha 255 where a format has none).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

// A BMP file (BITMAPFILEHEADER then a DIB of 1, 4, 8, 16, 24 or 32 bits).
bool ReadBmp(const std::uint8_t* data, std::size_t size, win32::DibImage& dib, std::string& why);
// An ICO file's images in directory order; an image's mask gives alpha 0.
bool ReadIco(const std::uint8_t* data, std::size_t size, std::vector<Image>& images, std::string& why);
// A whole PNG, every chunk's checksum checked, ending at IEND with no bytes
// after it. out may be null: the check alone.
bool ReadPng(const std::uint8_t* data, std::size_t size, Image* out, std::string& why);
// A DIB's pixels (icons: the mask as alpha).
bool ImageOfDib(const win32::DibImage& dib, Image& out);
// The file by its content (BMP, ICO: its first image, PNG); why names the
// path and the cause.
bool ReadImageFile(const std::string& path, Image& out, std::string& why);

// A 32-bit bitmap of the image's colours (alpha dropped).
HBITMAP CreateBitmapOfImage(const Image& image);

// PNG bytes of width × height pixels, rows of 0x00RRGGBB (stride bytes
// apart), 8-bit RGB.
bool EncodePng(int width, int height, const std::uint8_t* rows, std::size_t stride, std::vector<std::uint8_t>& out,
               std::string& why);
// The bitmap as a PNG file: written beside the path and renamed over it,
// so a failure leaves the older file or none.
bool WritePng(HBITMAP bitmap, const std::string& path, std::string& why);

// Plays an enhanced metafile's records with its header's bounds mapped onto
// frame: pens, brushes and fonts made, selected and deleted; colours and
// modes; moves, lines, polygons and polylines (32- and 16-bit points);
// rectangles, ellipses, text (ExtTextOutW); BitBlt and StretchDIBits. Any
// other record fails with "cannot draw record type <n>". The DC's state is
// restored and every object the records made is deleted.
bool PlayMetafile(HDC hdc, const std::uint8_t* data, std::size_t size, const RECT& frame, std::string& why);

}  // namespace gdi

#pragma GCC visibility pop
