/*
 * Exports a geostatistical layer to vector or raster data, and runs the wizard that divides data
 * into subsets. RunLayerExport checks the layer, fills a Run with borrowed pointers and hands it
 * to ExportToVector or ExportToRaster; each shows its dialog, creates the export engine and writes
 * the result's name and file back into the Run. RunLayerExport then reports a failure or offers to
 * add the output to the map. E_ABORT marks an export the user gave up, and passes through without
 * a message.
 */
#include "layer_export/dovrane/LayerExport.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "layer_export/ExportRules.h"
#include "layer_export/GeostatObjects.h"
#include "layer_export/dovrane/DovraneApp.h"
#include "layer_export/dovrane/DovraneModule.h"
#include "layer_export/dovrane/ExportDialogs.h"
#include "layer_export/dovrane/HelpDialog.h"
#include "layer_export/dovrane/SubsetWizard.h"
#include "platform/com/classes.h"
#include "platform/com/error.h"
#include "platform/com/ptr.h"
#include "platform/host/HostApplication.h"
#include "platform/host/carto/interfaces.h"
#include "platform/host/carto/map_events.h"
#include "platform/kernfold/objects.h"
#include "platform/sennet/sennet.h"
#include "platform/ui/input.h"
#include "platform/wendrow/wendrow.h"
#include "platform/win32/bstr.h"
#include "platform/win32/paths.h"

