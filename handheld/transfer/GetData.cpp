/*
 * Lists the exportable layers of a map, lets a wizard choose among them and exports the chosen
 * ones one after another while filling the lists and the report. The position in the candidate
 * list ties the parts together: the wizard's flags, the output names and the same-source index all
 * use it, so each layer of a run adds exactly one output name, even when it is skipped or fails.
 * The constructor fixes that list; a run then asks, refuses or exports, shows the report and last
 * of all saves the map file. A failing layer does not stop the ones after it.
 */
#include "handheld/transfer/GetData.h"

#include "handheld/containers/Naming.h"
#include "handheld/transfer/ComText.h"
#include "handheld/files/MapFileWriter.h"
#include "handheld/module/LindrelModule.h"
#include "platform/com/error.h"
#include "platform/kernfold/kernfold.h"

namespace handheld {
namespace {

using hostcarto::IFeatureLayer;
using hostcarto::ILayer;
using hostcarto::IRasterLayer;
using hostcarto::Ref;

// Null when the source does not open or its class is no data set; SameWorkspace then answers false
// and the layer is copied, not checked out.
_com_ptr_t<IHostWorkspace> WorkspaceOf(const IFeatureLayer& layer) {
    _com_ptr_t<IHostFeatureClass> fc;
    if (FAILED(layer.OpenFeatureClass(&fc)) || !fc) return nullptr;
    _com_ptr_t<IHostDataset> ds(fc);
    _com_ptr_t<IHostWorkspace> ws;
    if (ds) ds->GetWorkspace(&ws);
    return ws;
}

std::u16string FactoryOf(IHostWorkspace* ws) {
    _com_ptr_t<IHostWorkspaceName> name;
    if (FAILED(ws->GetWorkspaceName(&name)) || !name) return {};
    transfer::Bstr id;
    name->GetWorkspaceFactoryProgID(&id.b);
    return id.Text();
}

// One workspace: the same object, or (the host opens a new object for each
// opening of a folder) the same folder of the same kind.
bool SameWorkspace(IHostWorkspace* a, IUnknown* b) {
    // Without a chosen database nothing matches, so no layer is checked out.
    if (!a || !b) return false;
    if (SameObject(a, b)) return true;
    _com_ptr_t<IHostWorkspace> other(b);
    if (!other) return false;
    transfer::Bstr pa, pb;
    a->GetPathName(&pa.b);
    other->GetPathName(&pb.b);
    const std::u16string ta = pa.Text(), tb = pb.Text();
    // Path and factory must both agree, and two empty paths do not count as equal. A layer from a
    // second opening of the chosen folder matches; the same path served by a different factory
    // does not.
    return !ta.empty() && ta == tb && FactoryOf(a) == FactoryOf(other);
}

// The string table's text is itself the format and has to carry one %s: kSameSourceText with the
// layer Roads ends in "same data source as layer: Roads)".
std::u16string Formatted(unsigned id, const std::u16string& text) {
    return kf::String::Format(LindrelString(id).c_str(), text.c_str()).Text();
}

}  // namespace

std::u16string LindrelString(unsigned id) {
    kf::String s;
    s.LoadStringW(LindrelOwnModule(), id);
    return s.Text();
}

TransferContext::TransferContext(Ref<hostcarto::IMap> map, IUnknown* log) : map_(std::move(map)), log_(log) {
    if (!map_) return;
    map_->GetSpatialReference(&mapReference_);
    for (int i = 0; i < map_->LayerCount(); ++i) ListLayers(map_->LayerAt(i));
}

// Walks depth first, so the children of a group take the group's place: Roads, a group of Parks
// and Rivers, then Image get the indexes 0 to 3.
void TransferContext::ListLayers(const Ref<ILayer>& layer) {
    if (!layer) return;
    if (const auto group = layer.As<hostcarto::IGroupLayer>()) {
        for (int i = 0; i < group->Count(); ++i) ListLayers(group->Child(i));
        return;
    }
    // An invalid layer gets no index at all, so an index here can differ from the map's own layer
    // number.
    if ((layer.As<IFeatureLayer>() || layer.As<IRasterLayer>()) && layer->Valid()) layers_.push_back(layer);
}

HRESULT TransferContext::GetDataForFennic(
    const std::function<bool(const TransferContext&, GetDataChoices&)>& wizard,
    const std::function<void(const std::u16string& status, const std::u16string& report)>& showReport,
    const std::function<void(const std::u16string& message)>& showMessage) {
    GetDataChoices c;
    c.getFlags.assign(layers_.size(), 0);
    c.checkoutFlags.assign(layers_.size(), 0);
    if (!wizard || !wizard(*this, c)) return S_FALSE;
    // The wizard may have replaced or shortened the vectors, and the loops below index them by
    // layer without a further check.
    c.getFlags.resize(layers_.size(), 0);
    c.checkoutFlags.resize(layers_.size(), 0);

    // A check-out that the log cannot record could never come back: refuse
    // it before anything is written. Copies alone need no log.
    if (!log_)
        for (std::size_t i = 0; i < layers_.size(); ++i)
            if (c.getFlags[i] && c.checkoutFlags[i]) {
                if (showMessage) showMessage(LindrelString(kNoCheckoutLogMessage));
                return E_FAIL;
            }

    // A context can run more than once. The output names must start empty because their position
    // is the layer index.
    report_ = {};
    lists_ = {};
    layerProblems_.clear();
    MapFileWriter mapFile;
    if (c.createMap) {
        MapFileMap m;
        if (map_ && map_->HasExtent()) {
            const hostgp::Envelope e = map_->Extent();
            m = {e.xmin, e.ymin, e.xmax, e.ymax, false, {}};
        }
        if (map_) {
            m.referenceText = map_->SpatialReferenceText();
            m.hasReference = !m.referenceText.empty();
        }
        mapFile.BeginMapFile(map_ ? &m : nullptr, c.outputPath);
        report_.mapFile = mapFile.Path();
    } else {
        report_.mapFile = LindrelString(kNotWrittenText);
    }
    report_.outputFolder = c.outputPath;
    if (mapReference_) {
        transfer::Bstr s;
        mapReference_->GetName(&s.b);
        report_.projection = s.Text();
    }

    FilterScope scope{map_.get(), mapReference_, std::nullopt};
    // One box for all chosen layers, found once before the loop. It stays unset when no selected
    // shape is found, and BuildLayerFilter then falls back to the full extent.
    if (c.extentType == ExtentType::kSelectedFeatures)
        scope.selectedExtent = SelectedFeaturesExtent(layers_, c.getFlags, mapReference_);

    bool failed = false;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        if (!c.getFlags[i] || !layers_[i]) {
            // The empty name holds the place: with layers 0 and 2 chosen, layer 1 gets "" and the
            // name of layer 2 lands at index 2.
            lists_.outputNames.emplace_back();
            continue;
        }
        bool exported = false;
        const HRESULT result = ExportLayer(i, c, scope, exported);
        if (FAILED(result)) failed = true;
        // S_FALSE and a raster outside the extent are no failures, but they get no entry in the
        // map file either.
        if (result == S_OK && exported && c.createMap) {
            const Ref<ILayer>& layer = layers_[i];
            MapFileLayer entry;
            entry.name = layer->GetName();
            entry.minScale = layer->GetMinScale();
            entry.maxScale = layer->GetMaxScale();
            entry.feature = static_cast<bool>(layer.As<IFeatureLayer>());
            entry.raster = static_cast<bool>(layer.As<IRasterLayer>());
            // ExportLayer has just appended this layer's name, so it is the last one.
            entry.datasetName = lists_.outputNames.back();
            mapFile.AddMapLayer(entry);
        }
        ++report_.totalLayers;
    }
    report_.labelFonts = lists_.labelFonts;
    report_.symbolFonts = lists_.symbolFonts;

