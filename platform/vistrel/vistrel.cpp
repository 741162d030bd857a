#include "platform/vistrel/vistrel.h"

#include <atomic>

namespace vistrel {

HRESULT CreateRandomSymbol(long geometryType, hostcarto::Ref<hostcarto::ISymbol>* symbol, const hostcarto::Color* colour) {
    if (!symbol) return E_POINTER;
    *symbol = {};
    hostcarto::SymbolKind kind;
    switch (geometryType) {
        case 1:
        case 2: kind = hostcarto::SymbolKind::SimpleMarker; break;
        case 3: kind = hostcarto::SymbolKind::SimpleLine; break;
        case 4: kind = hostcarto::SymbolKind::SimpleFill; break;
        default: return E_INVALIDARG;
    }
    hostcarto::Ref<hostcarto::ISymbol> s = hostcarto::NewSymbol(kind);
    if (!s) return E_OUTOFMEMORY;
    // A colour of its own: a walk over the hues, the same sequence in every
    // process so that files written twice compare equal.
    static std::atomic<unsigned> next{0};
    static const hostcarto::Color palette[] = {
        hostcarto::Color::FromRgb(228, 26, 28),  hostcarto::Color::FromRgb(55, 126, 184), hostcarto::Color::FromRgb(77, 175, 74),
        hostcarto::Color::FromRgb(152, 78, 163), hostcarto::Color::FromRgb(255, 127, 0), hostcarto::Color::FromRgb(166, 86, 40),
    };
    s->SetColor(colour ? *colour : palette[next++ % (sizeof palette / sizeof palette[0])]);
    *symbol = s;
    return S_OK;
}

}  // namespace vistrel
