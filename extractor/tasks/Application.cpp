/*
 * Holds the state of an extraction run and drives it: the registered extensions, the project with
 * its tasks, the maps, the tracker and the progress dialogs. Two process-wide pointers tie it to
 * the rest: the current application, set by the constructor, through which extractors find the
 * cursor factory, and the host bridge, to which host-bound work is passed on. CreateTasks fills
 * the project and Run then works through it, so the maps must be set before the first and the
 * tracker and dialogs before the second. Interface pointers returned from here carry a reference
 * that the caller releases.
 */
#include "extractor/tasks/Application.h"

#include "extractor/tasks/ExtractorExtension.h"
#include "extractor/tasks/ExtractorFactory.h"

namespace dda {
namespace {

// Not owning. The constructor sets it and the destructor clears it.
DDAApplicationBase* g_current = nullptr;
// Not owned, and may be null: each use tests it, and the creating calls then return null.
HostBridge* g_bridge = nullptr;

}  // namespace

void SetHostBridge(HostBridge* bridge) { g_bridge = bridge; }
HostBridge* GetHostBridge() { return g_bridge; }
DDAApplicationBase* CurrentApplication() { return g_current; }

// ---- Registry ----------------------------------------------------------------

IDDAExtension* DDAEnumExtension::Next() {
    // Null marks the end and repeats until Reset. Each item comes with its own reference.
    if (m_cursor >= m_items.size()) return nullptr;
    return m_items[m_cursor++].AddRefGet();
}

// Takes over the items and the cursor position. A null source, another class or the object itself
// leaves this one unchanged.
void DDAEnumExtension::Clone(IDDAClone* source) {
    auto* other = dynamic_cast<DDAEnumExtension*>(source);
    if (!other || other == this) return;
    m_items = other->m_items;
    m_cursor = other->m_cursor;
}

// ---- Application base ------------------------------------------------------------

DDAApplicationBase::DDAApplicationBase()
    : m_registry(DDAPtr<DDAEnumExtension>::Attach(DDAEnumExtension::Create())),
      m_project(DDAPtr<DDAProject>::Attach(DDAProject::Create())) {
    // The newest application takes over, even while an older one lives.
    g_current = this;
}

DDAApplicationBase::~DDAApplicationBase() {
    // The members are released while the process pointer still names this object, so it is cleared
    // only at the end.
    m_dialogs.clear();
    m_messageMap.reset();
    m_tracker.reset();
    m_outputDocument.reset();
    m_sourceMap.reset();
    m_project.reset();
    m_registry.reset();
    // No code may reach a destroyed application through the process pointer.
    if (g_current == this) g_current = nullptr;
}

IDDAExtension* DDAApplicationBase::GetExtension(const WCHAR* name) {
    if (!m_registry) return nullptr;
    decore::str_t wanted(name ? name : u"");
    // Goes through the items directly, so a lookup from within an extension does not move the
    // cursor of a running loop.
    for (const auto& extension : m_registry->Items()) {
        const WCHAR* own = extension->GetName();
        if (wanted.Compare(own ? own : u"", true) == 0) return extension.AddRefGet();
    }
    return nullptr;
}

IDDAEnumExtension* DDAApplicationBase::GetExtensions() {
    DDAEnumExtension* copy = DDAEnumExtension::Create();
    // The caller gets a separate list, unaffected by later registrations. The cursor is copied as
    // well, so call Reset before reading it from the start.
    if (m_registry) copy->Clone(m_registry.get());
    return copy;
}

IDDAGeometry* DDAApplicationBase::CreateGeometry(int type, int pointCount, int partCount) {
    return g_bridge ? g_bridge->CreateGeometry(type, pointCount, partCount) : nullptr;
}

// Also drops the source map and output document, so these have to be set after this call.
// Extensions, tracker and dialogs stay.
void DDAApplicationBase::NewProject() {
    m_project = DDAPtr<DDAProject>::Attach(DDAProject::Create());
    m_sourceMap.reset();
    m_outputDocument.reset();
}

template <class F>
void DDAApplicationBase::ForEachExtension(F&& f) {
    if (!m_registry) return;
    // A local reference keeps the registry alive should an extension release
    // the application's extensions from within the loop.
    DDAPtr<DDAEnumExtension> registry = m_registry;
    // The loop uses the registry's one cursor, so f must not start another such loop: that would
    // leave the cursor at the end and stop this one early.
    registry->Reset();
    while (auto extension = DDAPtr<IDDAExtension>::Attach(registry->Next())) f(extension.get());
}

void DDAApplicationBase::CreateTasks() {
    ForEachExtension([this](IDDAExtension* e) { e->ConfigureProject(m_project.get()); });
}

void DDAApplicationBase::InitializeExtensions() {
    ForEachExtension([this](IDDAExtension* e) { e->Initialize(this); });
}

void DDAApplicationBase::ShutdownExtensions() {
    ForEachExtension([](IDDAExtension* e) { e->Shutdown(); });
}

void DDAApplicationBase::AddExtension(IDDAExtension* extension) {
    if (!extension) return;
    // ReleaseExtensions drops the registry itself, so adding afterwards starts a new one.
    if (!m_registry) m_registry = DDAPtr<DDAEnumExtension>::Attach(DDAEnumExtension::Create());
    m_registry->Append(extension);
}

void DDAApplicationBase::SetTrackCancel(IDDATrackCancel* tracker) {
    m_tracker = tracker;
    // The tracker may also supply the message texts. If it doesn't, or is null, this becomes null
    // and GetMessage returns null.
    m_messageMap = dynamic_cast<IDDAMessageMap*>(tracker);
}

void DDAApplicationBase::RegisterProgressDialog(IDDATask* task, IDDAProgressDialog* dialog) {
    if (!task) return;
    // The entry holds the task as well as the dialog, so the address used as key can't pass to
    // another task. Registering a task again replaces its dialog.
    m_dialogs[task] = {DDAPtr<IDDATask>(task), DDAPtr<IDDAProgressDialog>(dialog)};
}

IDDAProgressDialog* DDAApplicationBase::FindProgressDialog(IDDATask* task) {
    auto it = m_dialogs.find(task);
    return it == m_dialogs.end() ? nullptr : it->second.second.AddRefGet();
}

// ---- Application ----------------------------------------------------------------------

void DDAApplication::Run() {
    IDDATrackCancel* tracker = m_tracker.get();
    auto* sink = dynamic_cast<IDDAMessanger*>(tracker);
    // A reference of its own keeps this project alive if a task calls NewProject during the run.
    DDAPtr<DDAProject> project = m_project;
    // Counted once: tasks added while running are not run.
    const int n = project ? project->GetTaskCount() : 0;
    for (int i = 0; i < n; ++i) {
        if (tracker && !tracker->Continue()) break;
        auto task = DDAPtr<IDDATask>::Attach(project->GetTask(i));
        if (!task || !task->IsEnabled()) continue;
        if (sink && !dynamic_cast<DDASilentTask*>(task.get())) sink->Post1(kInfo, kMsgExecuting, task->GetName());
        auto dialog = DDAPtr<IDDAProgressDialog>::Attach(FindProgressDialog(task.get()));
        auto* events = dynamic_cast<IDDAProgressDialogEvents*>(dialog.get());
        if (events) events->OnBegin();
        // A task with a dialog is cancelled through that dialog, otherwise through the
        // application's tracker. This is the object an extractor tests for its dialog and message
        // roles.
        task->Run(dialog ? dynamic_cast<IDDATrackCancel*>(dialog.get()) : tracker);
        if (events) events->OnEnd();
        // A failed task ends the run, since later ones may need its output. The break still leads
        // to EndRun below.
        if (task->GetStatus() == kFailed) break;
    }
    if (g_bridge) g_bridge->EndRun();
}

void DDAApplication::CreateTasks() {
    // Extraction tasks are added first, then those of the extensions, and the writer tasks last.
    // Run goes by index, so this order matters to tasks that use earlier results.
    if (g_bridge) g_bridge->CreateExtractionTasks(m_project.get(), m_sourceMap.get());
    DDAApplicationBase::CreateTasks();
    if (g_bridge) g_bridge->CreateWriterTasks(m_project.get(), m_outputDocument.get());
}

IDDAExtractor* DDAApplication::CreateExtractor(IDDAPropertySet* taskProperties) {
    // The namespace is required: the bare name would find this member function and call it again
    // without end.
    return dda::CreateExtractor(taskProperties);
}

IDDAFeatureCursor* DDAApplication::CreateCursor(IDDATask* task) {
    // Null without a bridge; the shapefile extractor reports that as an unreadable source.
    return g_bridge ? g_bridge->CreateCursor(task) : nullptr;
}

IDDATopologicalOperator* DDAApplication::CreateTopologicalOperator() {
    return g_bridge ? g_bridge->CreateTopologicalOperator() : nullptr;
}

IDDASpatialReference* DDAApplication::CreateSpatialReferenceFromText(const WCHAR* text) {
    return g_bridge ? g_bridge->CreateSpatialReferenceFromText(text) : nullptr;
}

IDDASpatialReference* DDAApplication::CreateSpatialReferenceFromFile(const WCHAR* path) {
    return g_bridge ? g_bridge->CreateSpatialReferenceFromFile(path) : nullptr;
}

IDDASpatialReference* DDAApplication::GetTaskSpatialReference(IDDATask* task) {
    return g_bridge ? g_bridge->GetTaskSpatialReference(task) : nullptr;
}

IDDAMap* DDAApplication::CopyMap(IDDAMap* map) {
    return g_bridge ? g_bridge->CopyMap(map) : nullptr;
}

IDDAApplication* CreateApplicationQO() {
    IDDAApplication* application = NewDDA<DDAApplication>();
    // Attach takes over the creator's reference and releases it on return; the registry keeps its
    // own.
    auto extension = DDAPtr<IDDAExtension>::Attach(CreateExtractorExtension());
    dynamic_cast<IDDAApplicationAdmin*>(application)->AddExtension(extension.get());
    return application;
}

}  // namespace dda
