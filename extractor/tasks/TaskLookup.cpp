#include "extractor/tasks/TaskLookup.h"

#include "extractor/tasks/PropertyKeys.h"
#include "extractor/tasks/PropertySet.h"
#include "platform/win32/wcrt.h"

namespace dda {

bool IsTaskForSource(IDDAExtractionTask* task, const WCHAR* sourceKey, int index, bool genShapes) {
    const WCHAR* path = task->GetSourcePath();
    if (_wcsicmp(path ? path : u"", sourceKey ? sourceKey : u"") != 0) return false;
    if (!genShapes) return true;
    auto properties = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
    return PropertyInteger(properties.get(), kShapeField) == index;
}

namespace {

template <class Container>
IDDAExtractionTask* Search(Container* container, const WCHAR* key, int index, bool genShapes) {
    const int n = container->GetTaskCount();
    for (int i = 0; i < n; ++i) {
        auto task = DDAPtr<IDDATask>::Attach(container->GetTask(i));
        if (auto* group = dynamic_cast<IDDAGroupTask*>(task.get())) {
            if (IDDAExtractionTask* found = FindExtractionTask(group, key, index, genShapes)) return found;
        } else if (auto* extraction = dynamic_cast<IDDAExtractionTask*>(task.get())) {
            if (IsTaskForSource(extraction, key, index, genShapes)) {
                extraction->AddRef();
                return extraction;
            }
        }
    }
    return nullptr;
}

}  // namespace

IDDAExtractionTask* FindExtractionTask(IDDAProject* project, const WCHAR* key, int index, bool genShapes) {
    return project ? Search(project, key, index, genShapes) : nullptr;
}

IDDAExtractionTask* FindExtractionTask(IDDAGroupTask* group, const WCHAR* key, int index, bool genShapes) {
    return group ? Search(group, key, index, genShapes) : nullptr;
}

IDDAExtractionTask* FindExtractionTask(const TaskMultimap& tasks, const WCHAR* key, int index, bool genShapes) {
    for (const auto& [sourceKey, task] : tasks) {
        if (IsTaskForSource(task.get(), key, index, genShapes)) return task.AddRefGet();
    }
    return nullptr;
}

}  // namespace dda
