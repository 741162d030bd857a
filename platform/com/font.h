// The font object of symbols and labels. Sizes are points scaled by 10000
// (CY); a new font is "Sans", 8 pt, regular.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

inline constexpr CLSID CLSID_StdFont = {0x0BE35203, 0x8F91, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_IFont = {0xBEF6E002, 0xA874, 0x101A, {0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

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
    // An independent copy (one reference).
    virtual HRESULT Clone(IFont** font) = 0;  // 19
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

#pragma GCC visibility pop
