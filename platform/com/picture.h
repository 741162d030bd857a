// The picture object: a bitmap, an icon or an enhanced metafile with its
// size in HIMETRIC (0.01 mm; a pixel at the screen's 96 DPI is 2540 / 96),
// drawn through the drawing library. IPicture and IPictureDisp (Handle 0,
// hPal 2, Type 5, Width 3, Height 4) are one object.
//
// Render maps the source rectangle, in HIMETRIC from the picture's bottom
// (the usual call passes ySrc = height, cySrc = -height), onto the
// destination: a bitmap by StretchBlt (BitBlt's pixels at 1:1), an icon by
// DrawIconEx, a metafile by playing its records.
//
// Loading from a stream (OleLoadPicture) takes a BMP file, an ICO file (the
// image nearest 32 × 32) or an enhanced metafile, each alone or after the
// persisted header ("lt", then the u32 byte count). Every size the bytes
// claim is checked against what the stream holds before anything is
// allocated or read for it: a claim beyond the stream, a damaged image or
// another format is CTL_E_INVALIDPICTURE with error information naming the
// cause.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include <cstdint>
#include <vector>

#include "platform/com/idispatch.h"
#include "platform/com/stream.h"
#include "platform/win32/rect.h"
#include "platform/win32/resource_objects.h"
#include "platform/com/unknown.h"

inline constexpr IID IID_IPicture = {0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
inline constexpr IID IID_IPictureDisp = {0x7BF80981, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

#define PICTYPE_UNINITIALIZED (-1)
#define PICTYPE_NONE 0
#define PICTYPE_BITMAP 1
#define PICTYPE_METAFILE 2
#define PICTYPE_ICON 3
#define PICTYPE_ENHMETAFILE 4
#define CTL_E_INVALIDPICTURE ((HRESULT)0x800A01E1L)

using OLE_HANDLE = UINT;
using OLE_XSIZE_HIMETRIC = LONG;
using OLE_YSIZE_HIMETRIC = LONG;
using OLE_XPOS_HIMETRIC = LONG;
using OLE_YPOS_HIMETRIC = LONG;

struct HPALETTE__;
using HPALETTE = HPALETTE__*;

struct IPicture : IUnknown {
    static constexpr const IID& iid = IID_IPicture;
    // The 32-bit handle (bitmap or icon; 0 for a metafile read from a stream).
    virtual HRESULT get_Handle(OLE_HANDLE* handle) = 0;
    virtual HRESULT get_hPal(OLE_HANDLE* palette) = 0;
    virtual HRESULT get_Type(SHORT* type) = 0;
    virtual HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
    virtual HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
    virtual HRESULT Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                           OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT pRcWBounds) = 0;
    // Palettes are not kept: E_NOTIMPL.
    virtual HRESULT set_hPal(OLE_HANDLE palette) = 0;
    // Pictures are never selected into a DC: *hdc null.
    virtual HRESULT get_CurDC(HDC* hdc) = 0;
    virtual HRESULT SelectPicture(HDC hdcIn, HDC* phdcOut, OLE_HANDLE* phbmpOut) = 0;
    virtual HRESULT get_KeepOriginalFormat(BOOL* keep) = 0;
    virtual HRESULT put_KeepOriginalFormat(BOOL keep) = 0;
    virtual HRESULT PictureChanged() = 0;
    virtual HRESULT SaveAsFile(IStream* stream, BOOL fSaveMemCopy, LONG* pCbSize) = 0;
    virtual HRESULT get_Attributes(DWORD* attributes) = 0;
};

struct IPictureDisp : IDispatch {
    static constexpr const IID& iid = IID_IPictureDisp;
    using base = IDispatch;
};

// What a picture is made of (OleCreatePictureIndirect).
struct PICTDESC {
    UINT cbSizeofstruct;
    UINT picType;
    union {
        struct {
            HBITMAP hbitmap;
            HPALETTE hpal;
        } bmp;
        struct {
            HICON hicon;
        } icon;
    };
};

// A picture of a bitmap or icon, asked for riid; fOwn: the picture deletes
// the handle when it goes. A null description makes an empty picture
// (PICTYPE_NONE). E_INVALIDARG for another type, a size field that is not
// the structure's, or a bad handle.
HRESULT OleCreatePictureIndirect(PICTDESC* lpPictDesc, REFIID riid, BOOL fOwn, LPVOID* lplpvObj);
// A picture from the stream's next lSize bytes (0: up to its end), as
// above. The stream is left after the picture's bytes.
HRESULT OleLoadPicture(IStream* lpstream, LONG lSize, BOOL fRunmode, REFIID riid, LPVOID* lplpvObj);

namespace com {

// HIMETRIC of pixels at 96 DPI and back, rounded half away from zero.
LONG PixelsToHimetric(LONG pixels);
LONG HimetricToPixels(LONG himetric);

}  // namespace com

#pragma GCC visibility pop