namespace dovrane {

namespace {

using layer_export::IGeostatAnalysis;
using layer_export::IGeostatData;
using layer_export::IGeostatDataset;
using layer_export::IGeostatExportEngine;
using layer_export::IGeostatExportItem;
using layer_export::IGeostatExportItems;
using layer_export::IGeostatExtent;
using layer_export::IGeostatGridForm;
using layer_export::IGeostatLayer;

// The message with the path in place of its "%s".
std::u16string WithPath(UINT id, const std::u16string& path) {
    // Only the first "%s" is replaced, and by plain text substitution, so a percent sign inside
    // the path is never read as a format. A message without the mark comes back unchanged.
    std::u16string text = DovraneText(id);
    if (const std::size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, path);
    return text;
}

// A null object or an unsupported interface both give an empty pointer, so callers test the result
// instead of an HRESULT. The reference that QueryInterface adds belongs to the returned pointer.
template <class I>
_com_ptr_t<I> Query(IUnknown* object) {
    _com_ptr_t<I> out;
    if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(&out));
    return out;
}

// The application's main frame window, or none.
HWND MainWindowOf(IUnknown* application) {
    LONG handle = 0;
    if (auto app = Query<IApplication>(application); app && SUCCEEDED(app->get_hWnd(&handle)) && handle)
        return reinterpret_cast<HWND>(static_cast<INT_PTR>(handle));
    return nullptr;
}

// The map the application's document shows, or null.
hostcarto::IMap* ShownMap(IUnknown* application, _com_ptr_t<IUnknown>& keep) {
    // The returned map is a bare pointer into the object that `keep` holds. The caller has to keep
    // `keep` alive for as long as it uses the map.
    auto app = Query<IApplication>(application);
    _com_ptr_t<IHostDocument> document;
    if (!app || FAILED(app->get_Document(&document)) || !document) return nullptr;
    auto maps = Query<IHostDocumentMaps>(document);
    if (!maps || FAILED(maps->get_ActiveView(&keep)) || !keep) return nullptr;
    return dynamic_cast<hostcarto::IMap*>(static_cast<IUnknown*>(keep));
}

// Cuts at the last separator of either kind and drops it: "C:\data\grid1" gives "C:\data" here and
// "grid1" from FileName. A path without a separator gives an empty folder and is itself the file
// name.
std::u16string Folder(const std::u16string& path) {
    const std::size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
}

std::u16string FileName(const std::u16string& path) {
    const std::size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

// A class-library window over an owner handle while a dialog runs: the
// window's own object when it has one, else one attached for the time.
class OwnerWindow {
public:
    explicit OwnerWindow(HWND handle) {
        if (!handle) return;
        // A window that already has a permanent object must use that one, since a handle can be
        // mapped to only one object at a time.
        window_ = CWnd::FromHandlePermanent(handle);
        if (!window_ && own_.Attach(handle)) window_ = &own_;
    }
    ~OwnerWindow() {
        // Only a handle attached here is detached. This has to happen before own_ is destroyed,
        // because the CWnd destructor destroys a window it still holds.
        if (window_ == &own_) own_.Detach();
    }
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;
    CWnd* get() const { return window_; }

private:
    CWnd own_;
    CWnd* window_ = nullptr;
};

// The state one export keeps: what its steps hand to the later ones.
struct Run {
    // These three pointers are not counted; the caller's references have to outlast the run.
    IUnknown* layer = nullptr;
    IUnknown* analysis = nullptr;
    IUnknown* application = nullptr;
    std::u16string outputName;
    std::string outputFile;   // the written dataset's file
    bool featureClass = false;
};

HRESULT ExportToVector(Run& run) {
    // The running application's main frame owns the dialog.
    _com_ptr_t<IUnknown> running;
    HWND owner = nullptr;
    if (SUCCEEDED(CoCreateInstance(wendrow::CLSID_AppRef, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&running))))
        owner = MainWindowOf(running);
    if (!owner) owner = MainWindowOf(run.application);

    auto layer = Query<IGeostatLayer>(run.layer);
    if (!layer) return E_NOINTERFACE;
    _com_ptr_t<IGeostatExportItems> items;
    HRESULT hr = layer->GetExportItems(&items);
    if (FAILED(hr)) return hr;
    std::vector<ExportItem> listed;
    std::vector<_com_ptr_t<IGeostatExportItem>> objects;
    // `listed` and `objects` grow together, so the dialog's chosenItem indexes both. An item that
    // cannot be fetched or described enters neither, which means the index can differ from the
    // item's position in the layer.
    for (std::int32_t i = 0; i < items->Count(); ++i) {
        _com_ptr_t<IUnknown> item;
        if (FAILED(items->Item(i, &item))) continue;
        auto described = Query<IGeostatExportItem>(item);
        if (!described) continue;
        ExportItem entry;
        entry.name = described->Name();
        // Supporting the vector interface is the whole test; no method of it is called.
        entry.exportable = static_cast<bool>(Query<layer_export::IGeostatVectorExportable>(item));
        bool surface = false;
        described->GetSurface(surface);
        entry.item = surface ? layer_export::VectorItem::Contours : layer_export::VectorItem::PointsWithPrediction;
        listed.push_back(entry);
        objects.push_back(described);
    }
    const OwnerWindow parent(owner);
    ExportToVectorDialog dialog(listed, {}, parent.get());
    // chosenItem starts at -1, so an OK without a choice ends like a cancel, and the index is
    // checked before it reaches `objects`.
    if (dialog.DoModal() != IDOK || dialog.chosenItem < 0 ||
        static_cast<std::size_t>(dialog.chosenItem) >= objects.size())
        return E_ABORT;

    HCURSOR cursor = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    const _com_ptr_t<IGeostatExportItem>& item = objects[static_cast<std::size_t>(dialog.chosenItem)];
    // Starting from true means that a failed IsPrepared call does not trigger Prepare; only a
    // clear "not prepared" answer does.
    bool prepared = true;
    if (SUCCEEDED(item->IsPrepared(prepared)) && !prepared) item->Prepare();

    _com_ptr_t<IGeostatExtent> extent;
    bool surface = false;
    double value = 0;
    _com_ptr_t<IGeostatExportEngine> engine;
    // The chain stops at the first failure and leaves its code in hr. The wait cursor is put back
    // by hand, so any return added between here and the export call must restore it too.
    if (FAILED(hr = layer->GetExtent(&extent)) || FAILED(hr = item->GetSurface(surface)) ||
        FAILED(hr = item->GetValue(value))) {
        ::SetCursor(cursor);
        return hr;
    }
    if (FAILED(CoCreateInstance(layer_export::CLSID_GeostatExportEngine, nullptr, CLSCTX_INPROC_SERVER,
                                layer_export::IID_IGeostatExportEngine, reinterpret_cast<void**>(&engine))) ||
        !engine) {
        ::SetCursor(cursor);
        return E_FAIL;
    }
    layer_export::VectorTarget target{dialog.outputName.path, dialog.outputName.name, dialog.outputName.featureClass};
    _com_ptr_t<IGeostatDataset> dataset;
    hr = engine->ExportVector(run.layer, extent, !surface, value, target, 0, &dataset);
    // Only S_OK with a dataset fills in the run; any other result leaves its output name and file
    // empty.
    if (hr == S_OK && dataset) {
        run.outputName = dataset->Name();
        run.outputFile = dataset->Path();
        run.featureClass = dataset->FeatureClass();
    }
    ::SetCursor(cursor);
    return hr;
}

HRESULT ExportToRaster(Run& run) {
    HWND owner = MainWindowOf(run.application);
    if (!owner) owner = ::GetFocus();
    const OwnerWindow parent(owner);
    // The dialog is built before the layer is queried because its constructor loads the stored row
    // and column counts, which InitialCellSize needs below.
    ExportToRasterDialog dialog(parent.get());

    auto analysis = Query<IGeostatAnalysis>(run.analysis);
    auto layer = Query<IGeostatLayer>(run.layer);
    if (!analysis || !layer) return E_NOINTERFACE;
    _com_ptr_t<IGeostatData> data;
    HRESULT hr = analysis->GetData(&data);
    if (FAILED(hr)) return hr;
    _com_ptr_t<IGeostatExtent> extent;
    if (FAILED(hr = layer->GetExtent(&extent))) return hr;
    std::string reference;
    if (FAILED(hr = data->GetSpatialReference(reference))) return hr;
    extent->SetSpatialReference(reference);
    // The four coordinates are written straight into the dialog's members, and the initial cell
    // size is computed from their differences.
    extent->GetCoordinates(dialog.xmin, dialog.ymin, dialog.xmax, dialog.ymax);
    _com_ptr_t<IUnknown> blockForm, gridForm;
    if (FAILED(hr = data->GetExportForms(&blockForm, &gridForm))) return hr;
    if (!blockForm && !gridForm) return E_FAIL;

    dialog.cellSize = layer_export::InitialCellSize(dialog.xmax - dialog.xmin, dialog.ymax - dialog.ymin, dialog.rows,
                                                    dialog.columns);
    const std::u16string folder = layer_export::GetDefaultFolder();
    std::u16string free;
    // If no temporary name can be made, the plain base name is offered, and the check for an
    // existing raster further down still covers it.
    if (!sennet::CreateTempName(folder, u"zv_grid", free)) free = u"zv_grid";
    dialog.outputPath = folder + free;
    bool blocks = false;
    // Block interpolation is offered only when the data has a block form and also says that blocks
    // apply. `blocks` is kept because the engine call takes it as well.
    if (blockForm) {
        data->GetBlockApplies(blocks);
        dialog.blockAllowed = blocks ? TRUE : FALSE;
    }
    if (dialog.DoModal() != IDOK) return E_ABORT;

    // Set before the remaining checks, so the caller receives the chosen name even when a later
    // step fails or the user declines a replacement.
    run.outputName = dialog.outputPath;
    _com_ptr_t<IGeostatExportEngine> engine;
    if (FAILED(CoCreateInstance(layer_export::CLSID_GeostatExportEngine, nullptr, CLSCTX_INPROC_SERVER,
                                layer_export::IID_IGeostatExportEngine, reinterpret_cast<void**>(&engine))) ||
        !engine)
        return E_FAIL;
    std::string workspace;
    if (!wendrow::OpenRasterWorkspace(Folder(run.outputName), workspace)) return E_FAIL;

    // An existing raster is replaced only once the new one is whole (the
    // engine writes beside it); a raster the map still shows is kept.
    const std::u16string file = FileName(run.outputName);
    const std::string existing = layer_export::RasterFileIn(workspace, file);
    // With an error code argument, exists() does not throw; a path that cannot be examined counts
    // as not existing.
    std::error_code ec;
    if (std::filesystem::exists(existing, ec)) {
        if (kf::KfMessageBox(owner, WithPath(4016, run.outputName), DovraneText(4014), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return E_ABORT;
        if (wendrow::IsDatasetInTOC(win32::FromHostPath(existing))) {
            kf::KfMessageBox(owner, WithPath(4025, run.outputName), u"", MB_OK);
            return E_ABORT;
        }
    }

    _com_ptr_t<IGeostatDataset> dataset;
    // When the data supplies both forms, the block form wins and the grid form goes unused.
    if (blockForm) {
        hr = engine->ExportBlockRaster(blockForm, extent, dialog.cellSize, blocks, dialog.blockX, dialog.blockY,
                                       workspace, file, &dataset);
    } else {
        auto grid = Query<IGeostatGridForm>(gridForm);
        if (!grid) return E_FAIL;
        grid->SetCellSize(dialog.cellSize, -dialog.cellSize);
        std::string gridReference;
        // Reads back the reference that was set on the extent before the dialog opened, so grid
        // and extent share one spatial reference.
        extent->GetSpatialReference(gridReference);
        grid->SetPlacement(gridReference, extent);
        grid->SetWindow(0, 0, dialog.columns, dialog.rows);
        // The grid has to be configured and closed before the engine receives it. A non-zero code
        // from Close ends the export and becomes its result.
        if (const std::int32_t closed = grid->Close(); closed != 0) return closed;
        hr = engine->ExportGridRaster(gridForm, workspace, file, &dataset);
    }
    if (hr == S_OK && dataset) run.outputFile = dataset->Path();
    return hr;
}

}  // namespace

// Engine codes are looked up by their low 16 bits, so one ending in hex 0123 asks for message
// 0x0123. For other codes the sources are tried in turn until one gives text: the host, the
// thread's COM error object, then the number itself, as in "Error 0x80004005." for E_FAIL.
std::u16string ExportFailureMessage(HRESULT code) {
    std::u16string text;
    if (layer_export::Facility(code) == layer_export::kEngineFacility) {
        sennet::GetEngineErrorMsg(static_cast<std::uint32_t>(code) & 0xFFFFu, text);
    } else {
        _com_ptr_t<IHostErrorText> host;
        if (SUCCEEDED(CoCreateInstance(CLSID_HostErrorText, nullptr, CLSCTX_INPROC_SERVER, IID_IHostErrorText,
                                       reinterpret_cast<void**>(&host))) &&
            host)
            host->Text(code, text);
        if (text.empty()) {
            IErrorInfo* info = nullptr;
            // GetErrorInfo hands over the error object and clears it for the thread, so it can be
            // read once and must be released here. SysFreeString accepts null, which covers a
            // missing description.
            if (GetErrorInfo(0, &info) == S_OK && info) {
                BSTR description = nullptr;
                if (SUCCEEDED(info->GetDescription(&description)) && description) text = description;
                SysFreeString(description);
                info->Release();
            }
        }
        if (text.empty()) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "Error 0x%08X.", static_cast<unsigned>(code));
            text = win32::Utf16FromUtf8(buffer);
        }
    }
    return DovraneText(4026) + u"\n" + text;
}

