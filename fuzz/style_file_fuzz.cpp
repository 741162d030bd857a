// Style files: the input as a ".style" file read by the stand-in's style
// storage, each item's symbol written again and read back; and the input as
// one symbol stream.
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "platform/host/carto/StyleFile.h"
#include "platform/host/carto/interfaces.h"

namespace {

void CheckRoundTrip(const hostcarto::Ref<hostcarto::ISymbol>& symbol) {
    const std::vector<std::uint8_t> again = hostcarto::EncodeSymbol(symbol);
    std::string why;
    if (!hostcarto::DecodeSymbol(again.data(), again.size(), why)) __builtin_trap();
}

}  // namespace

QUILLON_FUZZ_TARGET(style_file) {
    const std::string path = fuzz::PutFile("input.style", data, size);
    std::vector<hostcarto::StyleFileItem> items;
    std::string why;
    if (hostcarto::ReadStyleFile(path, items, why)) {
        for (const auto& item : items) CheckRoundTrip(item.symbol);
    } else if (!items.empty() || why.empty()) {
        __builtin_trap();
    }
    if (auto symbol = hostcarto::DecodeSymbol(data, size, why)) CheckRoundTrip(symbol);
    return 0;
}

QUILLON_FUZZ_SEEDS(style_file) {
    using hostcarto::NewSymbol;
    using hostcarto::SymbolKind;
    auto marker = NewSymbol(SymbolKind::CharacterMarker);
    marker->SetSize(10);
    auto multi = NewSymbol(SymbolKind::MultiLayerMarker);
    multi->AddLayer(marker);
    multi->AddLayer(NewSymbol(SymbolKind::SimpleMarker));
    auto fill = NewSymbol(SymbolKind::SimpleFill);
    fill->SetOutline(NewSymbol(SymbolKind::SimpleLine));
    const std::string path = fuzz::ScratchFolder() + "/seed.style";
    std::string why;
    if (hostcarto::WriteStyleFile(path, {{u"Marker Symbols", u"Pin", u"Default", multi},
                                         {u"Fill Symbols", u"Lake", u"", fill}},
                                  why))
        w.Put("style_file", fuzz::FileBytes(path));
    w.Put("style_file", hostcarto::EncodeSymbol(multi));
}
