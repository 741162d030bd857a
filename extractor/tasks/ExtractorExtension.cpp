/*
 * Makes editable extraction tasks preset from the current project, and extraction groups; without
 * an application or project a task keeps its default properties and has no clip.
 */
#include "extractor/tasks/ExtractorExtension.h"

#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/GroupTask.h"

namespace dda {

IDDAExtension* CreateExtractorExtension() { return NewDDA<ExtractorExtension>(); }

IDDATask* ExtractorExtension::CreateTask() {
    auto* task = NewDDA<DDAEditableExtractionTask>();
    if (DDAApplicationBase* application = CurrentApplication()) {
        auto project = DDAPtr<IDDAProject>::Attach(application->GetProject());
        if (project) {
            auto properties = DDAPtr<IDDAPropertySet>::Attach(project->GetProperties());
            // The properties are cloned rather than shared, so later changes to this task's
            // settings don't reach the project or its other tasks.
            task->Properties()->Clone(dynamic_cast<IDDAClone*>(properties.get()));
            auto boundary = DDAPtr<IDDAGeometry>::Attach(project->GetBoundary());
            task->SetClipGeometry(boundary.get());
        }
    }
    return task;
}

IDDAGroupTask* ExtractorExtension::CreateExtractionGroupTask() { return DDAExtractionGroupTask::Create(); }

}  // namespace dda