// Without a map the wizard still opens, with no inputs listed. Leaving it by anything but Finish
// counts as success.
HRESULT RunCreateSubsets(IUnknown* application, std::uint64_t seed) {
    _com_ptr_t<IUnknown> keep;
    const hostcarto::IMap* map = ShownMap(application, keep);
    std::vector<SubsetInput> inputs;
    if (map) {
        for (const auto& layer : map->GetLayers()) {
            const auto feature = layer.As<hostcarto::IFeatureLayer>();
            if (feature && feature->Valid())
                inputs.push_back({feature->GetName(), win32::HostPath(feature->GetSource().FilePath())});
        }
    }
    const OwnerWindow parent(MainWindowOf(application));
    SubsetWizard wizard(std::move(inputs), 0, parent.get());
    if (wizard.DoModal() != ID_WIZFINISH) return S_OK;
    // Zero means "choose a seed". Setting the lowest bit keeps the clock value from being zero
    // itself: 1000 becomes 1001, and 1001 stays.
    if (seed == 0)
        seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) | 1u;
    // Divide works on the wizard object after its window has closed, so the wizard must stay in
    // scope until the outcome is known.
    const layer_export::DivideOutcome outcome = wizard.Divide(seed);
    switch (outcome.status) {
    case layer_export::DivideStatus::Done:
        // The outputs are Terrastore feature classes, which the stand-in's
        // maps cannot show: the question is asked and nothing is added.
        kf::KfMessageBox(::GetFocus(), DovraneText(4004), DovraneText(4023), MB_YESNO | MB_ICONQUESTION);
        return S_OK;
    case layer_export::DivideStatus::Cancelled:
        return S_OK;
    case layer_export::DivideStatus::Declined:
    case layer_export::DivideStatus::Failed:
        break;
    }
    // A declined replacement ends as a failure without a cause, and is no
    // failure of the call.
    std::u16string text = DovraneText(4009);
    if (!outcome.message.empty()) text += u"\n" + win32::Utf16FromUtf8(outcome.message);
    kf::KfMessageBox(::GetFocus(), text, u"", MB_OK);
    // S_FALSE still passes SUCCEEDED; a caller has to compare with S_OK to notice a failed
    // division.
    return outcome.status == layer_export::DivideStatus::Declined ? S_OK : S_FALSE;
}

