// The COM class through which the host opens the symbol property editor:
// a title, a show-units flag, the options object and a read-only flag kept
// across calls; each EditSymbol builds the dialog for that one call.
#pragma once

#include "platform/host/carto/SymbolObjects.h"
#include "platform/win32/types.h"
#include "symbology/module/SimpleTextPropsReadOnly.h"

inline constexpr CLSID CLSID_SymbolEditor = {
    0x61A77140, 0x5307, 0x11D2, {0x97, 0xE2, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
inline constexpr IID IID_ISymbolEditing = {
    0x0FF8FC80, 0x5305, 0x11D2, {0x97, 0xE2, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
inline constexpr IID IID_ISymbolEditorOptions = {
    0x1457982F, 0x8788, 0x4AF1, {0x8F, 0xB6, 0xCB, 0x26, 0x63, 0xD1, 0xAC, 0x76}};

struct ISymbolEditing : IUnknown {
    static constexpr const IID& iid = IID_ISymbolEditing;
    virtual HRESULT put_Title(BSTR title) = 0;
    // Null when the title is empty.
    virtual HRESULT get_Title(BSTR* title) = 0;
    virtual HRESULT put_ShowUnits(VARIANT_BOOL show) = 0;
    virtual HRESULT get_ShowUnits(VARIANT_BOOL* show) = 0;
    // The editor's result: *symbol replaced by the edited copy on OK.
    virtual HRESULT EditSymbol(IHostSymbol** symbol, HWND parent, VARIANT_BOOL* edited) = 0;
};

struct ISymbolEditorOptions : IUnknown {
    static constexpr const IID& iid = IID_ISymbolEditorOptions;
    // E_POINTER for null; the object held already: S_OK and nothing changes.
    virtual HRESULT putref_Options(IUnknown* options) = 0;
    // The held object as IReadOnlyTextPropsMarker, null when none or when
    // it does not answer it; S_OK.
    virtual HRESULT get_Options(IReadOnlyTextPropsMarker** options) = 0;
};

namespace symbology {

// A new SymbolEditor object with one reference.
HRESULT CreateSymbolEditorObject(IUnknown** out);

}  // namespace symbology
