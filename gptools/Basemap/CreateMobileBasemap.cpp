/*
 * Runs the basemap tool: it checks the parameters, sets up an extraction application with a source
 * map and an output map, and turns the parameters into project properties. The application then
 * creates its tasks, and those tasks supply the list of outputs, the progress steps and the result
 * of each layer. Checks that can stop the run, such as an output that would replace an input, come
 * after the tasks exist and before they run. The routing service and the address locators are
 * process-wide settings, so they must be set before Run is called.
 */
#include "gptools/Basemap/CreateMobileBasemap.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "extractor/kvoworkspace/KvoWorkspace.h"
#include "extractor/tasks/OutputNames.h"
#include "gptools/Basemap/BasemapOutputs.h"
#include "gptools/Basemap/GpCancelTracker.h"
#include "gptools/Basemap/LibraryEntries.h"
#include "gptools/Basemap/RunProgress.h"
#include "gptools/GpUtils/FileIdentity.h"
#include "gptools/GpUtils/GpFunctionFactory.h"
#include "gptools/GpUtils/PathHelpers.h"
#include "platform/com/ptr.h"
#include "platform/host/data/interfaces.h"
#include "platform/host/geometry/interfaces.h"
#include "platform/host/sr/interfaces.h"
#include "platform/win32/paths.h"
#include "platform/win32/wcrt.h"

