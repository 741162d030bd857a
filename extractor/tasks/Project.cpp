/*
 * Keeps the top-level tasks in priority order and hands each out with a reference the caller must
 * release.
 */
#include "extractor/tasks/Project.h"

#include <algorithm>

namespace dda {

DDAProject::DDAProject() : m_properties(DDAPtr<IDDAPropertySetEdit>::Attach(DDAPropertySet::Create())) {}

IDDATask* DDAProject::GetTask(int index) {
    if (index < 0 || index >= GetTaskCount()) return nullptr;
    return m_tasks[index].AddRefGet();
}

bool DDAProject::AddTask(IDDATask* task) {
    if (!task) return false;
    // Compares object pointers, so two separate tasks with equal names are both accepted.
    if (std::any_of(m_tasks.begin(), m_tasks.end(), [task](const DDAPtr<IDDATask>& t) { return t.get() == task; }))
        return false;
    InsertByPriority(m_tasks, task);
    return true;
}

}  // namespace dda
