/*
 * Connects the extraction application to host maps, geometries and feature cursors. One bridge
 * object without state of its own receives the calls, looks up the host map behind a map handle
 * where one is needed, and forwards to free functions. Installing it also registers the extractors
 * and the workspace classes.
 */
#include "extractor/host/HostBridge.h"

#include "extractor/dda/Geometry.h"
#include "extractor/host/HostFeatures.h"
#include "extractor/host/HostMap.h"
#include "extractor/host/WriterTasks.h"
#include "extractor/kvo/KvoExtractors.h"
#include "extractor/kvoworkspace/KvoWorkspace.h"
#include "extractor/tasks/Application.h"

namespace dda {
namespace {

class GarvathHostBridge : public HostBridge {
public:
    void CreateExtractionTasks(IDDAProject* project, IDDAMap* sourceMap) override {
        MapRef map = HostMapOf(sourceMap);
        // Task building needs a host map, so a missing one ends the call with a thrown text.
        if (!map) throw decore::str_t(u"The source map is missing");
        HostBuild build(map);
        dda::CreateExtractionTasks(project, build);
    }
    void CreateWriterTasks(IDDAProject* project, IDDAMap* outputDocument) override {
        dda::CreateWriterTasks(project, HostMapOf(outputDocument));
    }
    IDDAMap* CopyMap(IDDAMap* map) override {
        MapRef host = HostMapOf(map);
        return host ? CreateMapHandle(host->Clone()) : nullptr;
    }
    IDDAFeatureCursor* CreateCursor(IDDATask* task) override { return CreateFeatureCursor(task); }
    IDDAGeometry* CreateGeometry(int type, int points, int parts) override {
        // The qualifier matters: the plain name would find this member first and call itself
        // without end.
        return dda::CreateGeometry(type, points, parts);
    }
    IDDATopologicalOperator* CreateTopologicalOperator() override { return dda::CreateTopologicalOperator(); }
    IDDASpatialReference* CreateSpatialReferenceFromText(const WCHAR* text) override {
        return SpatialReferenceFromText(text);
    }
    IDDASpatialReference* CreateSpatialReferenceFromFile(const WCHAR* path) override {
        return SpatialReferenceFromFile(path);
    }
    IDDASpatialReference* GetTaskSpatialReference(IDDATask* task) override { return TaskSourceSpatialReference(task); }
    void EndRun() override { ResetOutputMapPreparation(); }
};

}  // namespace

void InstallHostBridge() {
    // Constructed on the first call and kept until the program ends, because SetHostBridge is
    // given only its address. Later calls pass the same object again and repeat the registrations.
    static GarvathHostBridge bridge;
    SetHostBridge(&bridge);
    RegisterKvoExtractors();
    kvoworkspace::RegisterClasses();
}

}  // namespace dda
