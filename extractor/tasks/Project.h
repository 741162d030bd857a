// The project: top-level tasks in run order, the run's properties and the
// extraction boundary.
#pragma once

#include <vector>

#include "extractor/tasks/PropertySet.h"
#include "extractor/tasks/Task.h"

namespace dda {

class DDAProject : public IDDAProject {
public:
    static DDAProject* Create() { return NewDDA<DDAProject>(); }
    DDAProject();

    int GetTaskCount() override { return static_cast<int>(m_tasks.size()); }
    IDDATask* GetTask(int index) override;
    // False when the same task object is in the list already.
    bool AddTask(IDDATask* task) override;
    IDDAPropertySet* GetProperties() override { return m_properties.AddRefGet(); }
    IDDAGeometry* GetBoundary() override { return m_boundary.AddRefGet(); }

    void SetBoundary(IDDAGeometry* boundary) { m_boundary = boundary; }
    IDDAPropertySetEdit* Properties() const { return m_properties.get(); }

private:
    std::vector<DDAPtr<IDDATask>> m_tasks;
    DDAPtr<IDDAPropertySetEdit> m_properties;
    DDAPtr<IDDAGeometry> m_boundary;
};

}  // namespace dda
