/*
 * Builds the project's extraction tasks from the layers the host supplies. A naming pass numbers
 * sources with equal base names, a task pass makes one task per source (or per source and
 * container position with GENSHAPES) and adds further layers to it, and a grouping pass gathers
 * the tasks of each Kvo source. The passes share maps keyed by source, so their order matters:
 * outputs need the clash numbers, and group titles need the complete layer lists. Failures are
 * thrown as message ids.
 */
#include "extractor/tasks/TaskBuilder.h"

#include <map>
#include <set>

#include "engine/core/geometry/shp.h"
#include "extractor/dda/Geometry.h"
#include "extractor/dda/Messages.h"
#include "extractor/dda/PathHelpers.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/GroupTask.h"
#include "extractor/tasks/OutputNames.h"
#include "extractor/tasks/Project.h"
#include "extractor/tasks/PropertyKeys.h"
#include "extractor/tasks/TaskLookup.h"
#include "platform/win32/wcrt.h"

namespace dda {
namespace {

std::u16string Text(const decore::str_t& s) { return s.w_str(); }
std::u16string Decimal(int v) { return FormatInteger(v).w_str(); }

// The output base name of a source: its file title when the key names an
// existing file or folder, else its file name; never a name that leaves the
// output folder.
std::u16string BaseName(const BuildLayer& layer) {
    const str_t key(layer.sourceKey.c_str());
    str_t name = layer.sourceExists ? GetFileTitle(key) : GetFileName(key);
    SafeFileName(name);
    return Text(name);
}

// Holds the concrete task beside its layer names, so that later layers can join the task and the
// grouping pass can build names from them.
struct TaskEntry {
    DDAPtr<DDAExtractionTask> task;
    std::vector<std::u16string> layerNames;
};

}  // namespace

// Writes the whole list anew on each call, so callers pass all names so far: "Roads" and "Rivers"
// give "Roads; Rivers". An empty text leaves the property as it was.
void SetTaskLayersProperty(IDDAExtractionTask* task, const std::vector<std::u16string>& names) {
    std::u16string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += u"; ";
        text += names[i];
    }
    if (text.empty()) return;
    auto properties = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
    if (auto* edit = dynamic_cast<IDDAPropertySetEdit*>(properties.get())) edit->SetProperty(kTaskLayers, text.c_str());
}

