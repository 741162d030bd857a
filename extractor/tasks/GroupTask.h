// Group tasks: children in descending priority, run one after the other.
#pragma once

#include <vector>

#include "extractor/tasks/Task.h"

namespace dda {

class DDAGroupTask : public DDATask<IDDAGroupTask> {
public:
    static IDDAGroupTask* Create() { return NewDDA<DDAGroupTask>(); }

    const WCHAR* GetTypeName() override { return u"Group Task"; }
    void AddTask(IDDATask* task) override;
    int GetTaskCount() override { return static_cast<int>(m_children.size()); }
    IDDATask* GetTask(int index) override;

protected:
    // Runs the enabled children with progress, messages and a final status.
    void RunStep(IDDATrackCancel* cancel) override { RunChildren(cancel); }
    void RunChildren(IDDATrackCancel* cancel);

    std::vector<DDAPtr<IDDATask>> m_children;
};

// The group of the extraction tasks of one compressed source: with FORMAT
// "KVO" and one shared source path it is extracted in one pass by one
// extractor; otherwise each child runs by itself.
class DDAExtractionGroupTask : public DDAGroupTask, public IDDAExtractionGroupTask {
public:
    static IDDAGroupTask* Create() { return NewDDA<DDAExtractionGroupTask>(); }

    const WCHAR* GetTypeName() override { return u"Extraction Group Task"; }
    // Extraction tasks in ascending SHAPEFIELD, equal numbers in insertion
    // order; other tasks by priority.
    void AddTask(IDDATask* task) override;
    bool CanExtractTogether() override;

protected:
    void RunStep(IDDATrackCancel* cancel) override;
};

}  // namespace dda
