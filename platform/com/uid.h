// The identifier object: a value that names a class or a control, as a GUID
// text or a programmatic identifier.
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

inline constexpr CLSID CLSID_UID = {0x78FF7FA1, 0xFB2F, 0x11D1, {0x94, 0xA2, 0x08, 0x00, 0x09, 0xEE, 0xBE, 0xCB}};
inline constexpr IID IID_IUID = {0x1714D59B, 0xFB22, 0x11D1, {0x94, 0xA2, 0x08, 0x00, 0x09, 0xEE, 0xBE, 0xCB}};

struct IUID : IUnknown {
    static constexpr const IID& iid = IID_IUID;
    // VT_BSTR with the text set, VT_EMPTY before any.
    virtual HRESULT get_Value(VARIANT* value) = 0;  // 3
    // A VT_BSTR holding a GUID text (braces optional) or a programmatic
    // identifier (a letter, then letters, digits, '.' or '_'); E_INVALIDARG
    // (value unchanged) for anything else.
    virtual HRESULT put_Value(VARIANT value) = 0;  // 4
    virtual HRESULT get_SubType(LONG* subType) = 0;  // 5
    virtual HRESULT put_SubType(LONG subType) = 0;  // 6
    // Sets the value to a new random GUID text.
    virtual HRESULT Generate() = 0;  // 7
    // VARIANT_TRUE when both values are equal texts (GUID texts compared as
    // GUIDs) and the subtypes agree.
    virtual HRESULT Compare(IUID* other, VARIANT_BOOL* equal) = 0;  // 8
};

#pragma GCC visibility pop
