/*
 * Runs several tasks as one. A plain group runs its children in order and condenses their results
 * into one status. An extraction group places its extraction tasks by shape field and, when they
 * share one source and the project's format is KVO, makes a single pass with one extractor for the
 * whole group; otherwise it falls back to running them singly. In the single pass the first child
 * lends its properties, output path and stage, and the children share one id map.
 */
#include "extractor/tasks/GroupTask.h"

#include "extractor/dda/Messages.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/ExtractorFactory.h"
#include "extractor/tasks/OIDMap.h"
#include "extractor/tasks/PropertyKeys.h"
#include "platform/win32/wcrt.h"

namespace dda {

void DDAGroupTask::AddTask(IDDATask* task) {
    if (task) InsertByPriority(m_children, task);
}

IDDATask* DDAGroupTask::GetTask(int index) {
    if (index < 0 || index >= GetTaskCount()) return nullptr;
    return m_children[static_cast<size_t>(index)].AddRefGet();
}

void DDAGroupTask::RunChildren(IDDATrackCancel* cancel) {
    DDAPtr<IDDAProgressDialogRepository> repository(CurrentApplicationAs<IDDAProgressDialogRepository>());
    auto* dialog = dynamic_cast<IDDAProgressDialog*>(cancel);
    auto* sink = dynamic_cast<IDDAMessanger*>(cancel);
    auto bar = DDAPtr<IDDAProgressBar>::Attach(dialog ? dialog->GetProgressBar() : nullptr);
    // The children are run from a copy: a child may add tasks to the group.
    const std::vector<DDAPtr<IDDATask>> children = m_children;
    const int n = static_cast<int>(children.size());
    if (bar) bar->SetRange(0, n);
    bool errors = false;
    for (int i = 0; i < n; ++i) {
        if (cancel && !cancel->Continue()) break;
        IDDATask* child = children[static_cast<size_t>(i)].get();
        if (dialog) {
            const decore::str_t text =
                MessageText(sink, kMsgTaskOf, {FormatInteger(i + 1).w_str(), FormatInteger(n).w_str()});
            dialog->SetText(text.w_str());
        }
        auto own = DDAPtr<IDDAProgressDialog>::Attach(repository ? repository->FindProgressDialog(child) : nullptr);
        auto* events = dynamic_cast<IDDAProgressDialogEvents*>(own.get());
        if (events) events->OnBegin();
        if (child->IsEnabled()) {
            if (sink) sink->Post1(kInfo, kMsgExecuting, child->GetName());
            // A child with its own progress dialog takes its cancel from there, while the loop
            // keeps asking the group's tracker between children.
            child->Run(own ? dynamic_cast<IDDATrackCancel*>(own.get()) : cancel);
        }
        if (events) events->OnEnd();
        // A failed child ends the group at once: later children don't run and no status text is
        // set here. A lesser problem only raises errors, and the loop goes on.
        if (child->GetStatus() == kFailed) {
            m_status = kFailed;
            return;
        }
        if (bar) bar->Step();
        if (child->GetStatus() != kSuccessful) errors = true;
    }
    // A cancel takes precedence over errors in the status text.
    if (cancel && !cancel->Continue())
        SetStatus(kCompletedWithErrors, MessageText(sink, kMsgCancelled));
    else if (errors)
        SetStatus(kCompletedWithErrors, MessageText(sink, kMsgCompletedWithErrors));
    else
        SetStatus(kSuccessful, MessageText(sink, kMsgSuccessful));
}

// ---- Extraction group ---------------------------------------------------------------

namespace {

int ShapeFieldOf(IDDAExtractionTask* task) {
    auto properties = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
    return PropertyInteger(properties.get(), kShapeField);
}

}  // namespace

void DDAExtractionGroupTask::AddTask(IDDATask* task) {
    if (!task) return;
    if (auto* extraction = dynamic_cast<IDDAExtractionTask*>(task)) {
        const int k = ShapeFieldOf(extraction);
        for (size_t i = 0; i < m_children.size(); ++i) {
            auto* child = dynamic_cast<IDDAExtractionTask*>(m_children[i].get());
            // The new task goes before the first child with a greater shape field: with children
            // at 1 and 3, a 2 lands at index 1, while another 3 finds none and is left to
            // InsertByPriority.
            if (child && k < ShapeFieldOf(child)) {
                InsertAt(m_children, i, task);
                return;
            }
        }
    }
    InsertByPriority(m_children, task);
}

bool DDAExtractionGroupTask::CanExtractTogether() {
    DDAApplicationBase* application = CurrentApplication();
    if (!application) return false;
    auto project = DDAPtr<IDDAProject>::Attach(application->GetProject());
    auto properties = DDAPtr<IDDAPropertySet>::Attach(project ? project->GetProperties() : nullptr);
    if (PropertyText(properties.get(), kFormat) != u"KVO") return false;
    if (m_children.empty()) return true;
    auto* first = dynamic_cast<IDDAExtractionTask*>(m_children[0].get());
    if (!first) return false;
    for (size_t i = 1; i < m_children.size(); ++i) {
        auto* child = dynamic_cast<IDDAExtractionTask*>(m_children[i].get());
        if (!child) return false;
        const WCHAR* a = first->GetSourcePath();
        const WCHAR* b = child->GetSourcePath();
        // Comparing with the first child is enough, since equality carries over to the rest. Case
        // doesn't count, and a null path equals an empty one.
        if (_wcsicmp(a ? a : u"", b ? b : u"") != 0) return false;
    }
    return true;
}

void DDAExtractionGroupTask::RunStep(IDDATrackCancel* cancel) {
    auto* sink = dynamic_cast<IDDAMessanger*>(cancel);
    if (m_children.empty() || !CanExtractTogether()) {
        RunChildren(cancel);
        return;
    }
    auto* events = dynamic_cast<IDDAProgressDialogEvents*>(cancel);
    if (events) events->OnBegin();
    // Its destructor sends OnEnd on each later way out, including the throw for a missing
    // extractor.
    struct EndEvents {
        IDDAProgressDialogEvents* events;
        ~EndEvents() {
            if (events) events->OnEnd();
        }
    } end{events};
    auto* factory = CurrentApplicationAs<IDDAExtractorFactory>();
    if (!factory) return;
    // One new map serves the whole group, and each child's index is its position in m_children.
    auto map = DDAPtr<IDDAOIDMapEdit>::Attach(CreateRangeOIDMap());
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (auto* edit = dynamic_cast<IDDAExtractionTaskOIDMapEdit*>(m_children[i].get())) edit->SetOIDMap(map.get());
        if (auto* group = dynamic_cast<IDDAExtractionTaskPrivate*>(m_children[i].get()))
            group->SetGroupIndex(static_cast<int>(i));
    }
    // The cast can't give null: CanExtractTogether has already returned false for a group whose
    // first child is no extraction task.
    auto* first = dynamic_cast<IDDAExtractionTask*>(m_children[0].get());
    auto properties = DDAPtr<IDDAPropertySet>::Attach(first->GetProperties());
    auto extractor = DDAPtr<IDDAExtractor>::Attach(factory->CreateExtractor(properties.get()));
    if (!extractor) {
        throw decore::str_t(MissingExtractorText(properties.get()).c_str());
    }
    PrepareExtractionOutput(first, extractor.get());
    OutputStaging staging(first);
    // The group itself is passed, not a child, so the extractor can reach all of its tasks. Only
    // the first child's output is staged and given companions.
    const int count = extractor->Extract(this, cancel);
    if (FinishExtraction(first, sink, cancel, count, m_status, m_statusText, staging.InstalledBase()))
        staging.Install();
}

}  // namespace dda
