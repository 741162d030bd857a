// Image lists: equal-sized images cut from bitmaps (loaded resources or the
// drawing library's; with a mask bitmap, or masked by a colour) and icons, behind 32-bit handles that fail cleanly
// once destroyed.
#pragma once

#pragma GCC visibility push(default)

#include <cstdint>
#include <vector>

#include "platform/ui/controls/common.h"
#include "platform/win32/rect.h"

struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__*;

#define ILC_MASK 0x0001
#define ILC_COLOR 0x0000
#define ILC_COLOR4 0x0004
#define ILC_COLOR8 0x0008
#define ILC_COLOR16 0x0010
#define ILC_COLOR24 0x0018
#define ILC_COLOR32 0x0020
#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
BOOL ImageList_Destroy(HIMAGELIST himl);
// The index of the first image added, -1 for a bad list or bitmap.
int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
// i = -1 appends; the index, -1 on failure.
int ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon);
inline int ImageList_AddIcon(HIMAGELIST himl, HICON hicon) { return ImageList_ReplaceIcon(himl, -1, hicon); }
// i = -1 removes every image.
BOOL ImageList_Remove(HIMAGELIST himl, int i);
int ImageList_GetImageCount(HIMAGELIST himl);
#define ILD_NORMAL 0x0000
#define ILD_TRANSPARENT 0x0001
// The image at (x, y), its masked pixels left as they were.
BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);
BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);

namespace ui {

// One image: cx * cy pixels as 0x00RRGGBB, rows top-down, and its mask (1:
// transparent) when the list has one.
struct ListImage {
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint8_t> transparent;
};
// The image, or null for a bad list or index.
const ListImage* ImageListImage(HIMAGELIST himl, int i);
// Image lists alive (a test's leftovers).
std::size_t ImageListCount();

}  // namespace ui

#pragma GCC visibility pop
