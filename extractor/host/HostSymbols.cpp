/*
 * Builds a DDA symbol from a host symbol by asking it for one interface after another.
 * CreateSymbolFromHostSymbol enters Convert at depth 0, and Convert picks the branch by the first
 * interface that answers. Multi-layer symbols and fill outlines lead back into Convert one level
 * deeper, so a single depth limit bounds both kinds of nesting. A read that reports failure ends
 * in null, and the half-built symbol is released by its DDAPtr on the way out.
 */
#include "extractor/host/HostSymbols.h"

namespace dda {

namespace {

// Host unit codes of the width conversion: points to millimetres.
constexpr LONG kPoints = 2;
constexpr LONG kMillimetres = 7;
// In-process server, in-process handler or local server.
constexpr DWORD kClassContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// The 32-bit RGB value of a symbol's colour; false for a failing read. A
// symbol that hands out no colour object raises E_POINTER.
template <class S>
bool ReadColor(S* symbol, std::uint32_t* rgb) {
    _com_ptr_t<IHostColor> color;
    if (FAILED(symbol->GetColor(&color))) return false;
    LONG value = 0;
    if (FAILED(color->GetRGB(&value))) return false;
    *rgb = static_cast<std::uint32_t>(value);
    return true;
}

// The style code of the symbol's simple form; true (style unchanged) when
// the symbol has no simple form, false for a failing read.
template <class Simple>
bool ReadSimpleStyle(IUnknown* symbol, int* style) {
    // This constructor queries the symbol for the simple interface: E_NOINTERFACE leaves the
    // pointer null, which is the "no simple form" case, while other failures raise _com_error.
    _com_ptr_t<Simple> simple(symbol);
    if (!simple) return true;
    LONG value = 0;
    if (FAILED(simple->GetStyle(&value))) return false;
    *style = static_cast<int>(value);
    return true;
}

// Registers the symbol classes before asking for the converter. E_NOINTERFACE is let through with
// a null pointer; the caller's first use through -> then raises E_POINTER.
_com_ptr_t<IHostUnitConverter> NewUnitConverter() {
    hostcarto::RegisterSymbolClasses();
    _com_ptr_t<IHostUnitConverter> converter;
    const HRESULT hr = converter.CreateInstance(CLSID_UnitConverter, nullptr, kClassContext);
    if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
    return converter;
}

IDDASymbol* Convert(IHostSymbol* symbol, int depth);

// Layer 0 of a multi-layer symbol, converted; null when it cannot be read.
template <class MultiLayer, class Layer>
IDDASymbol* ConvertLayerZero(MultiLayer* symbol, int depth) {
    // A null layer 0 passes through as a null symbol, for which Convert returns null.
    _com_ptr_t<Layer> layer;
    if (FAILED(symbol->GetLayer(0, &layer))) return nullptr;
    _com_ptr_t<IHostSymbol> asSymbol(layer.GetInterfacePtr());
    return Convert(asSymbol, depth + 1);
}

IDDASymbol* ConvertMarker(IHostMarkerSymbol* marker) {
    // Attach takes over the reference that comes with the new symbol, so each early return
    // releases it; Detach hands it to the caller.
    auto s = DDAPtr<DDAMarkerSymbol>::Attach(CreateMarkerSymbol());
    s->SetKind(kMarkerSymbol);
    std::uint32_t color = 0;
    if (!ReadColor(marker, &color)) return nullptr;
    s->SetColor(color);
    double size = 0;
    if (FAILED(marker->GetSize(&size))) return nullptr;
    s->SetSize(size);
    // Starts from the new symbol's own style, which therefore stays when the marker has no simple
    // form.
    int style = s->GetStyle();
    if (!ReadSimpleStyle<IHostSimpleMarkerSymbol>(marker, &style)) return nullptr;
    s->SetStyle(style);
    return s.Detach();
}

IDDASymbol* ConvertLine(IHostLineSymbol* line) {
    auto s = DDAPtr<DDALineSymbol>::Attach(CreateLineSymbol());
    s->SetKind(kLineSymbol);
    std::uint32_t color = 0;
    if (!ReadColor(line, &color)) return nullptr;
    s->SetColor(color);
    _com_ptr_t<IHostUnitConverter> converter = NewUnitConverter();
    double width = 0;
    if (FAILED(line->GetWidth(&width))) return nullptr;
    double millimetres = 0;
    if (FAILED(converter->ConvertUnits(width, kPoints, kMillimetres, &millimetres))) return nullptr;
    s->SetWidth(millimetres);
    int style = s->GetStyle();
    if (!ReadSimpleStyle<IHostSimpleLineSymbol>(line, &style)) return nullptr;
    s->SetStyle(style % 7);  // the renderer knows line styles 0 to 6
    return s.Detach();
}

IDDASymbol* ConvertFill(IHostFillSymbol* fill, int depth) {
    auto s = DDAPtr<DDAFillSymbol>::Attach(CreateFillSymbol());
    s->SetKind(kFillSymbol);
    s->SetBackColor(0xFFFFFF);
    std::uint32_t color = 0;
    if (!ReadColor(fill, &color)) return nullptr;
    s->SetColor(color);
    _com_ptr_t<IHostLineSymbol> outline;
    if (FAILED(fill->GetOutline(&outline))) return nullptr;
    _com_ptr_t<IHostSymbol> outlineSymbol(outline.GetInterfacePtr());
    // Going through Convert resolves a multi-layer outline to its layer 0. An outline that gives
    // null or no line symbol does not fail the fill: it is set as null.
    auto converted = DDAPtr<IDDASymbol>::Attach(Convert(outlineSymbol, depth + 1));
    s->SetOutline(dynamic_cast<IDDALineSymbol*>(converted.get()));
    int style = s->GetStyle();
    if (!ReadSimpleStyle<IHostSimpleFillSymbol>(fill, &style)) return nullptr;
    s->SetStyle(style);
    return s.Detach();
}

IDDASymbol* Convert(IHostSymbol* symbol, int depth) {
    // Depths 0 to 32 are converted, 33 gives null.
    if (!symbol || depth > kMaxSymbolNesting) return nullptr;
    // The multi-layer form is asked for before the plain one in each pair, so a symbol that
    // answers to both is converted through its layer 0 and not read as a single symbol.
    if (_com_ptr_t<IHostMultiLayerMarkerSymbol> multi{symbol})
        return ConvertLayerZero<IHostMultiLayerMarkerSymbol, IHostMarkerSymbol>(multi, depth);
    if (_com_ptr_t<IHostMarkerSymbol> marker{symbol}) return ConvertMarker(marker);
    if (_com_ptr_t<IHostMultiLayerLineSymbol> multi{symbol})
        return ConvertLayerZero<IHostMultiLayerLineSymbol, IHostLineSymbol>(multi, depth);
    if (_com_ptr_t<IHostLineSymbol> line{symbol}) return ConvertLine(line);
    if (_com_ptr_t<IHostMultiLayerFillSymbol> multi{symbol})
        return ConvertLayerZero<IHostMultiLayerFillSymbol, IHostFillSymbol>(multi, depth);
    if (_com_ptr_t<IHostFillSymbol> fill{symbol}) return ConvertFill(fill, depth);
    return nullptr;
}

}  // namespace

IDDASymbol* CreateSymbolFromHostSymbol(IHostSymbol* symbol) {
    const _com_ptr_t<IHostSymbol> held(symbol);
    return Convert(held, 0);
}

}  // namespace dda
