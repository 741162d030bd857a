// The one COM object class behind every registered page class: Pannery's
// page with the row's priority, applicability test and default object, the
// display unit (IPageUnits) and the read-only flag (IReadOnlyEditing).
#pragma once

#include <functional>

#include "platform/pannery/PropertyPage.h"
#include "symbology/module/PageClasses.h"
#include "symbology/pages/SymbolPageBase.h"

inline constexpr IID IID_IPageUnits = {0xCADC5D80, 0x1D08, 0x11D3, {0x80, 0xCB, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};
inline constexpr IID IID_IReadOnlyEditing = {
    0x7A8753C4, 0x77D8, 0x4792, {0xA4, 0x5A, 0xAD, 0x13, 0xA8, 0xE6, 0x19, 0x33}};

struct IPageUnits : IUnknown {
    static constexpr const IID& iid = IID_IPageUnits;
    virtual HRESULT put_Units(LONG units) = 0;
    virtual HRESULT get_Units(LONG* units) = 0;
};

struct IReadOnlyEditing : IUnknown {
    static constexpr const IID& iid = IID_IReadOnlyEditing;
    virtual HRESULT put_ReadOnly(VARIANT_BOOL readOnly) = 0;
    virtual HRESULT get_ReadOnly(VARIANT_BOOL* readOnly) = 0;
};

namespace symbology {

// Makes a row's dialog page; the flag is the object's read-only flag for
// the rows that hand it on, else false. Null when the row has none.
using DialogPageMaker = std::function<CSymbolPageBase*(const PageClass& row, bool readOnly)>;

// A new page object of the row (one reference, IPropertyPage first).
HRESULT CreateSymbolPropertyPage(const PageClass& row, DialogPageMaker maker, IUnknown** out);

}  // namespace symbology