    if (showReport) showReport(TransferReportStatus(failed), ComposeTransferReport(report_));
    if (showMessage)
        for (const std::u16string& problem : layerProblems_) showMessage(problem);
    // The map file is saved after the report closes.
    if (c.createMap) {
        // Once the export has begun, this is the one failure that the run returns; failed layers
        // show in the report and still give S_OK.
        mapSaved_ = mapFile.Save();
        if (FAILED(mapSaved_)) {
            const std::u16string text = transfer::TakeError();
            if (showMessage) showMessage(text.empty() ? u"The handheld map file " + mapFile.Path() + u" could not be saved" : text);
            return mapSaved_;
        }
    }
    return S_OK;
}

HRESULT TransferContext::ExportLayer(std::size_t i, const GetDataChoices& c, const FilterScope& scope, bool& exported) {
    const Ref<ILayer>& layer = layers_[i];
    const auto feature = layer.As<IFeatureLayer>();
    const auto raster = layer.As<IRasterLayer>();
    bool checkOut = false;
    if (c.checkoutFlags[i] && feature) checkOut = SameWorkspace(WorkspaceOf(*feature), c.selectedDatabase);
    const bool schemaCheckout = c.schemaOnly && checkOut;
    LayerFilter filter;
    // A schema-only check-out needs no choice of rows, so the queries behind the filter are
    // spared. The null filter left here would otherwise mean everything, which is why schemaOnly
    // must be passed along with it.
    if (!schemaCheckout) filter = BuildLayerFilter(scope, *layer, c.extentType, c.useDefinitionQuery, c.selectedOnly);

    std::u16string outputName;
    int same = -1;
    HRESULT result = S_FALSE;
    if (feature) {
        SelectionSet own;
        // A selection that cannot be read counts as an empty one.
        if (c.selectedOnly && (FAILED(LayerSelection(*feature, own)) || own.empty())) {
            // Left out: not counted as a feature layer, no report line.
            lists_.outputNames.push_back(outputName);
            return S_FALSE;
        }
        if (FAILED(filter.whereResult)) {
            // A definition query that cannot be evaluated: nothing of the
            // layer goes, and the layer is reported as failed.
            ++report_.featureLayers;
            report_.featureErrors.push_back(layer->GetName());
            layerProblems_.push_back(filter.whereError);
            lists_.outputNames.push_back(outputName);
            return filter.whereResult;
        }
        FeatureLayerExportInput in;
        in.outputFolder = c.outputPath;
        in.layer = layer;
        in.filter = filter.filter;
        // Points into the local filter, which has to live until the export returns.
        in.selection = filter.selection ? &*filter.selection : nullptr;
        // The null log is what turns the export into a plain copy, since the check-out name is
        // passed either way.
        in.log = checkOut ? log_.GetInterfacePtr() : nullptr;
        in.checkoutName = c.folderName;
        in.schemaOnly = schemaCheckout;
        in.visibleFieldsOnly = c.visibleFieldsOnly;
        in.formWidth = c.formWidth;
        in.formHeight = c.formHeight;
        result = ExportLayerToShapefile(lists_, in, same, outputName);
        ++report_.featureLayers;
        if (FAILED(result)) {
            report_.featureErrors.push_back(layer->GetName());
            // The index stays -1 unless the exporter met a name already written in this run; the
            // extra line then follows the layer's own name.
            if (same >= 0) report_.featureErrors.push_back(Formatted(kSameSourceText, layers_[static_cast<std::size_t>(same)]->GetName()));
        } else if (result == S_OK) {
            ++report_.featureLayersSucceeded;
            exported = true;
        }
    } else if (raster) {
        bool included = true;
        result = rasterExport_ ? rasterExport_(c.outputPath, *raster, filter.clip, same, included, outputName) : E_NOTIMPL;
        if (FAILED(result)) {
            report_.imageLines.push_back(layer->GetName());
            if (same >= 0) report_.imageLines.push_back(Formatted(kSameSourceText, layers_[static_cast<std::size_t>(same)]->GetName()));
        } else {
            if (result == S_OK) {
                ++report_.imageLayersSucceeded;
                // A raster that the extent missed still counts as succeeded, but has nothing for
                // the map file to refer to.
                exported = included;
            }
            if (!included) report_.imageLines.push_back(Formatted(kNotIncludedText, layer->GetName()));
        }
        ++report_.imageLayers;
    }
    // Appended only after the export, so that the exporter sees the names of earlier layers and
    // not its own.
    lists_.outputNames.push_back(outputName);
    return result;
}

}  // namespace handheld
