// The drawing calls of a library that opens this one on first use instead
// of linking it: a table of the functions, reached through the C entry
// quillon_gdi_calls() (dlsym). Each member is the function of the same name
// in gdi.h or image_files.h, with its contract.
#pragma once

#pragma GCC visibility push(default)

#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"

namespace gdi {

struct Calls {
    HDC (*CreateCompatibleDC)(HDC hdc);
    BOOL (*DeleteDC)(HDC hdc);
    HBITMAP (*CreateBitmap)(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
    int (*GetObjectW)(HANDLE h, int c, LPVOID pv);
    HGDIOBJ (*SelectObject)(HDC hdc, HGDIOBJ h);
    BOOL (*BitBlt)(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
    BOOL (*StretchBlt)(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, DWORD rop);
    BOOL (*DrawIconEx)(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                       HBRUSH hbrFlickerFreeDraw, UINT diFlags);
    HFONT (*CreateFontIndirectW)(const LOGFONTW* lplf);
    bool (*ReadBmp)(const std::uint8_t* data, std::size_t size, win32::DibImage& dib, std::string& why);
    bool (*ImageOfDib)(const win32::DibImage& dib, Image& out);
    HBITMAP (*CreateBitmapOfImage)(const Image& image);
    bool (*PlayMetafile)(HDC hdc, const std::uint8_t* data, std::size_t size, const RECT& frame, std::string& why);
};

}  // namespace gdi

// The table, filled, for the process's life.
extern "C" const gdi::Calls* quillon_gdi_calls();

#pragma GCC visibility pop