namespace vantorq {

namespace {
// A function-local static is built on first use, so the setter works even when it is called while
// other static objects are still being set up.
std::vector<str_t>& Locators() {
    static std::vector<str_t> paths;
    return paths;
}
// ADDRESS_LOCATOR<n>, n in decimal.
std::u16string LocatorKey(size_t n) {
    // The digits are plain ASCII, so widening each char gives the right UTF-16 unit; n = 12 gives
    // ADDRESS_LOCATOR12.
    std::u16string key = u"ADDRESS_LOCATOR";
    for (char c : std::to_string(n)) key += static_cast<char16_t>(c);
    return key;
}
}  // namespace

// Replaces the whole list. Run consults it several times: to add the geocode extension, to write
// the numbered properties and to check the street tables. An empty list turns those parts off.
void SetAddressLocators(std::vector<str_t> paths) { Locators() = std::move(paths); }

namespace {
str_t& Service() {
    static str_t path;
    return path;
}
// The routing rebuild task among the project's tasks and their groups.
bool HasTaskOfType(dda::IDDATask* task, const char16_t* type) {
    // Searches depth first and stops at the first match. The task itself is tested before its
    // children, so a group whose own type matches counts too.
    if (!task) return false;
    const WCHAR* name = task->GetTypeName();
    if (name && std::u16string_view(name) == type) return true;
    if (auto* group = dynamic_cast<dda::IDDAGroupTask*>(task))
        for (int i = 0; i < group->GetTaskCount(); ++i) {
            auto child = dda::DDAPtr<dda::IDDATask>::Attach(group->GetTask(i));
            if (HasTaskOfType(child.get(), type)) return true;
        }
    return false;
}

// The source paths of the extraction tasks that read no layer of the map:
// the tables an extension added because a service or locator names them.
void AddLayerlessSources(dda::IDDATask* task, std::vector<std::u16string>& out) {
    if (!task) return;
    if (auto* group = dynamic_cast<dda::IDDAGroupTask*>(task))
        for (int i = 0; i < group->GetTaskCount(); ++i) {
            auto child = dda::DDAPtr<dda::IDDATask>::Attach(group->GetTask(i));
            AddLayerlessSources(child.get(), out);
        }
    auto* extraction = dynamic_cast<dda::IDDAExtractionTask*>(task);
    // The extraction and its source are two interfaces of one task object, reached by separate
    // casts; a task that lacks either one is passed over. A source path is collected only when the
    // layer count is exactly zero.
    auto* source = dynamic_cast<dda::IDDAExtractionTaskSource*>(task);
    if (extraction && source && source->GetLayerCount() == 0 && extraction->GetSourcePath())
        out.emplace_back(extraction->GetSourcePath());
}

// The folder part of a Windows path text, its last separator included.
std::u16string FolderOf(const std::u16string& path) {
    const std::size_t at = path.find_last_of(u"\\/:");
    return at == std::u16string::npos ? std::u16string() : path.substr(0, at + 1);
}

// Ignores case only. Two spellings of one file, such as one with a relative part, still compare as
// different.
bool SameText(const std::u16string& a, const std::u16string& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }
}  // namespace

// An empty path means no routing: Run then adds no routing extension, sets no ROUTING_SERVICE
// property and does not look for a rebuild task.
void SetRoutingService(str_t path) { Service() = std::move(path); }

const str_t& RoutingService() { return Service(); }

const std::vector<str_t>& AddressLocators() { return Locators(); }


using gputils::FormatText;
using gputils::LoadMessage;
using gputils::ToStr;
using gputils::ToText;
using hostgp::Ref;

namespace {

constexpr const char* kSource = "CMBTool/GpMobleDEFunction";
using MapHandle = dda::dda_ptr_holder<dda::IDDAMap, Ref<hostcarto::IMap>>;
using LayerHandle = dda::dda_ptr_holder<dda::IDDALayer, Ref<hostcarto::ILayer>>;

// Adopts a pointer whose reference the caller already owns, without adding another. Use it on
// calls that hand over a reference; a borrowed pointer wrapped this way would be released once too
// often.
template <class I>
dda::DDAPtr<I> Take(I* p) {
    return dda::DDAPtr<I>::Attach(p);
}

// Turns a null pointer into an E_POINTER exception and otherwise returns the pointer, so it can be
// used inside an expression. It covers calls that report success but leave their out pointer null.
template <class T>
T* Need(T* p) {
    if (!p) throw gputils::com_error(E_POINTER);
    return p;
}

// The message sink of the run, counting the errors that pass through it.
class CountingMessages : public gputils::Messages {
public:
    // Holds a reference to the inner sink, which must outlive this object. Run wraps its sink in
    // one for the length of the call.
    explicit CountingMessages(gputils::Messages& inner) : m_inner(inner) {}
    void AddWarning(const str_t& text) override { m_inner.AddWarning(text); }
    void AddMessage(const str_t& text) override { m_inner.AddMessage(text); }
    // Errors arrive either here or through Post with level 1. Both overrides forward directly to
    // the inner sink and not to each other, so one error is counted once.
    void AddError(int code, const str_t& text) override {
        ++errors;
        m_inner.AddError(code, text);
    }
    void Post(int level, const str_t& text, int code) override {
        if (level == 1) ++errors;
        m_inner.Post(level, text, code);
    }
    str_t GetCodeText(int code) override { return m_inner.GetCodeText(code); }
    // Read at the end of Run: the general failure message is posted only while this is still zero.
    int errors = 0;

private:
    gputils::Messages& m_inner;
};

// A polygon's rings as a graphic element.
hostcarto::GraphicElement PolygonElement(IHostGeometry* polygon) {
    hostcarto::GraphicElement element;
    element.kind = u"polygon";
    _com_ptr_t<IHostGeometryCollection> parts(polygon);
    LONG count = 0;
    // A null polygon, or a geometry that is not a collection, gives an element without rings and
    // not an error.
    if (!parts) return element;
    GP_CHECK(parts->GetGeometryCount(&count), kSource);
    for (LONG i = 0; i < count; ++i) {
        _com_ptr_t<IHostGeometry> ring;
        GP_CHECK(parts->GetGeometry(i, &ring), kSource);
        _com_ptr_t<IHostPointCollection> points(ring.GetInterfacePtr());
        // A part that offers no point collection is left out, so the element can have fewer rings
        // than the polygon has parts.
        if (!points) continue;
        LONG n = 0;
        GP_CHECK(points->GetPointCount(&n), kSource);
        std::vector<std::pair<double, double>> coords;
        for (LONG k = 0; k < n; ++k) {
            _com_ptr_t<IHostPoint> point;
            GP_CHECK(points->GetPoint(k, &point), kSource);
            double x = 0, y = 0;
            GP_CHECK(Need(point.GetInterfacePtr())->QueryCoords(&x, &y), kSource);
            coords.emplace_back(x, y);
        }
        element.rings.push_back(std::move(coords));
    }
    return element;
}

// Every polygon of the boundary feature class becomes a graphic of
// the source map, in the map's spatial reference. True when one was added.
bool AddBoundaryGraphics(hostcarto::IMap& map, IHostSpatialReference* reference, const hostgp::PathValue& value) {
    hostgp::Text full = hostcarto::ResolvePath(hostgp::Text(), value.GetPath());
    hostcarto::DataSource source;
    // The boundary value holds one path, which is split into a folder as the workspace and a file
    // title as the dataset. The source is opened as a shapefile whatever the path's extension.
    source.kind = u"shapefile";
    source.workspace = hostcarto::FolderOf(full);
    source.dataset = ToText(gputils::path::GetFileTitle(ToStr(full)));
    _com_ptr_t<IHostFeatureClass> features;
    GP_CHECK(hostcarto::NewFeatureLayer(source)->OpenFeatureClass(&features), kSource);
    Need(features.GetInterfacePtr());
    // Graphics already in the map would count as part of the boundary, so they go before the first
    // polygon is added. They are gone even if the class then yields no polygon and the result is
    // false.
    map.DeleteAllGraphics();
    _com_ptr_t<IHostFeatureCursor> cursor;
    GP_CHECK(features->Search(nullptr, VARIANT_FALSE, &cursor), kSource);
    Need(cursor.GetInterfacePtr());
    bool added = false;
    for (;;) {
        _com_ptr_t<IHostFeature> feature;
        GP_CHECK(cursor->NextFeature(&feature), kSource);
        // The end of the cursor is a null feature with a successful result, so it is tested after
        // the check on the call.
        if (!feature) break;
        _com_ptr_t<IHostGeometry> shape;
        GP_CHECK(feature->GetShape(&shape), kSource);
        if (!shape) continue;
        // The shape is cloned because projecting changes a geometry in place; the work is done on
        // the copy and the feature's own shape keeps its coordinates.
        _com_ptr_t<IHostClone> original(shape.GetInterfacePtr());
        _com_ptr_t<IHostClone> copy;
        GP_CHECK(Need(original.GetInterfacePtr())->Clone(&copy), kSource);
        _com_ptr_t<IHostGeometry> clone(copy.GetInterfacePtr());
        _com_ptr_t<IHostPolygon> polygon(clone.GetInterfacePtr());
        if (!polygon) continue;
        // Without a map reference the polygon is added in the coordinates it was stored in.
        if (reference) {
            GP_CHECK(clone->Project(reference), kSource);
            GP_CHECK(clone->PutSpatialReference(reference), kSource);
        }
        map.AddGraphic(PolygonElement(clone.GetInterfacePtr()));
        added = true;
    }
    return added;
}

// The first extent is copied and not merged, since the zeros or unset values in out would
// otherwise stretch the union. After that, x ranges 0 to 10 and 5 to 20 unite to 0 to 20.
void Unite(hostgp::Envelope& out, bool& has, const hostgp::Envelope& e) {
    if (!has) {
        out = e;
        has = true;
        return;
    }
    out.xmin = std::min(out.xmin, e.xmin);
    out.ymin = std::min(out.ymin, e.ymin);
    out.xmax = std::max(out.xmax, e.xmax);
    out.ymax = std::max(out.ymax, e.ymax);
}

// A layer's extent in the map's spatial reference: a feature layer's is
// projected from its source's reference; a group's unites its children's.
bool LayerExtent(const Ref<hostcarto::ILayer>& layer, IHostSpatialReference* reference, hostgp::Envelope& out) {
    // A group's answer is true as soon as one child has an extent; children without one are left
    // out of the union. An empty group gives false and leaves out untouched.
    if (auto group = layer.As<hostcarto::IGroupLayer>()) {
        bool has = false;
        for (const auto& child : group->GetChildren()) {
            hostgp::Envelope e;
            if (LayerExtent(child, reference, e)) Unite(out, has, e);
        }
        return has;
    }
    auto features = layer.As<hostcarto::IFeatureLayer>();
    // Other kinds of layer, and feature layers when the map has no reference, report their own
    // extent without projection.
    if (!features || !reference) return layer->GetExtent(out);
    _com_ptr_t<IHostFeatureClass> fc;
    const HRESULT opened = features->OpenFeatureClass(&fc);
    NoteHostFailure("layer extent", opened, ToStr(layer->GetName()));
    // A layer whose data cannot be opened is noted and then ignored, so one broken layer does not
    // stop the extent of the others from being used.
    if (FAILED(opened) || !fc) return false;
    _com_ptr_t<IHostSpatialDataset> spatial(fc.GetInterfacePtr());
    _com_ptr_t<IHostEnvelope> e;
    if (!spatial || FAILED(spatial->GetExtent(&e)) || !e) return false;
    GP_CHECK(e->Project(reference), kSource);
    GP_CHECK(e->QueryCoords(&out.xmin, &out.ymin, &out.xmax, &out.ymax), kSource);
    return true;
}

// The union of the top-level layers' extents, grown by 1 %: the boundary
// when neither a boundary nor an extent gives one.
bool LayersExtent(const hostcarto::IMap& map, IHostSpatialReference* reference, hostgp::Envelope& out) {
    bool has = false;
    for (const auto& layer : map.GetLayers()) {
        hostgp::Envelope e;
        if (LayerExtent(layer, reference, e)) Unite(out, has, e);
    }
    if (!has) return false;
    // Half of the 1 % goes on each side: a width of 200 gives dx = 1 and a final width of 202. An
    // extent of no width or height stays that way, since the margin is a share of the size.
    const double dx = (out.xmax - out.xmin) * 0.01 / 2, dy = (out.ymax - out.ymin) * 0.01 / 2;
    out.xmin -= dx;
    out.xmax += dx;
    out.ymin -= dy;
    out.ymax += dy;
    return true;
}

// The spatial reference as text; false when it cannot export.
bool ReferenceText(IHostSpatialReference* reference, str_t& out) {
    _com_ptr_t<IHostSpatialReferenceExport> exporter(reference);
    if (!exporter) return false;
    LONG size = 0;
    GP_CHECK(exporter->GetExportSize(&size), kSource);
    // No size still counts as exported: the result is true with empty text, and Run then sets
    // OUTPRJSTRING to that empty text. The extra export call is made only so that its result can
    // be noted.
    if (size <= 0) {
        LONG none = 0;
        NoteHostFailure("spatial reference export", exporter->ExportToBuffer(&none, nullptr));
        out = str_t();
        return true;
    }
    // One zeroed character more than the reported size keeps the text terminated even if the
    // export fills the whole size without a terminator.
    std::vector<WCHAR> buffer(static_cast<size_t>(size) + 1, 0);
    GP_CHECK(exporter->ExportToBuffer(&size, buffer.data()), kSource);
    out = str_t(buffer.data());
    return true;
}

std::string Host(const hostgp::Text& windows) { return win32::HostPath(windows); }
std::string Host(const str_t& windows) { return win32::HostPath(std::u16string(windows.w_str())); }

// The files a layer reads: its dataset's files, or a raster's file; a
// group's children's.
void AddLayerInputs(const Ref<hostcarto::ILayer>& layer, std::vector<gputils::FileKey>& out) {
    // Collects by kind, going down through groups. A feature layer needs both a workspace and a
    // dataset name to be traced to files; without either it adds nothing. Layers of other kinds
    // add nothing as well.
    if (auto group = layer.As<hostcarto::IGroupLayer>()) {
        for (const auto& child : group->GetChildren()) AddLayerInputs(child, out);
    } else if (auto features = layer.As<hostcarto::IFeatureLayer>()) {
        const hostcarto::DataSource& source = features->GetSource();
        if (source.workspace.empty() || source.dataset.empty()) return;
        const std::string title = hostgp::ToUtf8(source.dataset);
        for (auto& key : gputils::DatasetFiles(Host(source.workspace), title)) out.push_back(std::move(key));
    } else if (auto raster = layer.As<hostcarto::IRasterLayer>(); raster && !raster->GetFile().empty()) {
        out.emplace_back(Host(raster->GetFile()));
    }
}

// Every file an output of the run may write: a table with its companions,
// the map document and the Roamview document.
std::vector<gputils::FileKey> OutputFiles(const std::vector<BasemapOutput>& outputs, const str_t& folder,
                                          const str_t& documentPath) {
    std::vector<gputils::FileKey> out;
    for (const BasemapOutput& o : outputs) {
        const std::string path = Host(o.path);
        if (o.kind != BasemapOutput::kTable) {
            out.emplace_back(path);
            continue;
        }
        // The companions share the table's stem: roads.kvo stands for roads.kvo, roads.kvi,
        // roads.prj and so on. The names are listed whether or not the run will create each one,
        // because the list serves to detect a clash beforehand.
        const std::string stem = std::filesystem::path(path).replace_extension().string();
        for (const char* suffix : {".kvo", ".kvi", ".prj", ".xml", ".idi", ".idx", ".mbpos"})
            out.emplace_back(stem + suffix);
    }
    // The Roamview document takes its title from the source map document, not from the output map,
    // so it is added here and not found among the task outputs.
    const std::string title = hostgp::ToUtf8(gputils::path::GetFileTitle(documentPath).w_str());
    out.emplace_back((std::filesystem::path(Host(folder)) / (title + ".roamview")).string());
    return out;
}

// ---- The run's steps and what became of each layer -------------------------------------------

// The tasks of the run as steps, each with the extraction tasks it runs
// and their layers.
struct Plan {
    std::vector<RunProgress::Step> steps;
    // Runs parallel to steps: entry i holds the extraction tasks of step i and is empty for a step
    // that extracts nothing. Run relies on this when it pairs results with tasks.
    std::vector<std::vector<dda::DDAPtr<dda::IDDAExtractionTask>>> tasks;  // per step
    // Plain pointers that own nothing, used only to compare identity with the layers of the source
    // map, which must stay alive meanwhile.
    std::vector<const hostcarto::ILayer*> extracted;
};

// Gives -1 for a layer that is not a feature layer, cannot be opened or cannot be counted. Zero is
// a real count, so callers must test for a negative value.
long FeatureCount(const Ref<hostcarto::ILayer>& layer) {
    auto features = layer.As<hostcarto::IFeatureLayer>();
    _com_ptr_t<IHostFeatureClass> fc;
    LONG n = 0;
    if (!features || FAILED(features->OpenFeatureClass(&fc)) || !fc || FAILED(fc->FeatureCount(nullptr, &n))) return -1;
    return n;
}

// Turns the task tree into a flat list of steps. A plain group makes no step of its own but
// contributes those of its children; an extraction group becomes one step for its children
// together; a single task becomes one step. The order follows the task tree.
void AddSteps(dda::IDDATask* task, Plan& plan) {
    if (!task) return;
    std::vector<dda::DDAPtr<dda::IDDAExtractionTask>> extractions;
    auto take = [&](dda::IDDATask* t) {
        if (auto* e = dynamic_cast<dda::IDDAExtractionTask*>(t)) extractions.emplace_back(e);
    };
    auto* group = dynamic_cast<dda::IDDAGroupTask*>(task);
    for (int i = 0; group && i < group->GetTaskCount(); ++i) {
        auto child = Take(group->GetTask(i));
        // A group that extracts its tasks together is one step.
        if (dynamic_cast<dda::IDDAExtractionGroupTask*>(task)) take(child.get());
        else AddSteps(child.get(), plan);
    }
    // Reached by plain groups, whose children have already added their steps, and by extraction
    // groups that hold no extraction task. Going on would add an empty step for the group.
    if (group && extractions.empty()) return;
    if (!group) take(task);
    RunProgress::Step step;
    step.name = task->GetName() ? task->GetName() : u"";
    step.label = step.name;
    if (!extractions.empty()) {
        step.extraction = true;
        step.label.clear();
        // The sum has to start at zero, because a negative total means unknown and would stay so.
        step.total = 0;
        for (const auto& e : extractions) {
            auto* source = dynamic_cast<dda::IDDAExtractionTaskSource*>(e.get());
            for (int k = 0; source && k < source->GetLayerCount(); ++k) {
                auto handle = Take(source->GetLayer(k));
                const Ref<hostcarto::ILayer>* layer = LayerHandle::HostOf(handle.get());
                // A layer handle that does not wrap a host layer has nothing to name or count, so
                // it affects neither the label nor the total.
                if (!layer || !*layer) continue;
                plan.extracted.push_back(layer->get());
                step.label += (step.label.empty() ? u"" : u"; ") + (*layer)->GetName();
                const long n = FeatureCount(*layer);
                // One unknown count makes the whole total unknown for good: layers of 10, -1 and 5
                // features give -1, not 15. A partial sum would otherwise pass for the real number
                // read.
                step.total = n < 0 || step.total < 0 ? -1 : step.total + n;
            }
        }
        // An extraction that names no layer, such as one for a locator's table, falls back to the
        // task name so that its result still has a label.
        if (step.label.empty()) step.label = step.name;
    }
    // Both lists grow together here, which keeps their indexes equal.
    plan.steps.push_back(std::move(step));
    plan.tasks.push_back(std::move(extractions));
}

// Why a layer of the source map has no extraction task.
hostgp::Text SkipReason(const Ref<hostcarto::ILayer>& layer, double scale) {
    // The tests run from the most basic cause to the least: data that cannot be used is reported
    // before the scale range, and the general answer comes only when neither applies.
    if (auto features = layer.As<hostcarto::IFeatureLayer>()) {
        if (!features->Valid()) {
            const hostgp::Text file = features->GetSource().FilePath();
            std::error_code ec;
            // The overload with an error code does not throw; a path that cannot be examined gives
            // false and is therefore reported as missing.
            const bool missing = !std::filesystem::exists(Host(file), ec);
            return u"its data " + hostgp::FromUtf8(Host(file)) + (missing ? u" is missing" : u" cannot be opened");
        }
        // Adding 0.5 before the cast rounds the scale to the nearest whole number, so 24999.6 is
        // shown as 25000.
        if (!features->InScaleRange(scale))
            return u"it is outside its scale range at the map's scale of 1:" +
                   GroupedNumber(static_cast<long>(scale + 0.5)) +
                   u"; it stays in the map document of the layers not converted";
        return u"no extraction task was made for it";
    }
    if (layer.As<hostcarto::IRasterLayer>()) return u"raster layers are not converted";
    return u"layers of its kind are not converted";
}

// The leaf layers of the map that no extraction task reads, with why.
void AddSkipped(const std::vector<Ref<hostcarto::ILayer>>& layers, const Plan& plan, double scale,
                std::vector<LayerResult>& out) {
    for (const auto& layer : layers) {
        // Groups are not reported themselves; only their leaves can be read by a task, so only
        // those are looked up.
        if (auto group = layer.As<hostcarto::IGroupLayer>()) {
            AddSkipped(group->GetChildren(), plan, scale, out);
            continue;
        }
        // Compares objects and not names, so two layers of the same name are told apart.
        if (std::find(plan.extracted.begin(), plan.extracted.end(), layer.get()) != plan.extracted.end()) continue;
        // The defaults already describe a skipped layer: state kSkipped and both counts at -1.
        LayerResult r;
        r.layers = layer->GetName();
        r.reason = SkipReason(layer, scale);
        out.push_back(std::move(r));
    }
}

// What became of each step's layers after the run.
LayerResult StepResult(const RunProgress::Step& step, const std::vector<dda::DDAPtr<dda::IDDAExtractionTask>>& tasks,
                       bool cancelled) {
    LayerResult r;
    r.layers = step.label;
    r.read = step.total;
    int status = dda::kSuccessful;
    hostgp::Text why;
    for (const auto& t : tasks) {
        const int s = t->GetStatus();
        if (s == dda::kSuccessful) continue;
        // Reduces several tasks to one status. The first that is not successful sets it, and a
        // failed one replaces whatever was there: not run followed by failed gives failed, while
        // failed followed by not run stays failed. The reason text comes from the same task as the
        // status.
        if (status == dda::kSuccessful || s == dda::kFailed) {
            status = s;
            why = t->GetStatusText() ? t->GetStatusText() : u"";
        }
    }
    // Order matters. A step that finished before the user cancelled still counts as written, while
    // any other status in a cancelled run is reported as cancelled, even a failure.
    if (status == dda::kSuccessful) r.state = LayerResult::kWritten;
    else if (cancelled) r.state = LayerResult::kCancelled;
    else if (status == dda::kFailed) r.state = LayerResult::kFailed;
    else if (status == dda::kNotRun) r.state = LayerResult::kSkipped;
    else r.state = LayerResult::kIncomplete;
    // A cancelled layer keeps an empty reason, since the state says enough.
    if (r.state != LayerResult::kCancelled) r.reason = why;
    if (r.state != LayerResult::kWritten) return r;
    r.written = std::max(step.written, 0L);
    // With 120 read and 100 written the missing 20 are put down to the extent. An unknown read
    // count of -1 cannot exceed a written count of at least 0, so it gives no reason.
    if (r.read > r.written) r.reason = u"outside the extract extent";
    // Lists only the files found on disk. The task's output path carries no extension of its own
    // here; each suffix is appended to it, as ListOutputs does with .kvo.
    for (const auto& t : tasks) {
        const std::string stem = Host(hostgp::Text(t->GetOutputPath() ? t->GetOutputPath() : u""));
        for (const char* suffix : {".kvo", ".kvi", ".prj", ".xml", ".idi"}) {
            std::error_code ec;
            if (std::filesystem::exists(stem + suffix, ec))
                r.files.push_back(str_t(hostgp::FromUtf8(stem + suffix).c_str()));
        }
    }
    return r;
}

}  // namespace

// ---- Identity, parameters, validation ------------------------------------------------------

const gputils::GpToolRecord& CGpMobileDEFunction::Record() {
    static const gputils::GpToolRecord record{u"CreateMobileBasemap", 202, 204, 203, 20000001, u"MarventMain.chm"};
    return record;
}

CGpMobileDEFunction::CGpMobileDEFunction() {
    Define(*this);
    // The tool's only database is PROJ's, whose cache would otherwise stay
    // for the process's whole length; set before its map document is read.
    host::LimitDatabaseCache();
}

CGpMobileDEFunction::~CGpMobileDEFunction() = default;

int CGpMobileDEFunction::GetErrorCode(int messageNumber) { return GetHostMessageCode(messageNumber); }

void CGpMobileDEFunction::PreValidate(gputils::GpValidationContext& context) {
    // An existing folder passes, and so does one that can be made, because Run creates it. Empty
    // text fails like a missing path.
    const str_t path = gputils::PathTextAt(context, folder.Position());
    if (!path.empty() && (gputils::path::IsDirectory(path) || gputils::FolderCanBeMade(Host(path)))) return;
    folder.SetError(context, FormatText(LoadMessage(gputils::kMsgPathMissing), {path}), 110);
}

void CGpMobileDEFunction::PostValidate(gputils::GpValidationContext& context) {
    const str_t name = frame.GetEnumValue(context);
    const str_t path = gputils::PathTextAt(context, folder.Position());
    // Fills the derived output parameter from the folder, so that later tools can use it. It waits
    // until both the frame and the folder have values.
    if (!name.empty() && !path.empty()) output.SetValueText(context, path);
    if (auto p = context.GetParameter(document.Position())) p->SetAltered(false);
}

// ---- Run ------------------------------------------------------------------------------------

bool CGpMobileDEFunction::Remove(const Ref<hostcarto::ILayer>& layer) {
    // The result tells the caller to drop the layer. A chosen name keeps a layer, and a chosen
    // group stays whole because its children are not looked at. A group that was not chosen is
    // pruned child by child and stays if something in it does.
    if (m_layerNames.count(layer->GetName())) return false;
    auto group = layer.As<hostcarto::IGroupLayer>();
    if (!group) return true;
    // The index moves on only past a child that stays; after a removal the next child has taken
    // the same position.
    for (int i = 0; i < group->Count();) {
        if (Remove(group->Child(i)))
            group->RemoveChild(i);
        else
            ++i;
    }
    return group->Count() == 0;
}

void CGpMobileDEFunction::Run(gputils::GpValueContext& context, gputils::CancelChecker& checker,
                              gputils::Messages& sink) {
    CountingMessages messages(sink);
    // Clears the previous run's layers first, so a run that stops early does not show them as its
    // own.
    SetLastRunLayers({});

    // The document and the frame's map. Without either nothing is run,
    // and that is an error, not a silent success.
    Ref<hostcarto::IMapDocument> doc = document.GetDocument(context);
    if (!doc) {
        const str_t path = document.GetPath(context);
        // The wording depends on the cause: a path that exists but gives no document is not a map
        // document, and any other path is reported as missing.
        const int number = gputils::path::Exists(path) ? gputils::kMsgNotMapDocument : gputils::kMsgPathMissing;
        messages.Post(1, FormatText(LoadMessage(number), {path}), gputils::HostErrorCode(number));
        return;
    }
    const str_t frameName = frame.GetEnumValue(context);
    Ref<hostcarto::IMap> map = gputils::FindFrameMap(doc, frameName);
    if (!map) {
        messages.Post(1, FormatText(LoadMessage(gputils::kMsgPathMissing), {str_t(u"Data frame ") + frameName}), 110);
        return;
    }

    // A missing output folder is made (validation let it through only when
    // its nearest existing parent is a folder).
    const str_t outputFolder = folder.GetPath(context);
    {
        std::error_code ec;
        const std::string host = Host(outputFolder);
        // The result of the creation is not read; the second directory test decides. That also
        // accepts a folder that something else made in the meantime.
        if (!std::filesystem::is_directory(host, ec)) std::filesystem::create_directories(host, ec);
        if (!std::filesystem::is_directory(host, ec)) {
            messages.Post(1, FormatText(LoadMessage(gputils::kMsgPathMissing), {str_t(host.c_str())}), 110);
            return;
        }
    }

    _com_ptr_t<IHostSpatialReference> reference;
    GP_CHECK(map->GetSpatialReference(&reference), kSource);

    // The application with the Roamview extension, a new project, the
    // source map and the copy that becomes the output map.
    const LibraryEntries& entries = GetLibraryEntries();
    // The entries are function pointers that may be null. The application is required, whereas a
    // missing extension entry only leaves that extension out.
    if (!entries.createApplication) throw gputils::com_error(E_POINTER);
    auto application = Take(Need(entries.createApplication()));
    auto admin = dda::dda_cast<dda::IDDAApplicationAdmin>(application);
    auto admin2 = dda::dda_cast<dda::IDDAApplicationAdmin2>(application);
    Need(admin.get());
    Need(admin2.get());
    dda::IDDAExtension* roamview = nullptr;
    if (entries.getRoamviewExtension && entries.getRoamviewExtension(&roamview) && roamview) {
        // The entry hands out a reference, which is given back once the application has been given
        // the extension. The two blocks below follow the same pattern.
        admin->AddExtension(roamview);
        roamview->Release();
    }
    dda::IDDAExtension* geocode = nullptr;
    // Added only when locators are set, so a plain run does not load what it will not use; the
    // routing extension is treated the same way.
    if (!AddressLocators().empty() && entries.getGeocodeExtension && entries.getGeocodeExtension(&geocode) &&
        geocode) {
        admin->AddExtension(geocode);
        geocode->Release();
    }
    dda::IDDAExtension* routing = nullptr;
    if (!RoutingService().empty() && entries.getRoutingExtension && entries.getRoutingExtension(&routing) && routing) {
        admin->AddExtension(routing);
        routing->Release();
    }
    admin->InitializeExtensions();
    admin->NewProject();
    auto sourceHandle = Take<dda::IDDAMap>(dda::NewDDA<MapHandle>(map));
    admin2->SetSourceMap(sourceHandle.get());
    // Cloned before the boundary and the layer choice change the source map. Cloning later would
    // carry boundary graphics, an added boundary layer and the pruned layer list into the output
    // map.
    Ref<hostcarto::IMap> outputMap = map->Clone();
    auto outputHandle = Take<dda::IDDAMap>(dda::NewDDA<MapHandle>(outputMap));
    admin2->SetOutputDocument(outputHandle.get());

    // The boundary: polygons of a feature class as graphics, a layer's
    // selection, the given extent, else the layers' extent.
    auto project = Take(Need(application->GetProject()));
    auto properties = Take(Need(project->GetProperties()));
    auto edit = dda::dda_cast<dda::IDDAPropertySetEdit>(properties);
    Need(edit.get());
    auto set = [&](const char16_t* key, const str_t& value) { edit->SetProperty(key, value.w_str()); };
    Ref<hostgp::Value> boundaryValue = boundary.GetValue(context);
    bool fromExtent = true;
    if (auto features = boundaryValue.As<hostgp::FeatureDataValue>(); features && !features->IsEmpty()) {
        fromExtent = false;
        // When the class holds no polygon, BOUNDTYPE stays unset. The given extent is then passed
        // over as well, and the layers' extent is used further down.
        if (AddBoundaryGraphics(*map, reference.GetInterfacePtr(), *features)) set(u"BOUNDTYPE", str_t(u"GRAPHICS"));
    } else if (auto layerValue = boundaryValue.As<hostgp::LayerValue>(); layerValue && !layerValue->IsEmpty()) {
        Ref<hostcarto::ILayer> layer;
        hostgp::Text why;
        const HRESULT loaded = hostcarto::LoadLayerFile(layerValue->GetPath(), layer, &why);
        NoteHostFailure("boundary layer file", loaded, ToStr(layerValue->GetPath() + u": " + why));
        // A layer file that does not load leaves fromExtent true, so the run goes on with the
        // given extent as if no boundary had been set.
        if (SUCCEEDED(loaded) && layer) {
            fromExtent = false;
            // The layer's features are selected, or those of the selection
            // its file carries; a selection of no existing feature would
            // bound the run by nothing, and stops it naming the layer.
            map->ClearSelection();
            map->AddLayer(layer);
            if (auto feature = layer.As<hostcarto::IFeatureLayer>()) {
                // A selection carried by the layer file is kept; only a layer without one has its
                // features selected.
                if (feature->GetSelection() == hostcarto::IFeatureLayer::Selection::kNone) feature->SelectAll();
                int found = 0;
                std::vector<hostcarto::GraphicElement> polygons;
                hostgp::Text failure;
                const HRESULT read = hostcarto::ReadSelection(*feature, nullptr, found, polygons, &failure);
                // The selection is read here only to test it; the polygons it yields are not used
                // further in this method.
                if (FAILED(read) || found == 0) {
                    const hostgp::Text why =
                        FAILED(read) ? failure
                                     : u"the boundary layer \"" + feature->GetName() + u"\" selects no feature of its data";
                    messages.Post(1, ToStr(layerValue->GetPath() + u": " + why), 0);
                    return;
                }
            }
            set(u"BOUNDTYPE", str_t(u"SELECTION"));
        }
    }
    // Applies when no boundary value took over. If the extent parameter yields no envelope either,
    // BOUNDTYPE stays unset for the step below.
    if (fromExtent) {
        hostgp::Envelope envelope;
        if (extent.GetEnvelope(context, envelope)) {
            map->SetExtent(envelope);
            set(u"BOUNDTYPE", str_t(u"EXTENT"));
        }
    }
    // Tests the property and not a flag, because more than one branch above can end without
    // setting it. If no layer has an extent, the type is still EXTENT and the map keeps the extent
    // it has.
    if (!properties->GetProperty(u"BOUNDTYPE")) {
        hostgp::Envelope envelope;
        // Comes before the layer choice is applied, so layers that are pruned later still widen
        // this extent.
        if (LayersExtent(*map, reference.GetInterfacePtr(), envelope)) map->SetExtent(envelope);
        set(u"BOUNDTYPE", str_t(u"EXTENT"));
    }

    set(u"FORMAT", str_t(u"KVO"));
    set(u"KVOTYPE", str_t(u"CLIPBLOCKS"));
    set(u"DATAFRAME", frameName);
    set(u"OUTPUT_PATH", folder.GetPath(context));
    set(u"DOCUMENT_PATH", document.GetPath(context));
    set(u"GENSHAPES", str_t(u"TRUE"));

    // The layer choice prunes the source map.
    if (auto chosen = layers.GetValue(context).As<hostgp::MultiValue>(); chosen && chosen->Count() > 0) {
        // Only string values give names. With no choice at all the block is skipped and the map
        // keeps its layers.
        for (int i = 0; i < chosen->Count(); ++i)
            if (auto text = chosen->At(i).As<hostgp::StringValue>()) m_layerNames.insert(text->GetValue());
        // As in Remove, the index stays put after a removal because the next layer moves into its
        // place.
        for (int i = 0; i < map->LayerCount();) {
            if (Remove(map->LayerAt(i)))
                map->RemoveLayer(i);
            else
                ++i;
        }
        // The set is a member, so names left in it would be added to the choice of another run of
        // the same object.
        m_layerNames.clear();
    }

    str_t prj;
    if (ReferenceText(reference.GetInterfacePtr(), prj)) set(u"OUTPRJSTRING", prj);
    set(u"AUTO_SEARCH_ROUTING_SERVICE", str_t(u"FALSE"));
    if (!RoutingService().empty()) set(u"ROUTING_SERVICE", RoutingService());
    set(u"AUTO_SEARCH_ADDRESS_LOCATORS", str_t(u"FALSE"));
    // Keys count from zero: two locators become ADDRESS_LOCATOR0 and ADDRESS_LOCATOR1.
    for (size_t n = 0; n < AddressLocators().size(); ++n)
        set(LocatorKey(n).c_str(), AddressLocators()[n]);
    set(u"EXTRACT_INVISIBLE_LAYERS", str_t(layers.IsVisibleOnly() ? u"FALSE" : u"TRUE"));
    set(u"DYX_NAME", str_t(u"FOLDER"));
    set(u"DYX_PATH", str_t(u"OUTPUT_PARENT"));
    set(u"OUTMAP_SCHEME", str_t(u"NO_EXTRACTED_LAYERS"));
    set(u"GENERATE_DYX", str_t(u"TRUE"));

    // The tracker carries progress, messages and cancellation back.
    auto tracker = Take(CreateGpCancelTracker(&checker, &messages));
    admin2->SetTrackCancel(tracker.get());
    // Held until the end: the run's progress is handed to it.
    admin->CreateTasks();
    // The extension says nothing when it sets up no rebuild: a run asked
    // for a network fails here rather than end without one.
    if (!RoutingService().empty()) {
        // Can only be asked after the tasks are created. The search goes into groups and stops at
        // the first match.
        bool found = false;
        for (int i = 0; i < project->GetTaskCount() && !found; ++i) {
            auto task = dda::DDAPtr<dda::IDDATask>::Attach(project->GetTask(i));
            found = HasTaskOfType(task.get(), u"RSXExtractor");
        }
        if (!found) {
            messages.Post(1,
                          str_t(u"The network of the routing service ") + str_t(hostgp::FromUtf8(Host(RoutingService())).c_str()) +
                              str_t(u" cannot be rebuilt: the service does not read, or its network source is not "
                                    u"a Kvo table of the map's layers."),
                          0);
            return;
        }
    }

    // The network of a routing service and the street tables of the
    // locators are read from the map's layers: a table that is not one of
    // them fails the run, named, before anything is written.
    if (!RoutingService().empty() || !AddressLocators().empty()) {
        std::vector<std::u16string> layerless;
        for (int i = 0; i < project->GetTaskCount(); ++i)
            AddLayerlessSources(dda::DDAPtr<dda::IDDATask>::Attach(project->GetTask(i)).get(), layerless);
        const std::u16string service = RoutingService().w_str();
        const std::u16string serviceFolder = FolderOf(service);
        std::u16string network = service;
        // The network table is the service path with its extension replaced: C:\net\roads.rsx
        // gives C:\net\roads.kvo. A dot counts only after the folder part, so C:\net.v2\roads
        // keeps its folder and becomes C:\net.v2\roads.kvo.
        if (const std::size_t dot = network.find_last_of(u'.'); dot != std::u16string::npos && dot >= serviceFolder.size())
            network.resize(dot);
        network += u".kvo";
        for (const std::u16string& table : layerless) {
            // The folder decides who is named in the message: a table beside the service belongs
            // to it, and one from elsewhere is put down to the locators.
            const bool ofService = !service.empty() && SameText(FolderOf(table), serviceFolder);
            // The service's side tables (its exits) lie beside it and need no layer.
            if (ofService && !SameText(table, network)) continue;
            const std::u16string named = ofService ? u"of the routing service " + hostgp::FromUtf8(Host(service))
                                                   : std::u16string(u"named by the address locators");
            messages.Post(1,
                          ToStr(u"The table " + hostgp::FromUtf8(Host(table)) + u" " + named +
                                u" is not a layer of the map document " + hostgp::FromUtf8(Host(document.GetPath(context))) +
                                u"; add it as a Kvo layer of the frame."),
                          0);
            return;
        }
    }

    // No output may replace an input of the run (the document, a layer's
    // data, the boundary), overwriting or not.
    const std::vector<BasemapOutput> outputs = ListOutputs(project.get(), outputMap->GetName());
    // Recorded before the checks below, so the list describes what this run meant to write even
    // when one of them stops it.
    SetLastRunOutputs(outputs);
    const std::vector<gputils::FileKey> written = OutputFiles(outputs, outputFolder, document.GetPath(context));
    std::vector<gputils::FileKey> inputs{gputils::FileKey(Host(document.GetPath(context)))};
    if (auto value = boundaryValue.As<hostgp::PathValue>(); value && !value->IsEmpty()) {
        const std::string path = Host(value->GetPath());
        // A feature class consists of several files, so the whole dataset is protected; a layer
        // file is only the one path added after this.
        if (boundaryValue.As<hostgp::FeatureDataValue>())
            for (auto& key : gputils::DatasetFiles(std::filesystem::path(path).parent_path().string(),
                                                   std::filesystem::path(path).stem().string()))
                inputs.push_back(std::move(key));
        inputs.emplace_back(path);
    }
    // The output map keeps every layer; the source map has the boundary's.
    for (const auto& owner : {outputMap, map})
        for (const auto& layer : owner->GetLayers()) AddLayerInputs(layer, inputs);
    if (const gputils::FileKey* shared = gputils::FirstShared(written, inputs)) {
        const int code = GetHostMessageCode(kMsgOutputNotPrepared);
        messages.Post(1,
                      messages.GetCodeText(code) + str_t(u" ") + str_t(shared->Path().c_str()) +
                          str_t(u" is an input of the run and would be replaced; choose another output folder."),
                      code);
        return;
    }

    // Existing outputs stop the run unless overwriting is allowed; the
    // message names the first one.
    const bool overwrite = context.environment && context.environment->OverwriteOutput();
    // A context without an environment counts as not allowing overwriting. Only the tables and map
    // documents that the tasks name are looked for, not their companion files.
    if (!overwrite) {
        for (const BasemapOutput& out : outputs)
            if (gputils::path::Exists(out.path)) {
                const int code = GetHostMessageCode(kMsgOutputsExist);
                messages.Post(
                    1, messages.GetCodeText(code) + str_t(u" (") + str_t(Host(out.path).c_str()) + str_t(u")"), code);
                return;
            }
    }

    // The layers no task reads are named before the run, with why.
    Plan plan;
    // The plan needs the created tasks, and it must be complete before the run because the
    // progress is built from its steps.
    for (int i = 0; i < project->GetTaskCount(); ++i) AddSteps(Take(project->GetTask(i)).get(), plan);
    std::vector<LayerResult> skipped;
    // The source map has been pruned by now, so layers the user did not choose bring no warning;
    // those left without a task do.
    AddSkipped(map->GetLayers(), plan, map->Scale(), skipped);
    for (const LayerResult& r : skipped)
        messages.AddWarning(ToStr(u"Layer \"" + r.layers + u"\" is skipped: " + r.reason + u"."));

    // The run, its progress as one share of the whole; a task that failed
    // without saying why still fails the run.
    RunProgress progress(plan.steps);
    {
        // The tracker lets go of the progress however the run ends.
        struct Handed {
            // The progress object lives in this function, while the tracker may be held elsewhere.
            // Clearing the pointer in a destructor means that an exception from the run cannot
            // leave the tracker pointing at a destroyed object.
            GpCancelTracker* tracker;
            ~Handed() {
                if (tracker) tracker->SetRunProgress(nullptr);
            }
        } handed{dynamic_cast<GpCancelTracker*>(tracker.get())};
        // If the tracker is of another type the cast gives null, and the run goes on without step
        // progress.
        if (handed.tracker) handed.tracker->SetRunProgress(&progress);
        admin->Run();
    }
    std::vector<LayerResult> results;
    // The steps are taken from the progress object, whose copies were updated during the run, and
    // matched by index to the plan's tasks. Steps that extract nothing give no layer result.
    for (size_t i = 0; i < plan.steps.size(); ++i)
        if (plan.steps[i].extraction)
            results.push_back(StepResult(progress.Steps()[i], plan.tasks[i], checker.IsCancelled()));
    results.insert(results.end(), skipped.begin(), skipped.end());
    SetLastRunLayers(std::move(results));
    for (int i = 0; i < project->GetTaskCount(); ++i) {
        auto task = Take(project->GetTask(i));
        // Posting raises the error count, so at most one general message appears, for the first
        // failed top-level task. A run that has already reported an error gets none.
        if (!task || task->GetStatus() != dda::kFailed || messages.errors > 0) continue;
        const WCHAR* why = task->GetStatusText();
        messages.Post(1, FormatText(ToStr(gputils::Catalog().TextOf(70008)), {str_t(why ? why : task->GetName())}), 70008);
    }
    // Comes last because the results and statuses above are read from the project's tasks. The
    // application then lets go of both maps and starts an empty project.
    admin->ShutdownExtensions();
    admin2->SetSourceMap(nullptr);
    admin2->SetOutputDocument(nullptr);
    admin->NewProject();
}

void RegisterCreateMobileBasemap() {
    // The tool's sources and maps may hold Kvo layers.
    kvoworkspace::RegisterClasses();
    // Each call of the factory makes a new tool object, so parameter values and chosen layer names
    // are not shared between instances.
    gputils::GpFunctionRegistry::Register(CGpMobileDEFunction::Record(), [](const Ref<gputils::GpFunctionFactory>&) {
        return Ref<gputils::GpFunctionBase>(new CGpMobileDEFunction());
    });
}

// The tool registers itself when the module loads.
namespace {
// The function returns nothing, so the comma operator supplies the value for the constant. It runs
// during static initialization, when objects in other source files may not be built yet, so what
// it calls must not depend on them.
const bool kRegistered = (RegisterCreateMobileBasemap(), true);
}

}  // namespace vantorq
