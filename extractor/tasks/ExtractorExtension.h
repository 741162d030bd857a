// The extension every application registers first: adds no task itself and
// is the factory of editable extraction tasks and extraction groups.
#pragma once

#include "extractor/dda/DDAObject.h"

namespace dda {

class ExtractorExtension : public IDDAExtension, public IDDAGroupTaskFactory {
public:
    const WCHAR* GetName() override { return u"ExtractorExtension"; }
    void Initialize(IDDAApplication*) override {}
    void Shutdown() override {}
    // An editable task with a copy of the project's properties and the
    // project's boundary as clip geometry; not added to the project.
    IDDATask* CreateTask() override;
    void ConfigureProject(IDDAProject*) override {}

    IDDAGroupTask* CreateExtractionGroupTask() override;
};

IDDAExtension* CreateExtractorExtension();

}  // namespace dda
