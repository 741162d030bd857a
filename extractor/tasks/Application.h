// The extraction application: registered extensions, the current project,
// source map and output document, the caller's tracker and the per-task
// progress dialogs; it creates the tasks and runs them.
#pragma once

#include <map>
#include <vector>

#include "extractor/tasks/Project.h"

namespace dda {

// Extension registry: extensions in registration order and a cursor.
class DDAEnumExtension : public IDDAEnumExtension, public IDDAClone {
public:
    static DDAEnumExtension* Create() { return NewDDA<DDAEnumExtension>(); }

    void Reset() override { m_cursor = 0; }
    IDDAExtension* Next() override;
    void Clone(IDDAClone* source) override;

    void Append(IDDAExtension* extension) { m_items.emplace_back(extension); }
    const std::vector<DDAPtr<IDDAExtension>>& Items() const { return m_items; }

private:
    std::vector<DDAPtr<IDDAExtension>> m_items;
    size_t m_cursor = 0;
};

// Host-bound operations of the application, supplied by the layer that
// knows the host's object model (maps, layers, geometry). Without one the
// application builds and runs only the tasks that others add.
class HostBridge {
public:
    virtual ~HostBridge() = default;
    // Adds the extraction tasks for the source map (a map handle or null).
    virtual void CreateExtractionTasks(IDDAProject* project, IDDAMap* sourceMap) = 0;
    // Adds the writer tasks for the output document (a map handle or null).
    virtual void CreateWriterTasks(IDDAProject* project, IDDAMap* outputDocument) = 0;
    virtual IDDAMap* CopyMap(IDDAMap* map) = 0;
    virtual IDDAFeatureCursor* CreateCursor(IDDATask* task) = 0;
    virtual IDDAGeometry* CreateGeometry(int type, int pointCount, int partCount) = 0;
    virtual IDDATopologicalOperator* CreateTopologicalOperator() = 0;
    virtual IDDASpatialReference* CreateSpatialReferenceFromText(const WCHAR* text) = 0;
    virtual IDDASpatialReference* CreateSpatialReferenceFromFile(const WCHAR* path) = 0;
    virtual IDDASpatialReference* GetTaskSpatialReference(IDDATask* task) = 0;
    // Called after every run (clears the once-per-run output preparation).
    virtual void EndRun() = 0;
};

// Installs the process's host bridge (not owned; null removes it).
void SetHostBridge(HostBridge* bridge);
HostBridge* GetHostBridge();

class DDAApplicationBase : public IDDAApplication,
                           public IDDAGeometryFactory,
                           public IDDAApplicationAdmin,
                           public IDDAApplicationAdmin2,
                           public IDDAMessageMap,
                           public IDDAProgressDialogRepository {
public:
    DDAApplicationBase();
    ~DDAApplicationBase() override;

    // IDDAApplication
    IDDAExtension* GetExtension(const WCHAR* name) override;
    IDDAEnumExtension* GetExtensions() override;
    IDDAProject* GetProject() override { return m_project.AddRefGet(); }

    // IDDAGeometryFactory
    IDDAGeometry* CreateGeometry(int type, int pointCount, int partCount) override;

    // IDDAApplicationAdmin
    void NewProject() override;
    void ReleaseExtensions() override { m_registry.reset(); }
    void CreateTasks() override;  // ConfigureProject of every extension
    void InitializeExtensions() override;
    void ShutdownExtensions() override;
    void AddExtension(IDDAExtension* extension) override;

    // IDDAApplicationAdmin2
    void SetSourceMap(IDDAMap* map) override { m_sourceMap = map; }
    void SetOutputDocument(IDDAMap* map) override { m_outputDocument = map; }
    void SetTrackCancel(IDDATrackCancel* tracker) override;

    // IDDAMessageMap
    const WCHAR* GetMessage(int id) override { return m_messageMap ? m_messageMap->GetMessage(id) : nullptr; }

    // IDDAProgressDialogRepository
    void RegisterProgressDialog(IDDATask* task, IDDAProgressDialog* dialog) override;
    IDDAProgressDialog* FindProgressDialog(IDDATask* task) override;

    DDAProject* Project() const { return m_project.get(); }
    IDDAMap* SourceMap() const { return m_sourceMap.get(); }
    IDDAMap* OutputDocument() const { return m_outputDocument.get(); }
    IDDATrackCancel* Tracker() const { return m_tracker.get(); }

protected:
    template <class F>
    void ForEachExtension(F&& f);

    DDAPtr<DDAEnumExtension> m_registry;
    DDAPtr<DDAProject> m_project;
    DDAPtr<IDDAMap> m_sourceMap;
    DDAPtr<IDDAMap> m_outputDocument;
    DDAPtr<IDDATrackCancel> m_tracker;
    DDAPtr<IDDAMessageMap> m_messageMap;
    std::map<IDDATask*, std::pair<DDAPtr<IDDATask>, DDAPtr<IDDAProgressDialog>>> m_dialogs;
};

class DDAApplication : public DDAApplicationBase,
                       public IDDAExtractorFactory,
                       public IDDACursorFactory,
                       public IDDAGeometryEnvironment,
                       public IDDAMapCopy {
public:
    // IDDAApplicationAdmin
    void Run() override;
    void CreateTasks() override;

    // IDDAExtractorFactory
    IDDAExtractor* CreateExtractor(IDDAPropertySet* taskProperties) override;

    // IDDACursorFactory
    IDDAFeatureCursor* CreateCursor(IDDATask* task) override;
    IDDAFeatureCursor* CreateCursorFrom(void*) override { return nullptr; }

    // IDDAGeometryEnvironment
    IDDATopologicalOperator* CreateTopologicalOperator() override;
    IDDASpatialReference* CreateSpatialReferenceFromText(const WCHAR* text) override;
    IDDASpatialReference* CreateSpatialReferenceFromFile(const WCHAR* path) override;
    IDDASpatialReference* GetTaskSpatialReference(IDDATask* task) override;

    // IDDAMapCopy
    IDDAMap* CopyMap(IDDAMap* map) override;
};

// A new application with the extractor extension registered first.
IDDAApplication* CreateApplicationQO();

// The application created last, while it lives; null otherwise.
DDAApplicationBase* CurrentApplication();

template <class I>
I* CurrentApplicationAs() {
    return dynamic_cast<I*>(static_cast<IDDAApplication*>(CurrentApplication()));
}

// Marker of tasks that the application runs without the "Executing" message
// (the map-document writer task).
class DDASilentTask {
public:
    virtual ~DDASilentTask() = default;
};

}  // namespace dda
