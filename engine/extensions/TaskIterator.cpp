/*
 * Flattens a project's task tree into a list of counted pointers, which Next then hands out in
 * order. Start must succeed first; a project of A, a group of B and C, then D yields A, B, C, D.
 */
#include "engine/extensions/TaskIterator.h"

#include "platform/mfc/exceptions.h"

namespace ext {

CTaskIterator::~CTaskIterator() { Clear(); }

void CTaskIterator::Clear() {
    for (dda::IDDATask* t : m_tasks) t->Release();
    m_tasks.clear();
}

// Adds each task of a project or a group (a null one throws).
template <class Source>
void CTaskIterator::AddEach(Source* source) {
    for (int i = 0; i < source->GetTaskCount(); ++i) {
        dda::IDDATask* t = source->GetTask(i);
        if (!t) AfxThrowNotSupportedException();
        try {
            // Add takes its own reference where it keeps the task, so the one from GetTask is
            // given back on both paths.
            Add(t);
        } catch (...) {
            t->Release();
            throw;
        }
        t->Release();
    }
}

void CTaskIterator::Add(dda::IDDATask* task) {
    if (auto* group = dynamic_cast<dda::IDDAGroupTask*>(task)) {
        AddEach(group);
        return;
    }
    task->AddRef();
    m_tasks.push_back(task);
}

bool CTaskIterator::Start(dda::IDDAProject* project) {
    if (!project) return false;
    project->AddRef();
    // Stays false until the walk completes, so after a throw Next answers false instead of serving
    // a partial list.
    m_started = false;
    Clear();
    try {
        AddEach(project);
    } catch (...) {
        project->Release();
        throw;
    }
    m_position = 0;
    m_started = true;
    project->Release();
    return true;
}

bool CTaskIterator::Next(dda::IDDATask** out) {
    if (!m_started || !out) return false;
    *out = nullptr;
    if (m_position >= m_tasks.size()) return false;
    *out = m_tasks[m_position++];
    (*out)->AddRef();
    return true;
}

}  // namespace ext
