// The state every rebuild task of an extension keeps for the application:
// reference count, priority, the enabled and marked flags, name, status and
// status text (the last message posted; empty: none).
#pragma once

#include <string>

#include "engine/extensions/dda/DDA.h"

namespace ext {

class CTaskBase : public dda::IDDATask {
public:
    void AddRef() override { ++m_refs; }
    // The last release deletes the task.
    void Release() override {
        if (--m_refs == 0) delete this;
    }
    void SetName(const WCHAR* name) override { m_name = name ? name : u""; }
    const WCHAR* GetName() override { return m_name.c_str(); }
    int GetStatus() override { return m_status; }
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool IsEnabled() override { return m_enabled; }
    void SetMarked(bool marked) override { m_marked = marked; }
    bool IsMarked() override { return m_marked; }
    const WCHAR* GetStatusText() override { return m_statusText.c_str(); }
    int GetPriority() override { return m_priority; }
    void SetPriority(int priority) override { m_priority = priority; }

protected:
    explicit CTaskBase(int priority) : m_priority(priority) {}
    ~CTaskBase() override = default;

    int m_refs = 0;
    int m_priority;
    bool m_enabled = true;
    bool m_marked = true;
    std::u16string m_statusText;
    std::u16string m_name;
    int m_status = dda::kNotRun;
};

}  // namespace ext
