// Style files: the input as a ".style" file read by the stand-in's style
// storage, each item's symbol written again and read back, then referenced
// by the gallery and listed in the selector's references menu (an entry of
// its own, the file left as it was); the input as one symbol stream; and
// the input as a bar chart's persisted stream, saved again and read back.
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "platform/com/stream.h"
#include "platform/host/carto/ChartObjects.h"
#include "platform/host/carto/StyleFile.h"
#include "platform/host/carto/StyleGallery.h"
#include "platform/host/carto/interfaces.h"
#include "platform/win32/paths.h"
#include "symbology/selector/SymbolSelector.h"

namespace {

void CheckRoundTrip(const hostcarto::Ref<hostcarto::ISymbol>& symbol) {
    const std::vector<std::uint8_t> again = hostcarto::EncodeSymbol(symbol);
    std::string why;
    if (!hostcarto::DecodeSymbol(again.data(), again.size(), why)) __builtin_trap();
}

// The file referenced by the gallery shows in the references menu, checked;
// reading it never writes it.
void CheckReferencesMenu(const std::string& path) {
    const auto before = fuzz::FileBytes(path);
    hostcarto::RegisterStyleGalleryClasses();
    {
        _com_ptr_t<IHostStyleGallery> gallery;
        gallery.CreateInstance(CLSID_HostStyleGallery);
        _com_ptr_t<IHostStyleGalleryStorage> storage(gallery);
        if (!storage) __builtin_trap();
        const std::u16string file = win32::FromHostPath(path);
        BSTR b = SysAllocString(file.c_str());
        storage->AddFile(b);
        SysFreeString(b);
        const auto entries = symbology::StyleReferenceEntries(gallery, u"Line Symbols", u"", u"fuzz");
        if (entries.empty() || !entries.front().referenced || entries.front().label.empty()) __builtin_trap();
    }
    hostcarto::ClearStyleGallery();
    if (fuzz::FileBytes(path) != before) __builtin_trap();
}

std::string Saved(IUnknown* chart) {
    _com_ptr_t<IPersistStream> persist(chart);
    IStream* stream = nullptr;
    com::CreateMemoryStream(nullptr, 0, &stream);
    if (persist->Save(stream, FALSE) != S_OK) __builtin_trap();
    std::string bytes;
    com::MemoryStreamBytes(stream, bytes);
    stream->Release();
    return bytes;
}

bool Loaded(IUnknown* chart, const void* data, std::size_t size) {
    _com_ptr_t<IPersistStream> persist(chart);
    IStream* stream = nullptr;
    com::CreateMemoryStream(data, size, &stream);
    const bool ok = persist->Load(stream) == S_OK;
    stream->Release();
    return ok;
}

// A stream read is saved again, and that stream reads back and saves to
// the same bytes; a refused one leaves the chart as new. Each kind of chart
// reads the input.
template <class New>
void CheckChartStream(New make, const std::uint8_t* data, std::size_t size) {
    _com_ptr_t<IUnknown> chart(make());
    const std::string fresh = Saved(chart);
    if (!Loaded(chart, data, size)) {
        if (Saved(chart) != fresh) __builtin_trap();
        return;
    }
    const std::string again = Saved(chart);
    _com_ptr_t<IUnknown> back(make());
    if (!Loaded(back, again.data(), again.size()) || Saved(back) != again) __builtin_trap();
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
    CheckReferencesMenu(path);
    if (auto symbol = hostcarto::DecodeSymbol(data, size, why)) CheckRoundTrip(symbol);
    CheckChartStream(hostcarto::NewBarChartSymbol, data, size);
    CheckChartStream(hostcarto::NewPieChartSymbol, data, size);
    CheckChartStream(hostcarto::NewStackedChartSymbol, data, size);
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
    _com_ptr_t<IHostBarChartSymbol> chart = hostcarto::NewBarChartSymbol();
    hostcarto::Ref<hostcarto::ISymbol> axes = NewSymbol(SymbolKind::SimpleLine);
    axes->SetSize(2);
    _com_ptr_t<IHostLineSymbol> line(hostcarto::NewSymbolObject(axes));
    chart->put_Axes(line);
    const std::string bytes = Saved(chart);
    w.Put("style_file", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    _com_ptr_t<IHostPieChartSymbol> pie = hostcarto::NewPieChartSymbol();
    pie->put_Outline(line);
    const std::string pieBytes = Saved(pie);
    w.Put("style_file", std::vector<std::uint8_t>(pieBytes.begin(), pieBytes.end()));
    _com_ptr_t<IHostStackedChartSymbol> stacked = hostcarto::NewStackedChartSymbol();
    stacked->put_Outline(line);
    const std::string stackedBytes = Saved(stacked);
    w.Put("style_file", std::vector<std::uint8_t>(stackedBytes.begin(), stackedBytes.end()));
}