// The layer and its analysis are checked before the kind, so a bad layer is reported first even
// when the kind is invalid too. Once the export has succeeded, declining to add the output still
// returns S_OK.
HRESULT RunLayerExport(IUnknown* layer, std::int32_t kind, IUnknown* application, std::u16string& outputName) {
    if (!layer) return E_PENDING;
    auto geostat = Query<IGeostatLayer>(layer);
    if (!geostat) return E_NOINTERFACE;
    _com_ptr_t<IUnknown> analysis;
    if (const HRESULT hr = geostat->GetAnalysis(&analysis); FAILED(hr)) return hr;
    if (kind != kExportVector && kind != kExportRaster) return E_INVALIDARG;

    _com_ptr_t<IUnknown> session;  // alive while the export runs, if a host has it
    // The result is deliberately not tested: without this class the pointer stays null and the
    // export goes on.
    CoCreateInstance(CLSID_ExportSession, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                     reinterpret_cast<void**>(&session));
    // Has to come before either export function, since both create the engine through its class
    // identifier.
    layer_export::RegisterGeostatEngine();
    Run run;
    run.layer = layer;
    run.analysis = analysis;
    run.application = application;
    const HRESULT hr = kind == kExportVector ? ExportToVector(run) : ExportToRaster(run);
    outputName = run.outputName;
    if (FAILED(hr)) {
        // E_ABORT comes from a cancelled dialog or a replacement that was refused or not possible;
        // the user has already seen the reason.
        if (hr == E_ABORT) return hr;
        const std::u16string message = ExportFailureMessage(hr);
        RtlMessageBox(::GetFocus(), message.c_str(), nullptr, MB_ICONEXCLAMATION);
        return hr;
    }
    // Released here so that the session does not stay alive while the question below waits for an
    // answer.
    session = nullptr;

    const HWND owner = MainWindowOf(application);
    if (kf::KfMessageBox(owner, DovraneText(4004), DovraneText(4011), MB_YESNO | MB_ICONQUESTION) != IDYES) return S_OK;
    _com_ptr_t<IUnknown> keep;
    hostcarto::IMap* map = ShownMap(application, keep);
    hostcarto::Ref<hostcarto::ILayer> added;
    if (kind == kExportVector) {
        if (run.featureClass) {
            // The stand-in's maps show shapefiles and Kvo tables only.
            return S_OK;
        }
        // The path is split for the data source: "/data/wells.shp" gives the workspace "/data" and
        // the dataset "wells", without the extension.
        const std::filesystem::path file(run.outputFile);
        hostcarto::DataSource source;
        source.kind = u"shapefile";
        source.workspace = win32::FromHostPath(file.parent_path().string());
        source.dataset = win32::FromHostPath(file.stem().string());
        auto feature = hostcarto::NewFeatureLayer(source);
        feature->SetName(run.outputName);
        added = feature;
    } else {
        auto raster = hostcarto::NewRasterLayer(win32::FromHostPath(run.outputFile));
        // The raster has already been written at this point; S_FALSE says only that it could not
        // be opened as a layer.
        if (!raster || !raster->Valid()) return S_FALSE;
        raster->SetName(FileName(run.outputName));
        added = raster;
    }
    // With no active map the new layer is dropped and the call still succeeds, because the export
    // itself is complete.
    if (map && added) map->AddLayer(added);
    return S_OK;
}

}  // namespace dovrane
