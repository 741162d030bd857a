/*
 * Prepares the output map of an extraction run and writes it out as layer files and a map
 * document. CreateWriterTasks adds up to two tasks that share one map; the RunStep of each calls
 * PrepareOutputMap and then its own Write. The preparation is guarded by a process-wide flag, so
 * the task that runs first changes the map and the other one writes the result.
 * ResetOutputMapPreparation has to be called before another run, or its map is written unprepared.
 */
#include "extractor/host/WriterTasks.h"

#include "extractor/dda/Geometry.h"
#include "extractor/dda/Messages.h"
#include "extractor/dda/PathHelpers.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/OutputNames.h"
#include "extractor/tasks/PropertyKeys.h"
#include "extractor/tasks/PropertySet.h"
#include "extractor/tasks/TaskLookup.h"
#include "platform/win32/wcrt.h"

namespace dda {
namespace {

constexpr int kMsgWritingLayer = 10100;
constexpr int kMsgWritingDyx = 10101;
constexpr int kMsgPreparingMap = 10103;
constexpr int kMsgCreatingLyr = 10105;
constexpr int kMsgCreatingDyx = 10107;

// The last on/off choice for each kind of writer. It outlives the tasks: SetEnabled stores it here
// through m_classEnabled, and the next task of that kind starts with it.
bool g_lyrEnabled = true;
bool g_dyxEnabled = true;
bool g_prepared = false;

std::u16string ProjectText(IDDAProject* project, const WCHAR* key) {
    auto props = DDAPtr<IDDAPropertySet>::Attach(project->GetProperties());
    return PropertyText(props.get(), key);
}

bool ProjectTrue(IDDAProject* project, const WCHAR* key) {
    auto props = DDAPtr<IDDAPropertySet>::Attach(project->GetProperties());
    return PropertyIsTrue(props.get(), key);
}

}  // namespace

// ---- Output map preparation -----------------------------------------------------

namespace {

// The extracted data that replaces the layer's source; false when the layer
// was not extracted. remove tells that its task exists.
bool OpenExtractedData(const hostcarto::IFeatureLayer& layer, IDDAProject* project, bool& remove,
                       hostcarto::DataSource& out) {
    // Cleared first, so that an exception before the task is found, for instance from the source
    // key, reports a layer that was not extracted.
    remove = false;
    try {
        const std::u16string key = GetLayerSourceKey(layer);
        const int index = GetLayerContainerPosition(layer);
        const bool genShapes = ProjectTrue(project, kGenShapes);
        auto task = DDAPtr<IDDAExtractionTask>::Attach(FindExtractionTask(project, key.c_str(), index, genShapes));
        if (!task) return false;
        // From here on every failure leaves remove true: the layer has a task but no usable
        // output, and PrepareOutputLayer deletes it instead of leaving it on its old source.
        remove = true;
        auto props = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
        // Under this scheme a layer with a task is not re-pointed; as remove is already true, it
        // leaves the output map.
        if (_wcsicmp(PropertyText(props.get(), kOutmapScheme).c_str(), u"NO_EXTRACTED_LAYERS") == 0) return false;
        auto* priv = dynamic_cast<IDDAExtractionTaskPrivate*>(task.get());
        const int number = priv ? priv->GetGroupIndex() : 0;
        std::u16string format = PropertyText(props.get(), kFormat);
        std::u16string lower = format;
        // Only ASCII characters go to tolower, which is undefined for int values outside the
        // unsigned char range. The result serves as the file extension: format "SHP" looks for the
        // output path plus ".shp".
        for (auto& c : lower) c = static_cast<char16_t>(c < 0x80 ? std::tolower(c) : c);
        const str_t output(task->GetOutputPath());
        if (!Exists(output + u"." + lower.c_str())) return false;
        const bool kvo = _wcsicmp(format.c_str(), u"KVO") == 0;
        if (!kvo && _wcsicmp(format.c_str(), u"SHP") != 0) return false;
        std::u16string base = GetFileName(output).w_str();
        out = hostcarto::DataSource();
        out.kind = kvo ? u"kvo" : u"shapefile";
        out.workspace = GetPathFolder(output, false).w_str();
        out.dataset = base;
        // The group index tells apart the classes in one container: base "roads" with index 2
        // gives "roads_2", with index 0 plain "roads".
        if (kvo) out.className = number != 0 ? base + u"_" + FormatInteger(number).w_str() : base;
        return true;
    } catch (...) {
        return false;
    }
}

// Returns true when the layer was deleted, which tells the calling loop that the next layer has
// moved to the same index; false means the layer stayed.
bool PrepareOutputLayer(const LayerRef& layer, hostcarto::IMap& map, IDDAProject* project, bool deleteUnset,
                        bool skipInvisible) {
    auto removeIt = [&] {
        map.DeleteLayer(layer);
        return true;
    };
    // Invalid layers, and below them invisible ones that were skipped in the extraction, are
    // judged before their kind is looked at. A group of that sort therefore goes or stays whole,
    // with its children untouched.
    if (!layer->Valid()) return deleteUnset ? removeIt() : false;
    if (!layer->IsVisible() && skipInvisible) return deleteUnset ? removeIt() : false;
    if (auto group = layer.As<hostcarto::IGroupLayer>()) {
        // The index advances only past children that stay, and Count is read anew each time. With
        // children A, B, C and A deleted, B is now child 0 and is visited next.
        for (int i = 0; i < group->Count();) {
            if (!PrepareOutputLayer(group->Child(i), map, project, deleteUnset, skipInvisible)) ++i;
        }
        // A group left without children is deleted even when deleteUnset is off.
        return group->Count() == 0 ? removeIt() : false;
    }
    auto feature = layer.As<hostcarto::IFeatureLayer>();
    if (!feature) return deleteUnset ? removeIt() : false;
    bool remove = false;
    hostcarto::DataSource extracted;
    if (OpenExtractedData(*feature, project, remove, extracted)) {
        feature->SetSource(extracted);
        return false;
    }
    // Reads as (remove || deleteUnset): a layer with a task but no usable data goes in any case,
    // one without a task only when unset layers are to be deleted.
    return remove || deleteUnset ? removeIt() : false;
}

}  // namespace

void PrepareOutputMap(hostcarto::IMap& map, IDDAProject* project, bool deleteUnset) {
    // The first completed call decides: later ones return at once, whatever map or deleteUnset
    // they pass.
    if (g_prepared) return;
    const bool skipInvisible = !ProjectTrue(project, kExtractInvisibleLayers);
    for (int i = 0; i < map.LayerCount();) {
        if (!PrepareOutputLayer(map.LayerAt(i), map, project, deleteUnset, skipInvisible)) ++i;
    }
    map.DeleteAllGraphics();
    auto boundary = DDAPtr<IDDAGeometry>::Attach(project->GetBoundary());
    // Without a boundary the whole layers were extracted: the view keeps its extent.
    if (boundary && boundary->GetPointCount() > 0) {
        CDoubleBox8 box;
        GetGeometryExtent(boundary.get(), box);
        map.SetExtent({box.xmin, box.ymin, box.xmax, box.ymax});
    }
    // Set last, so a preparation that ends in an exception is tried again by the next call.
    g_prepared = true;
}

void ResetOutputMapPreparation() { g_prepared = false; }

// ---- Writer tasks ------------------------------------------------------------------

DDAWriterBase::DDAWriterBase(MapRef outputMap, IDDAProject* project, bool deleteUnset, int nameId, bool* classEnabled)
    : m_outputMap(std::move(outputMap)), m_project(project), m_deleteUnset(deleteUnset), m_classEnabled(classEnabled) {
    m_enabled = *classEnabled;
    m_marked = false;
    m_name = MessageText(CurrentApplicationAs<IDDAMessageMap>(), nameId);
    // The separator is added here so that file names can be appended directly.
    m_outputFolder = ProjectText(project, kOutputPath) + u"\\";
    m_priority = kWriterPriority;
}

void DDAWriterBase::SetEnabled(bool enabled) {
    m_enabled = enabled;
    *m_classEnabled = enabled;
}

// The cancel object may also be the progress dialog and the message sink. Both pointers are
// uncounted, are looked up again at each run, and are null when the object lacks the interface or
// none was passed.
void DDAWriterBase::RunStep(IDDATrackCancel* cancel) {
    m_dialog = dynamic_cast<IDDAProgressDialog*>(cancel);
    m_sink = dynamic_cast<IDDAMessanger*>(cancel);
    auto bar = DDAPtr<IDDAProgressBar>::Attach(m_dialog ? m_dialog->GetProgressBar() : nullptr);
    if (!cancel || cancel->Continue()) {
        if (bar) bar->Show(true);
        if (m_dialog) m_dialog->SetText(MessageText(m_sink, kMsgPreparingMap).w_str());
        if (!m_outputMap) throw decore::str_t(u"No output map document was given");
        PrepareOutputMap(*m_outputMap, m_project, m_deleteUnset);
        if (m_outputMap->LayerCount() == 0) {
            // Every layer was extracted away (or none was kept): nothing to write.
            if (auto* simple = dynamic_cast<IDDASimpleMessanger*>(cancel))
                simple->Message(u"The output map holds no layer: nothing written");
            return;
        }
        Write(cancel);
    }
    if (bar) {
        bar->Show(false);
        bar->SetRange(0, 1);
        bar->SetPosition(1);
    }
    // Asked again because a cancelled Write may simply stop early without an exception; such a run
    // ends as completed with errors. An exception from Write skips this status altogether.
    if (cancel && !cancel->Continue())
        SetStatus(kCompletedWithErrors, MessageText(m_sink, kMsgCancelled));
    else
        SetStatus(kSuccessful, MessageText(m_sink, kMsgSuccessful));
}

DDALYRWriterTask::DDALYRWriterTask(MapRef outputMap, IDDAProject* project, bool deleteUnset)
    : DDAWriterBase(std::move(outputMap), project, deleteUnset, kMsgCreatingLyr, &g_lyrEnabled) {}

void DDALYRWriterTask::Write(IDDATrackCancel* cancel) {
    const int n = m_outputMap->LayerCount();
    for (int i = 0; i < n; ++i) {
        if (cancel && !cancel->Continue()) break;
        WriteLayerFile(m_outputMap->LayerAt(i), cancel);
    }
}

// Walks groups recursively and writes one file for each feature layer, all into the same output
// folder whatever the nesting. The cancel state is checked before each layer.
void DDALYRWriterTask::WriteLayerFile(const LayerRef& layer, IDDATrackCancel* cancel) {
    if (!layer || (cancel && !cancel->Continue())) return;
    if (auto group = layer.As<hostcarto::IGroupLayer>()) {
        const int n = group->Count();
        for (int i = 0; i < n && (!cancel || cancel->Continue()); ++i) WriteLayerFile(group->Child(i), cancel);
    }
    // Ends the call for layers of other kinds, and for groups, whose children have been written by
    // now.
    if (!layer.As<hostcarto::IFeatureLayer>()) return;
    if (m_dialog) m_dialog->SetText(MessageText(m_sink, kMsgWritingLayer, {layer->GetName().c_str()}).w_str());
    decore::str_t name(layer->GetName().c_str());
    // Only the layer name is made safe, in place; prefix and suffix are added as they stand.
    // Prefix "a_", name "Roads" and suffix "_b" give "a_Roads_b.lyr".
    SafeFileName(name);
    const std::u16string path = m_outputFolder + ProjectText(m_project, kPrefix) + name.w_str() +
                                ProjectText(m_project, kSuffix) + u".lyr";
    hostgp::Text error;
    if (FAILED(hostcarto::SaveLayerFile(path, layer, &error)))
        throw decore::str_t((u"Cannot write the layer file " + path + u": " + error).c_str());
}

DDADYXWriterTask::DDADYXWriterTask(MapRef outputMap, IDDAProject* project, bool deleteUnset)
    : DDAWriterBase(std::move(outputMap), project, deleteUnset, kMsgCreatingDyx, &g_dyxEnabled) {}

// Works the path out anew from the project's current properties at each call. The member keeps the
// text alive, so the returned pointer holds until the next call or the end of the task.
const WCHAR* DDADYXWriterTask::GetFilePath() {
    auto props = DDAPtr<IDDAPropertySet>::Attach(m_project->GetProperties());
    m_filePath = GetOutputDocumentPath(props.get(), decore::str_t(m_outputFolder.c_str()),
                                       m_outputMap ? m_outputMap->GetName().c_str() : nullptr)
                     .w_str();
    return m_filePath.c_str();
}

void DDADYXWriterTask::Write(IDDATrackCancel*) {
    if (m_sink) m_sink->Post1(kInfo, kMsgExecuting, GetName());
    if (m_dialog) m_dialog->SetText(MessageText(m_sink, kMsgWritingDyx).w_str());
    const std::u16string path = GetFilePath();
    auto document = hostcarto::NewMapDocument();
    if (FAILED(document->New(path))) throw decore::str_t((u"Cannot create the map document " + path).c_str());
    document->ReplaceContents(m_outputMap);
    if (FAILED(document->Save()))
        throw decore::str_t((u"Cannot write the map document " + path + u": " + document->LastError()).c_str());
    document->Close();
    auto props = DDAPtr<IDDAPropertySet>::Attach(m_project->GetProperties());
    // Reached only after a successful save, so a failed write does not record a path. A property
    // set without the edit interface is left as it is.
    if (auto* edit = dynamic_cast<IDDAPropertySetEdit*>(props.get())) edit->SetProperty(kOutputDyxPath, path.c_str());
}

// Adds the layer file task before the map document task. Both get the same map and the same
// deleteUnset, so it does not matter which of them prepares the map.
void CreateWriterTasks(IDDAProject* project, const MapRef& outputMap) {
    const bool deleteUnset = ProjectTrue(project, kDeleteUnsetLayers);
    if (ProjectText(project, kFormat) == u"TAB") return;
    if (ProjectTrue(project, kGenerateLyr)) {
        // The task keeps an uncounted pointer back to the project and must not be run after the
        // project is gone.
        auto task = DDAPtr<IDDATask>::Attach(NewDDA<DDALYRWriterTask>(outputMap, project, deleteUnset));
        project->AddTask(task.get());
    }
    if (ProjectTrue(project, kGenerateDyx)) {
        auto task = DDAPtr<IDDATask>::Attach(NewDDA<DDADYXWriterTask>(outputMap, project, deleteUnset));
        project->AddTask(task.get());
    }
}

}  // namespace dda
