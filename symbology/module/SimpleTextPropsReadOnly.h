// The options object that tells the text symbol pages which settings to
// leave alone: four locks, all off when the object is made. A lock counts
// when it is not zero; each put stores the 16-bit value as given.
#pragma once

#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/win32/types.h"

inline constexpr CLSID CLSID_SimpleTextPropsReadOnly = {
    0xE9B3917E, 0x9096, 0x48A2, {0x9E, 0xD1, 0x4E, 0x7A, 0x4D, 0xBF, 0x80, 0x8A}};
inline constexpr IID IID_IReadOnlyTextPropsMarker = {
    0xBD4DEF1E, 0xAB35, 0x40CC, {0xA0, 0xD4, 0x52, 0x17, 0xA9, 0xA6, 0x3A, 0xC8}};
inline constexpr IID IID_IReadOnlyTextProps = {
    0x1E5069E6, 0xBB13, 0x4DA5, {0xA1, 0xBF, 0x1D, 0x00, 0x77, 0x8F, 0x38, 0xFF}};

// The interface under which the selector and the editor hand the object out.
struct IReadOnlyTextPropsMarker : IUnknown {
    static constexpr const IID& iid = IID_IReadOnlyTextPropsMarker;
};

// Puts answer S_OK; gets E_POINTER for a null out, else S_OK.
struct IReadOnlyTextProps : IUnknown {
    static constexpr const IID& iid = IID_IReadOnlyTextProps;
    // General page: the angle controls.
    virtual HRESULT put_AngleLocked(VARIANT_BOOL value) = 0;
    virtual HRESULT get_AngleLocked(VARIANT_BOOL* value) = 0;
    // General page: the vertical alignment group and its radios.
    virtual HRESULT put_VerticalAlignmentLocked(VARIANT_BOOL value) = 0;
    virtual HRESULT get_VerticalAlignmentLocked(VARIANT_BOOL* value) = 0;
    // General page: the horizontal alignment group and its radios.
    virtual HRESULT put_HorizontalAlignmentLocked(VARIANT_BOOL value) = 0;
    virtual HRESULT get_HorizontalAlignmentLocked(VARIANT_BOOL* value) = 0;
    // Formatted Text page: the flip angle controls.
    virtual HRESULT put_FlipAngleLocked(VARIANT_BOOL value) = 0;
    virtual HRESULT get_FlipAngleLocked(VARIANT_BOOL* value) = 0;
};

namespace symbology {

// A new object with one reference, as IReadOnlyTextPropsMarker.
HRESULT CreateSimpleTextPropsReadOnly(IUnknown** out);

}  // namespace symbology
