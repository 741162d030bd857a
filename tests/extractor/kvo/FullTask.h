// A host bridge that gives cursors of the test's own and nothing else, and
// a full extraction's task (FILE_EXT ".kvo", a map of its own, clipped to a
// box).
#pragma once

#include <functional>
#include <string>

#include "extractor/dda/Geometry.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/OIDMap.h"
#include "platform/win32/paths.h"

namespace dda {

class CursorBridge : public HostBridge {
public:
    explicit CursorBridge(std::function<IDDAFeatureCursor*()> make) : m_make(std::move(make)) {}
    void CreateExtractionTasks(IDDAProject*, IDDAMap*) override {}
    void CreateWriterTasks(IDDAProject*, IDDAMap*) override {}
    IDDAMap* CopyMap(IDDAMap*) override { return nullptr; }
    IDDAFeatureCursor* CreateCursor(IDDATask*) override { return m_make(); }
    IDDAGeometry* CreateGeometry(int type, int points, int parts) override { return dda::CreateGeometry(type, points, parts); }
    IDDATopologicalOperator* CreateTopologicalOperator() override { return nullptr; }
    IDDASpatialReference* CreateSpatialReferenceFromText(const WCHAR*) override { return nullptr; }
    IDDASpatialReference* CreateSpatialReferenceFromFile(const WCHAR*) override { return nullptr; }
    IDDASpatialReference* GetTaskSpatialReference(IDDATask*) override { return nullptr; }
    void EndRun() override {}

private:
    std::function<IDDAFeatureCursor*()> m_make;
};

// The task of a full extraction from source to output (host paths) over the
// box {x0, y0, x1, y1}; map receives the task's object-id map.
inline DDAPtr<IDDAExtractionTaskEdit> FullTask(const std::string& source, const std::string& output, double x0,
                                               double y0, double x1, double y1, DDAPtr<IDDAOIDMapEdit>& map) {
    auto task = DDAPtr<IDDAExtractionTaskEdit>::Attach(CreateEditableExtractionTask());
    task->SetSourcePath(win32::FromHostPath(source).c_str());
    task->SetOutputPath(win32::FromHostPath(output).c_str());
    map = DDAPtr<IDDAOIDMapEdit>::Attach(CreateRangeOIDMap());
    dynamic_cast<IDDAExtractionTaskOIDMapEdit*>(task.get())->SetOIDMap(map.get());
    auto props = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
    dynamic_cast<IDDAPropertySetEdit*>(props.get())->SetProperty(u"FILE_EXT", u".kvo");
    auto g = DDAPtr<IDDAGeometry>::Attach(CreateGeometry(kGeometryPolygon, 5, 1));
    const double xs[] = {x0, x0, x1, x1, x0}, ys[] = {y0, y1, y1, y0, y0};
    for (int i = 0; i < 5; ++i) g->SetPoint(i, xs[i], ys[i]);
    task->SetClipGeometry(g.get());
    return task;
}

}  // namespace dda
