// The get-data run over a map: the candidate layers, then, with the
// choices of the wizard, each chosen layer exported into the output folder
// (feature layers as shapefiles with their layer files, checked-out layers
// recorded in the check-out log), the handheld map file and the report.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "handheld/transfer/FeatureLayerExport.h"
#include "handheld/transfer/LayerFilter.h"
#include "handheld/transfer/TransferReport.h"
#include "platform/com/ptr.h"
#include "platform/host/carto/interfaces.h"

namespace handheld {

// String-table numbers of the run's texts.
inline constexpr unsigned kNotWrittenText = 2068;       // "Not Written."
inline constexpr unsigned kSameSourceText = 2076;       // "   (references the same data source as layer: %s)"
inline constexpr unsigned kNotIncludedText = 2080;      // "  (%s not copied, current extent did not include layers)"
inline constexpr unsigned kNoCheckoutLogMessage = 2120;  // the check-out that no log can record

// The library's string `id` (empty when it has none).
std::u16string LindrelString(unsigned id);

// The wizard's results.
struct GetDataChoices {
    std::vector<std::uint8_t> getFlags, checkoutFlags;  // one per layer index
    bool schemaOnly = false;
    // The database chosen for check-outs: layers whose data set's
    // workspace is this object are checked out, the others copied.
    _com_ptr_t<IUnknown> selectedDatabase;
    long formWidth = 130, formHeight = 130;
    ExtentType extentType = ExtentType::kDisplay;
    bool useDefinitionQuery = false, visibleFieldsOnly = false, createMap = false, selectedOnly = false;
    std::u16string outputPath;  // the output folder
    std::u16string folderName;  // its name as typed: the check-out name
};

// A raster layer's export: (output folder, layer, clip extent) -> result
// with the same-source index, whether the extent included the layer and
// the output name.
using RasterExport = std::function<HRESULT(const std::u16string& folder, const hostcarto::IRasterLayer& layer,
                                           const std::optional<hostgp::Envelope>& clip, int& sameSourceIndex,
                                           bool& included, std::u16string& outputName)>;

class TransferContext {
public:
    // map may be null (nothing to offer); log is the check-out log kept by
    // the handheld extension (IVzTransLog), null when the extension is
    // missing.
    TransferContext(hostcarto::Ref<hostcarto::IMap> map, IUnknown* log);

    // The candidate layers in map order (group layers walked into, their
    // own entries not listed): valid feature and raster layers.
    const std::vector<hostcarto::Ref<hostcarto::ILayer>>& Layers() const { return layers_; }
    // The map the layers come from (null when none).
    hostcarto::IMap* Map() const { return map_.get(); }

    // The exporter of raster layers; without one, a chosen raster layer
    // fails as not exported.
    void SetRasterExport(RasterExport exporter) { rasterExport_ = std::move(exporter); }

    // Runs the wizard and, unless it answers false (Cancel: nothing is
    // written, no report), the transfer, then shows the report (status and
    // text) and saves the map file after it. A layer chosen for check-out
    // without a check-out log refuses the run before anything is written:
    // showMessage gets the refusal. A layer whose definition query cannot
    // be evaluated fails and sends nothing; showMessage gets its cause
    // after the report. Returns S_OK after a run (failed layers
    // are in the report), S_FALSE for Cancel, E_FAIL for the refusal, the
    // map file's failure to save (showMessage names the file).
    HRESULT GetDataForFennic(const std::function<bool(const TransferContext&, GetDataChoices&)>& wizard,
                             const std::function<void(const std::u16string& status, const std::u16string& report)>& showReport,
                             const std::function<void(const std::u16string& message)>& showMessage);

    const TransferReportFields& Report() const { return report_; }
    const TransferLists& Lists() const { return lists_; }
    // The map file's save result (S_FALSE when none was begun).
    HRESULT MapFileSaved() const { return mapSaved_; }

private:
    void ListLayers(const hostcarto::Ref<hostcarto::ILayer>& layer);
    HRESULT ExportLayer(std::size_t i, const GetDataChoices& c, const FilterScope& scope, bool& exported);

    hostcarto::Ref<hostcarto::IMap> map_;
    _com_ptr_t<IUnknown> log_;
    _com_ptr_t<IHostSpatialReference> mapReference_;
    std::vector<hostcarto::Ref<hostcarto::ILayer>> layers_;
    RasterExport rasterExport_;
    TransferLists lists_;
    TransferReportFields report_;
    HRESULT mapSaved_ = S_FALSE;
    // Causes of layers that failed before their export began (shown after
    // the report).
    std::vector<std::u16string> layerProblems_;
};

}  // namespace handheld
