// CTaskIterator: a snapshot of a project's tasks with every group task
// replaced by its children, recursively (depth first), handed out one by
// one, each with a reference for the caller.
#pragma once

#include <vector>

#include "engine/extensions/dda/DDA.h"

namespace ext {

class CTaskIterator {
public:
    CTaskIterator() = default;
    virtual ~CTaskIterator();
    CTaskIterator(const CTaskIterator&) = delete;
    CTaskIterator& operator=(const CTaskIterator&) = delete;

    // False for a null project; a null task of the project throws.
    bool Start(dda::IDDAProject* project);
    // False before Start (out untouched) and at the end (out null).
    bool Next(dda::IDDATask** out);
    void Reset() { m_position = 0; }

private:
    void Add(dda::IDDATask* task);
    template <class Source>
    void AddEach(Source* source);
    void Clear();

    bool m_started = false;
    std::vector<dda::IDDATask*> m_tasks;
    size_t m_position = 0;
};

}  // namespace ext