void CreateExtractionTasks(IDDAProject* project, ExtractionBuildHost& host) {
    auto* messages = CurrentApplicationAs<IDDAMessageMap>();
    auto projectProperties = DDAPtr<IDDAPropertySet>::Attach(project->GetProperties());
    IDDAPropertySet* props = projectProperties.get();
    // The same setting filters the feature layers here and the raster layers at the end.
    const bool skipInvisible = !PropertyIsTrue(props, kExtractInvisibleLayers);
    const bool genShapes = PropertyIsTrue(props, kGenShapes);
    const std::vector<BuildLayer> layers = host.FeatureLayers(skipInvisible);

    auto root = DDAPtr<IDDAGroupTask>::Attach(DDAGroupTask::Create());
    root->SetName(MessageText(messages, kMsgExtractionTasks).w_str());

    // Naming pass: clash numbers of sources that share an output base name.
    std::map<std::u16string, std::u16string> clash;
    {
        std::set<std::u16string> seen;
        std::map<std::u16string, int> nameCount;
        for (const BuildLayer& layer : layers) {
            // Counts each source once, however many layers use it; otherwise a source would clash
            // with itself.
            if (!seen.insert(layer.sourceKey).second) continue;
            auto [it, fresh] = nameCount.emplace(BaseName(layer), 0);
            // The first source with a base name gets no number: three different sources named
            // "roads" get "", "1" and "2".
            clash[layer.sourceKey] = fresh ? std::u16string() : Decimal(++it->second);
        }
    }

    // Boundary.
    if (auto boundary = DDAPtr<IDDAGeometry>::Attach(host.ExtractionBoundary(props))) {
        // Stored before the project's boundary is read back below. If the host gives none, or the
        // project is of another class, the boundary the project already has is used.
        if (auto* concrete = dynamic_cast<DDAProject*>(project)) concrete->SetBoundary(boundary.get());
    }
    auto projectBoundary = DDAPtr<IDDAGeometry>::Attach(project->GetBoundary());

    // Task pass.
    std::set<std::u16string> seen;
    std::set<std::u16string> done;
    TaskMultimap byKey;
    std::map<IDDAExtractionTask*, TaskEntry> entries;
    for (const BuildLayer& layer : layers) {
        const std::u16string& key = layer.sourceKey;
        // Without GENSHAPES the index is 0 for every layer, so all layers of one source fall into
        // a single task.
        const int index = genShapes ? layer.containerPosition : 0;
        if (auto existing = DDAPtr<IDDAExtractionTask>::Attach(FindExtractionTask(byKey, key.c_str(), index, genShapes))) {
            // The layer names live in entries rather than in the task, and the property is
            // rewritten from the full list after each addition.
            TaskEntry& entry = entries[existing.get()];
            entry.task->AddLayer(layer.handle.get());
            entry.layerNames.push_back(layer.name);
            SetTaskLayersProperty(existing.get(), entry.layerNames);
            continue;
        }
        const std::u16string doneKey = genShapes ? key + Decimal(index) : key;
        if (done.count(doneKey)) continue;

        auto task = DDAPtr<DDAExtractionTask>::Attach(NewExtractionTask());
        DDAPropertySet* own = task->Properties();
        // The task works on its own copy of the project's properties, so the SHAPEFIELD, CLIPTYPE
        // and projection set below do not reach the project or other tasks.
        own->Clone(dynamic_cast<IDDAClone*>(props));
        own->SetProperty(kShapeField, Decimal(index).c_str());
        own->SetProperty(kClipType, u"INTERSECT");
        // Stops the whole build, not just this layer; the root group has not been added to the
        // project yet, so none of the tasks made so far reach it.
        if (layer.undefinedSpatialReference) throw static_cast<int>(kMsgNoSpatialReference);
        // A projection set for the project wins; the layer's own text only fills an empty value.
        if (PropertyText(own, kOutPrjString).empty()) own->SetProperty(kOutPrjString, layer.projectionText.c_str());
        done.insert(doneKey);
        // A layer without a source key gets no task: the one just made is released when its
        // pointer goes out of scope.
        if (key.empty()) continue;

        task->SetSourcePath(key.c_str());
        seen.insert(key);
        task->AddLayer(layer.handle.get());
        TaskEntry& entry = entries[task.get()];
        entry.task = task;
        entry.layerNames.push_back(layer.name);
        SetTaskLayersProperty(task.get(), entry.layerNames);

        DDAPtr<IDDAGeometry> clip;
        if (layer.hasExtent) clip = DDAPtr<IDDAGeometry>::Attach(host.LayerClipGeometry(layer, projectBoundary.get()));
        // A layer without an extent, or one for which the host returns no geometry, is clipped by
        // the project's boundary, which may itself be null.
        if (!clip) clip = projectBoundary;
        task->SetClipGeometry(clip.get());

        const std::u16string format = PropertyText(own, kFormat);
        // With path "D:\out", prefix "a_", base name "roads", clash number "1" and suffix "_x"
        // this gives "D:\out\a_roads1_x". The clash entry exists because the naming pass went over
        // the same layers.
        std::u16string output = PropertyText(own, kOutputPath) + u"\\" + PropertyText(own, kPrefix) +
                                BaseName(layer) + clash[key] + PropertyText(own, kSuffix);
        // Tasks of one container share their output only where the group
        // extracts them together (FORMAT exactly "KVO"); any other spelling
        // runs them one by one, so each gets an output of its own.
        if (index != 0 && format != u"KVO") output += u"_" + Decimal(index);
        task->SetPrefix(PropertyText(own, kPrefix).c_str());
        task->SetSuffix(PropertyText(own, kSuffix).c_str());
        task->SetOutputPath(output.c_str());
        task->SetMarked(true);
        task->SetEnabled(true);
        byKey.emplace(key, DDAPtr<IDDAExtractionTask>(task.get()));
    }

    // Grouping pass: the tasks of a Kvo source go into one extraction group.
    for (const std::u16string& key : seen) {
        const bool kvo = _wcsicmp(Text(GetExtension(str_t(key.c_str()))).c_str(), u".kvo") == 0;
        auto range = byKey.equal_range(key);
        if (!kvo) {
            // These tasks go straight under the root and keep the name they have.
            for (auto it = range.first; it != range.second; ++it) root->AddTask(it->second.get());
            continue;
        }
        auto group = DDAPtr<IDDAGroupTask>::Attach(DDAExtractionGroupTask::Create());
        std::u16string title = Text(MessageText(messages, kMsgExtractionFrom));
        group->SetMarked(true);
        // Lives outside the task loop because the title joins the layer names of all tasks of the
        // source, while taskName starts empty for each. Tasks with "Roads", "Rail" and with
        // "Parks" are named "Roads, Rail" and "Parks"; the title lists all three.
        bool firstName = true;
        for (auto it = range.first; it != range.second; ++it) {
            std::u16string taskName;
            for (const std::u16string& name : entries[it->second.get()].layerNames) {
                if (!taskName.empty()) taskName += u", ";
                taskName += name;
                if (!firstName) title += u", ";
                title += name;
                firstName = false;
            }
            it->second->SetName(taskName.c_str());
            group->AddTask(it->second.get());
        }
        title += u" (" + Text(GetFileName(str_t(key.c_str()))) + u")";
        group->SetName(title.c_str());
        // A group of one is dropped and its task put under the root directly, taking over the
        // group's title so that the source's file name still shows.
        if (group->GetTaskCount() == 1) {
            auto only = DDAPtr<IDDATask>::Attach(group->GetTask(0));
            only->SetName(title.c_str());
            root->AddTask(only.get());
        } else {
            root->AddTask(group.get());
        }
    }

    if (PropertyIsTrue(props, kExtractRasters)) {
        CDoubleBox8 box;
        // Without a boundary the box is passed on as it was constructed.
        if (projectBoundary) GetGeometryExtent(projectBoundary.get(), box);
        host.AddRasterTasks(root.get(), skipInvisible, props, box);
    }
    project->AddTask(root.get());
    // Tasks the raster step put into the root count as well, so the error means that neither kind
    // of layer produced one.
    if (root->GetTaskCount() == 0) throw static_cast<int>(kMsgNoVisibleLayers);
}

}  // namespace dda
