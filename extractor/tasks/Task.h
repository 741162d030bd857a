// The task framework: DDATask<I> keeps the state every task shares and
// implements Run, the one place where a task's work starts, cancellation is
// checked first and every failure of the work becomes status 1 with a
// posted error.
#pragma once

#include <utility>
#include <vector>

#include "engine/core/text/str_t.h"
#include "extractor/dda/DDAObject.h"

namespace dda {

// A failure a run step reports with a message id and a text.
using MessageFailure = std::pair<int, decore::str_t>;

// Calls step(cancel) with Run's checks and failure handling: nothing runs
// when the tracker says stop; a thrown failure sets status 1, a status text
// and posts a level-2 message; a failed task's progress bar is hidden.
class TaskRunner {
public:
    template <class Step>
    static void Run(IDDATrackCancel* cancel, int& status, decore::str_t& statusText, Step&& step) {
        if (cancel && !cancel->Continue()) return;
        IDDAMessanger* sink = dynamic_cast<IDDAMessanger*>(cancel);
        try {
            step(cancel);
        } catch (...) {
            Fail(sink, status, statusText);
        }
        if (status == kFailed) HideProgressBar(cancel);
    }

    static void HideProgressBar(IDDATrackCancel* cancel);

private:
    // Handles the current exception (called inside a catch block).
    static void Fail(IDDAMessanger* sink, int& status, decore::str_t& statusText);
};

template <class I>
class DDATask : public I {
public:
    void SetName(const WCHAR* name) override { m_name = name ? name : u""; }
    const WCHAR* GetName() override { return m_name.w_str(); }
    void Run(IDDATrackCancel* cancel) override {
        TaskRunner::Run(cancel, m_status, m_statusText, [this](IDDATrackCancel* c) { RunStep(c); });
    }
    int GetStatus() override { return m_status; }
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool IsEnabled() override { return m_enabled; }
    void SetMarked(bool marked) override { m_marked = marked; }
    bool IsMarked() override { return m_marked; }
    const WCHAR* GetStatusText() override { return m_statusText.w_str(); }
    int GetPriority() override { return m_priority; }
    void SetPriority(int priority) override { m_priority = priority; }

protected:
    // The task's work; only Run calls it.
    virtual void RunStep(IDDATrackCancel* cancel) = 0;

    void SetStatus(int status) { m_status = status; }
    void SetStatus(int status, const decore::str_t& text) {
        m_status = status;
        m_statusText = text;
    }

    bool m_enabled = true;
    bool m_marked = true;
    decore::str_t m_name;
    int m_status = kNotRun;
    decore::str_t m_statusText;
    int m_priority = 0;
};

// A task list in descending priority; a new task goes after every task of
// equal or higher priority. The list holds its own reference.
void InsertByPriority(std::vector<DDAPtr<IDDATask>>& list, IDDATask* task);
void InsertAt(std::vector<DDAPtr<IDDATask>>& list, size_t position, IDDATask* task);

}  // namespace dda
