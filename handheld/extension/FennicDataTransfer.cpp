/*
 * Writes single host layers into a handheld folder for a scripting client and gathers what was
 * written for one map file. Initialize has to come first, because it supplies the folder, the form
 * size and the map that the exports read. The two feature calls fill an input in their own way and
 * then share Feature, while the raster call follows its own path. Written layers are noted by
 * Listed if a map is wanted; Finish turns the notes into the map file and empties the state of the
 * run. Refusals such as a layer already done reach the client as error info through Raise.
 */
#include "handheld/extension/FennicDataTransfer.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "handheld/files/MapFileWriter.h"
#include "handheld/transfer/ComText.h"
#include "handheld/transfer/FeatureLayerExport.h"
#include "handheld/transfer/GetData.h"
#include "handheld/transfer/RasterExport.h"
#include "platform/com/error.h"
#include "platform/com/ptr.h"
#include "platform/host/carto/interfaces.h"
#include "platform/host/data/interfaces.h"
#include "platform/host/geometry/interfaces.h"
#include "platform/host/raster/RasterEncoder.h"
#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"

namespace handheld {
namespace {

using hostcarto::ILayer;
using hostcarto::Ref;

constexpr const char16_t* kSource = u"\"vosk.FennicDataTransfer\"";
constexpr unsigned kAlreadyDoneText = 2082;
constexpr unsigned kOutsideExtentText = 2084;
constexpr unsigned kOtherReferenceText = 2086;

HRESULT Raise(HRESULT hr, const std::u16string& text) {
    return com::ReportError(hr, IID_IFennicDataTransfer, kSource, text);
}

// The host layer behind an automation reference, or none.
Ref<ILayer> LayerOf(IUnknown* object) { return Ref<ILayer>(dynamic_cast<ILayer*>(object)); }

// A first call measures and a second one fills; both get the exact length, so no terminator is
// counted. Empty text returns early because the system call fails on a length of 0. A single é
// gives n = 2 and so a string of two bytes.
std::string Utf8(const std::u16string& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The shapefile's projection text ("" when it has none).
std::string ProjectionOf(const hostcarto::IFeatureLayer& layer) {
    const hostcarto::DataSource& source = layer.GetSource();
    // Workspace C:\maps and dataset roads lead to C:\maps\roads.prj. Another kind of source, or a
    // file that cannot be opened, gives the empty string, and CheckOutFeatureLayer then skips its
    // comparison.
    if (source.kind != u"shapefile") return {};
    std::ifstream in(win32::HostPath(source.workspace + u"\\" + source.dataset + u".prj"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Frees the old string before storing the new one, so a method can set an empty result first and
// the name later without a leak. On entry *out must be null or a valid BSTR.
void SetResult(BSTR* out, const std::u16string& text) {
    SysFreeString(*out);
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

class FennicDataTransfer final : public com::Object<IFennicDataTransfer, IFennicDataTransferInit> {
public:
    // Writes the map file for a client that releases the object without calling Finish. After an
    // explicit Finish the noted layers are gone and this call does nothing. A failure here has
    // nowhere to go and is dropped.
    ~FennicDataTransfer() override { Finish(); }

    HRESULT Initialize(IUnknown* log, LONG width, LONG height, VARIANT_BOOL createMap, IUnknown* map,
                       BSTR folder) override {
        // The values are stored before the folder is checked, so they stay set even when an empty
        // folder makes the call fail. A null map is accepted: it turns off the reference check and
        // leaves the map file without extent and reference.
        log_ = log;
        formWidth_ = width;
        formHeight_ = height;
        createMap_ = createMap != VARIANT_FALSE;
        map_ = Ref<hostcarto::IMap>(dynamic_cast<hostcarto::IMap*>(map));
        folder_ = transfer::TextOf(folder);
        return folder_.empty() ? E_FAIL : S_OK;
    }

    HRESULT ExportFeatureLayer(IUnknown* layer, IUnknown* filter, IUnknown* selection, VARIANT_BOOL visibleOnly,
                               VARIANT_BOOL forms, BSTR fieldOrder, BSTR* result) override {
        FeatureLayerExportInput in;
        in.forms = forms != VARIANT_FALSE;
        in.visibleFieldsOnly = visibleOnly != VARIANT_FALSE;
        in.fieldOrder = transfer::TextOf(fieldOrder);
        return Feature(layer, filter, selection, in, result);
    }

    HRESULT CheckOutFeatureLayer(IUnknown* layer, IUnknown* filter, IUnknown* selection, VARIANT_BOOL visibleOnly,
                                 VARIANT_BOOL schemaOnly, BSTR checkoutName, BSTR fieldOrder, BSTR* result) override {
        if (!result) return E_POINTER;
        // Feature resets the result too, but the reference check below can return before Feature
        // runs.
        SetResult(result, u"");
        // A check-out comes back only into the reference it left.
        if (const auto feature = LayerOf(layer).As<hostcarto::IFeatureLayer>(); feature && map_) {
            const std::string mapText = Utf8(map_->SpatialReferenceText());
            const std::string layerText = ProjectionOf(*feature);
            // Both texts must be known for a refusal; if either is empty the check-out goes ahead.
            // A layer that is no feature layer skips the check and is turned down by Feature with
            // E_INVALIDARG.
            if (!mapText.empty() && !layerText.empty() && !hostraster::SameSpatialReference(layerText, mapText))
                return Raise(kTransferOtherReference, LindrelString(kOtherReferenceText));
        }
        FeatureLayerExportInput in;
        in.log = log_;
        in.checkoutName = transfer::TextOf(checkoutName);
        in.schemaOnly = schemaOnly != VARIANT_FALSE;
        in.visibleFieldsOnly = visibleOnly != VARIANT_FALSE;
        in.fieldOrder = transfer::TextOf(fieldOrder);
        return Feature(layer, filter, selection, in, result);
    }

    HRESULT ExportRasterLayer(IUnknown* layer, IUnknown* extent, BSTR* result) override {
        if (!result) return E_POINTER;
        SetResult(result, u"");
        const Ref<ILayer> l = LayerOf(layer);
        const auto raster = l.As<hostcarto::IRasterLayer>();
        if (!raster) return E_INVALIDARG;
        // Stays unset when no geometry is given. With one, all four edges must be read before clip
        // is set, so a half-filled box never reaches the export.
        std::optional<hostgp::Envelope> clip;
        if (_com_ptr_t<IHostGeometry> g{extent}) {
            _com_ptr_t<IHostEnvelope> e;
            hostgp::Envelope box;
            if (FAILED(g->GetEnvelope(&e)) || !e || FAILED(e->GetXMin(&box.xmin)) || FAILED(e->GetYMin(&box.ymin)) ||
                FAILED(e->GetXMax(&box.xmax)) || FAILED(e->GetYMax(&box.ymax)))
                return E_INVALIDARG;
            clip = box;
        }
        RasterExportSetup setup;
        if (map_) setup.mapWkt = Utf8(map_->SpatialReferenceText());
        int same = -1;
        bool included = true;
        std::u16string name;
        const HRESULT hr = handheld::ExportRasterLayer(setup, lists_.outputNames, folder_, *raster, clip, same,
                                                       included, name);
        SetResult(result, name);
        // An entry is added for failed exports as well, empty unless hr is S_OK, so positions in
        // the list count attempts and not files. Calls turned down earlier with E_POINTER or
        // E_INVALIDARG add none.
        lists_.outputNames.push_back(hr == S_OK ? name : u"");
        // These two cases are tested before the general failure so that the client gets their own
        // code and text, whatever hr holds. If both apply, the extent is the one reported.
        if (!included) return Raise(kTransferOutsideExtent, LindrelString(kOutsideExtentText));
        if (same >= 0) return Raise(kTransferAlreadyDone, LindrelString(kAlreadyDoneText));
        // A layer that was not written is a failure, not an answer of S_OK.
        if (FAILED(hr)) return Raise(hr, u"The raster layer " + l->GetName() + u" was not written.");
        Listed(l, name);
        return S_OK;
    }

    HRESULT Finish() override {
        // The notes are moved out and the lists reset before anything can fail, so a second call
        // returns S_OK without writing again, and layers exported afterwards start a new run.
        const std::vector<MapFileLayer> layers = std::move(mapLayers_);
        mapLayers_.clear();
        lists_ = {};
        if (!createMap_ || layers.empty()) return S_OK;
        MapFileWriter writer;
        MapFileMap m;
        if (map_ && map_->HasExtent()) {
            const hostgp::Envelope e = map_->Extent();
            // This assigns the whole struct, including an empty reference, so the reference has to
            // be filled in after it.
            m = {e.xmin, e.ymin, e.xmax, e.ymax, false, {}};
        }
        if (map_) {
            m.referenceText = map_->SpatialReferenceText();
            m.hasReference = !m.referenceText.empty();
        }
        HRESULT hr = writer.BeginMapFile(map_ ? &m : nullptr, folder_);
        // The first failure stops further adds and also Save, and its code is the one returned.
        // Entries go in the order in which the layers were exported.
        for (const MapFileLayer& entry : layers)
            if (SUCCEEDED(hr)) hr = writer.AddMapLayer(entry);
        if (SUCCEEDED(hr)) hr = writer.Save();
        return hr;
    }

private:
    // Common end of both feature calls: they set their own options in the input, and this adds the
    // folder, layer, filter and form size. The checks come before the export, so a refused call
    // leaves the lists untouched.
    HRESULT Feature(IUnknown* layer, IUnknown* filter, IUnknown* selection, FeatureLayerExportInput& in, BSTR* result) {
        if (!result) return E_POINTER;
        SetResult(result, u"");
        const Ref<ILayer> l = LayerOf(layer);
        if (!l.As<hostcarto::IFeatureLayer>()) return E_INVALIDARG;
        if (selection) return E_NOTIMPL;  // selection sets are the wizard's, not offered here
        _com_ptr_t<IHostQueryFilter> query(filter);
        // A null filter means none, but an object that is not a query filter is refused rather
        // than ignored, since ignoring it would export more features than asked for.
        if (filter && !query) return E_INVALIDARG;
        in.outputFolder = folder_;
        in.layer = l;
        in.filter = query;
        in.formWidth = formWidth_;
        in.formHeight = formHeight_;
        int same = -1;
        std::u16string name;
        const HRESULT hr = ExportLayerToShapefile(lists_, in, same, name);
        SetResult(result, name);
        lists_.outputNames.push_back(hr == S_OK ? name : u"");
        if (same >= 0) return Raise(kTransferAlreadyDone, LindrelString(kAlreadyDoneText));
        if (FAILED(hr)) {
            // The export's own error info (naming the file or layer) stays.
            return hr;
        }
        // Success codes other than S_OK are passed on to the client, but the layer gets no place
        // in the map file.
        if (hr == S_OK) Listed(l, name);
        return hr;
    }

    // Copies the values at the time of export, so Finish needs no layer object and later changes
    // to the layer don't show in the map file. The dataset name is the output's, not the source's.
    void Listed(const Ref<ILayer>& layer, const std::u16string& name) {
        if (!createMap_) return;
        MapFileLayer entry;
        entry.name = layer->GetName();
        entry.minScale = layer->GetMinScale();
        entry.maxScale = layer->GetMaxScale();
        entry.feature = static_cast<bool>(layer.As<hostcarto::IFeatureLayer>());
        entry.raster = static_cast<bool>(layer.As<hostcarto::IRasterLayer>());
        entry.datasetName = name;
        mapLayers_.push_back(entry);
    }

    _com_ptr_t<IUnknown> log_;
    LONG formWidth_ = 130, formHeight_ = 130;
    bool createMap_ = false;
    Ref<hostcarto::IMap> map_;
    std::u16string folder_;
    // Handed to the feature exports whole and to the raster exports as the name list, so both
    // kinds add to the same names until Finish resets it.
    TransferLists lists_;
    std::vector<MapFileLayer> mapLayers_;
};

}  // namespace

// The new object has an empty folder, so the caller must get IFennicDataTransferInit from it and
// call Initialize before exporting.
HRESULT CreateFennicDataTransfer(IUnknown** out) {
    if (!out) return E_POINTER;
    *out = (new FennicDataTransfer())->Identity();
    return S_OK;
}

}  // namespace handheld
