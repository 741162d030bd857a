// The COM classes through which the host opens the chart symbol and line
// decoration editors, and the default legend symbol editor, which lets the
// user pick a replacement symbol in the symbol selector.
#pragma once

#include "platform/host/carto/SymbolObjects.h"
#include "platform/win32/types.h"

inline constexpr CLSID CLSID_ChartSymbolEditor = {
    0x901DB0F2, 0xF538, 0x11D3, {0x82, 0x47, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};
inline constexpr IID IID_IChartSymbolEditing = {
    0x901DB0F1, 0xF538, 0x11D3, {0x82, 0x47, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};
inline constexpr CLSID CLSID_LineDecorationEditor = {
    0x8CFB7010, 0x2B19, 0x11D3, {0x80, 0xE5, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};
inline constexpr IID IID_ILineDecorationEditing = {
    0x8CFB7011, 0x2B19, 0x11D3, {0x80, 0xE5, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};
inline constexpr CLSID CLSID_DefaultLegendSymbolEditor = {
    0x3CBDAC60, 0x2A5F, 0x11D3, {0x80, 0xE3, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};
inline constexpr IID IID_ILegendSymbolEditing = {
    0xA9CB7E80, 0x2A5E, 0x11D3, {0x80, 0xE3, 0x00, 0x80, 0xC7, 0x9F, 0x03, 0x71}};

struct IChartSymbolEditing : IUnknown {
    static constexpr const IID& iid = IID_IChartSymbolEditing;
    virtual HRESULT put_Title(BSTR title) = 0;
    // Null when the title is empty.
    virtual HRESULT get_Title(BSTR* title) = 0;
    virtual HRESULT put_ShowUnits(VARIANT_BOOL show) = 0;
    virtual HRESULT get_ShowUnits(VARIANT_BOOL* show) = 0;
    virtual HRESULT EditSymbol(IHostChartSymbol** symbol, HWND parent, VARIANT_BOOL* edited) = 0;
};

struct ILineDecorationEditing : IUnknown {
    static constexpr const IID& iid = IID_ILineDecorationEditing;
    virtual HRESULT put_Title(BSTR title) = 0;
    virtual HRESULT get_Title(BSTR* title) = 0;
    virtual HRESULT put_ShowUnits(VARIANT_BOOL show) = 0;
    virtual HRESULT get_ShowUnits(VARIANT_BOOL* show) = 0;
    // `line` (may be null) is the line the decoration is previewed on.
    virtual HRESULT EditLineDecoration(IHostLineDecoration** decoration, IHostLineSymbol* line, HWND parent,
                                       VARIANT_BOOL* edited) = 0;
};

struct ILegendSymbolEditing : IUnknown {
    static constexpr const IID& iid = IID_ILegendSymbolEditing;
    // True for any object; E_POINTER for a null object or out.
    virtual HRESULT CanEditLegendSymbol(IUnknown* object, VARIANT_BOOL* can) = 0;
    // The symbol picked in the symbol selector replaces *symbol; the
    // caller's symbol stays when the selector is cancelled or refuses it.
    virtual HRESULT EditLegendSymbol(IHostSymbol** symbol, HWND parent, VARIANT_BOOL* edited) = 0;
};

namespace symbology {

// New objects with one reference.
HRESULT CreateChartSymbolEditorObject(IUnknown** out);
HRESULT CreateLineDecorationEditorObject(IUnknown** out);
HRESULT CreateDefaultLegendSymbolEditorObject(IUnknown** out);

}  // namespace symbology
