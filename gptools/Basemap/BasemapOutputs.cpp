/*
 * Walks a project's task tree to work out which files a run will write, and keeps the outputs and
 * layer results of the latest run for readers outside it. ListOutputs only reads the project, so
 * it can be called after the tasks are created and before they run. The setters replace
 * process-wide lists and the getters return references into them, so a reference that is kept
 * shows the next run's values.
 */
#include "gptools/Basemap/BasemapOutputs.h"

#include <functional>

#include "extractor/dda/DDAObject.h"
#include "extractor/tasks/OutputNames.h"
#include "platform/win32/wcrt.h"

namespace vantorq {

namespace {

std::vector<BasemapOutput>& Last() {
    static std::vector<BasemapOutput> outputs;
    return outputs;
}

std::vector<LayerResult>& LastLayers() {
    static std::vector<LayerResult> layers;
    return layers;
}

// A null property set and an unset key both give empty text, so callers need no null checks of
// their own.
decore::str_t Property(dda::IDDAPropertySet* properties, const char16_t* key) {
    const WCHAR* value = properties ? properties->GetProperty(key) : nullptr;
    return value ? decore::str_t(value) : decore::str_t();
}

}  // namespace

std::vector<BasemapOutput> ListOutputs(dda::IDDAProject* project, const hostgp::Text& outputMapName) {
    std::vector<BasemapOutput> out;
    if (!project) return out;
    auto properties = dda::DDAPtr<dda::IDDAPropertySet>::Attach(project->GetProperties());
    const decore::str_t suffix(_wcsicmp(Property(properties.get(), u"FORMAT").w_str(), u"KVO") == 0 ? u".kvo" : u"");
    // The lambda calls itself for nested groups, which is why it is a std::function captured by
    // reference. The group and extraction tests are not exclusive: a task that is both lists its
    // children first, then itself.
    std::function<void(dda::IDDATask*)> visit = [&](dda::IDDATask* task) {
        if (!task) return;
        if (auto* group = dynamic_cast<dda::IDDAGroupTask*>(task))
            for (int i = 0; i < group->GetTaskCount(); ++i)
                visit(dda::DDAPtr<dda::IDDATask>::Attach(group->GetTask(i)).get());
        if (auto* extraction = dynamic_cast<dda::IDDAExtractionTask*>(task)) {
            if (const WCHAR* path = extraction->GetOutputPath())
                out.push_back({BasemapOutput::kTable, decore::str_t(path) + suffix.w_str()});
        }
        // The map-document writer: its file is named by the project's DYX
        // settings, the output folder and the output map's name.
        const WCHAR* type = task->GetTypeName();
        if (type && std::u16string_view(type) == u"DYX_Writer Task") {
            decore::str_t folder = Property(properties.get(), u"OUTPUT_PATH") + u"\\";
            // An empty result means there is no document to list, so no entry is added for this
            // task.
            decore::str_t path = dda::GetOutputDocumentPath(properties.get(), folder, outputMapName.c_str());
            if (!path.empty()) out.push_back({BasemapOutput::kMapDocument, path});
        }
    };
    for (int i = 0; i < project->GetTaskCount(); ++i) visit(dda::DDAPtr<dda::IDDATask>::Attach(project->GetTask(i)).get());
    return out;
}

void SetLastRunOutputs(std::vector<BasemapOutput> outputs) { Last() = std::move(outputs); }

const std::vector<BasemapOutput>& LastRunOutputs() { return Last(); }

void SetLastRunLayers(std::vector<LayerResult> layers) { LastLayers() = std::move(layers); }

const std::vector<LayerResult>& LastRunLayers() { return LastLayers(); }

}  // namespace vantorq
