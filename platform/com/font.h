// The font object of symbols and labels. Sizes are points scaled by 10000
// (CY); a new font is "Sans", 8 pt, regular. The same object answers IFont
// and IFontDisp (Name 0, Size 2, Bold 3, Italic 4, Underline 5,
// Strikethrough 6, Weight 7, Charset 8).
//
// get_hFont gives the object's own drawing font (deleted with the object or
// when a property changes; the caller never deletes it): a height in
// logical units of size × cyLogical / cyHimetric HIMETRIC, the ratio
// SetRatio sets (96 / 2540 at first: pixels at the screen's 96 DPI, so
// 8 points give -11), rounded half away from zero.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/com/idispatch.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

inline constexpr CLSID CLSID_StdFont = {0x0BE35203, 0x8F91, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_IFont = {0xBEF6E002, 0xA874, 0x101A, {0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
inline constexpr IID IID_IFontDisp = {0xBEF6E003, 0xA874, 0x101A, {0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

struct IFontDisp : IDispatch {
    static constexpr const IID& iid = IID_IFontDisp;
    using base = IDispatch;
};

struct IFont : IUnknown {
    static constexpr const IID& iid = IID_IFont;
    virtual HRESULT get_Name(BSTR* name) = 0;  // 3, a new BSTR
    // E_INVALIDARG for a null or empty name.
    virtual HRESULT put_Name(BSTR name) = 0;  // 4
    virtual HRESULT get_Size(CY* size) = 0;  // 5
    // E_INVALIDARG for a size not above 0.
    virtual HRESULT put_Size(CY size) = 0;  // 6
    virtual HRESULT get_Bold(BOOL* bold) = 0;  // 7, weight 700 or more
    virtual HRESULT put_Bold(BOOL bold) = 0;  // 8, weight 700 or 400
    virtual HRESULT get_Italic(BOOL* italic) = 0;  // 9
    virtual HRESULT put_Italic(BOOL italic) = 0;  // 10
    virtual HRESULT get_Underline(BOOL* underline) = 0;  // 11
    virtual HRESULT put_Underline(BOOL underline) = 0;  // 12
    virtual HRESULT get_Strikethrough(BOOL* strike) = 0;  // 13
    virtual HRESULT put_Strikethrough(BOOL strike) = 0;  // 14
    virtual HRESULT get_Weight(SHORT* weight) = 0;  // 15
    virtual HRESULT put_Weight(SHORT weight) = 0;  // 16
    virtual HRESULT get_Charset(SHORT* charset) = 0;  // 17
    virtual HRESULT put_Charset(SHORT charset) = 0;  // 18
    // The object's drawing font (see above).
    virtual HRESULT get_hFont(HFONT* font) = 0;  // 19
    // An independent copy (one reference).
    virtual HRESULT Clone(IFont** font) = 0;  // 20
    // S_OK when every property and the ratio are the same, else S_FALSE.
    virtual HRESULT IsEqual(IFont* other) = 0;  // 21
    // E_FAIL for a ratio part not above 0.
    virtual HRESULT SetRatio(LONG cyLogical, LONG cyHimetric) = 0;  // 22
};

// What a new font is made of (OleCreateFontIndirect).
struct FONTDESC {
    UINT cbSizeofstruct;
    LPOLESTR lpstrName;
    CY cySize;
    SHORT sWeight;
    SHORT sCharset;
    BOOL fItalic;
    BOOL fUnderline;
    BOOL fStrikethrough;
};

// A new font object of the description, asked for riid. E_POINTER for a
// null description or out pointer; the font object's own failure for a
// name or size it refuses.
HRESULT OleCreateFontIndirect(const FONTDESC* desc, REFIID riid, void** out);

namespace com {

// Points as a currency size: points × 10000 rounded half away from zero
// (8.25 -> 82500, 0.01 -> 100); false beyond the currency range or for a
// value that is not a number.
bool PointsToCurrency(double points, CY& out);
// The LOGFONT height of a size at a ratio of logical units to HIMETRIC
// (negative: a character height), rounded half away from zero.
LONG FontHeight(CY size, LONG cyLogical = 96, LONG cyHimetric = 2540);

}  // namespace com

#pragma GCC visibility pop
