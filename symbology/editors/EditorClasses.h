// The COM classes through which the host opens the symbol property editor
// and the text symbol and text background editors: a title, a show-units
// flag and, where the class has them, the options object and a read-only
// flag kept across calls; each edit call builds the dialog for that call.
#pragma once

#include "platform/host/carto/SymbolObjects.h"
#include "platform/win32/types.h"
#include "symbology/editors/ChartAndDecorationClasses.h"
#include "symbology/module/SimpleTextPropsReadOnly.h"

inline constexpr CLSID CLSID_SymbolEditor = {
    0x61A77140, 0x5307, 0x11D2, {0x97, 0xE2, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
inline constexpr IID IID_ISymbolEditing = {
    0x0FF8FC80, 0x5305, 0x11D2, {0x97, 0xE2, 0x00, 0x80, 0xC7, 0xE0, 0x41, 0x96}};
inline constexpr CLSID CLSID_TextSymbolEditor = {
    0x95CF95D0, 0x2819, 0x11D3, {0x80, 0xDC, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};
inline constexpr CLSID CLSID_TextBackgroundEditor = {
    0x8EC121B0, 0x25C3, 0x11D3, {0x80, 0xDA, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};
inline constexpr IID IID_ITextSymbolEditing = {
    0x3214B540, 0x280F, 0x11D3, {0x80, 0xDC, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};
inline constexpr IID IID_ITextBackgroundEditing = {
    0xC51A00E0, 0x25C1, 0x11D3, {0x80, 0xDA, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};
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

struct ITextSymbolEditing : IUnknown {
    static constexpr const IID& iid = IID_ITextSymbolEditing;
    virtual HRESULT put_Title(BSTR title) = 0;
    virtual HRESULT get_Title(BSTR* title) = 0;
    virtual HRESULT put_ShowUnits(VARIANT_BOOL show) = 0;
    virtual HRESULT get_ShowUnits(VARIANT_BOOL* show) = 0;
    virtual HRESULT EditSymbol(IHostTextSymbol** symbol, HWND parent, VARIANT_BOOL* edited) = 0;
};

struct ITextBackgroundEditing : IUnknown {
    static constexpr const IID& iid = IID_ITextBackgroundEditing;
    virtual HRESULT put_Title(BSTR title) = 0;
    virtual HRESULT get_Title(BSTR* title) = 0;
    virtual HRESULT put_ShowUnits(VARIANT_BOOL show) = 0;
    virtual HRESULT get_ShowUnits(VARIANT_BOOL* show) = 0;
    // `text` (may be null) is the text symbol the background is shown on.
    virtual HRESULT EditBackground(IHostTextBackground** background, IHostTextSymbol* text, HWND parent,
                                   VARIANT_BOOL* edited) = 0;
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
HRESULT CreateTextSymbolEditorObject(IUnknown** out);
HRESULT CreateTextBackgroundEditorObject(IUnknown** out);

}  // namespace symbology
