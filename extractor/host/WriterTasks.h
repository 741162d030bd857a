// The writer tasks of an extraction run: the output map, prepared once per
// run (layers re-pointed to the extracted data, unset layers removed when
// asked, the view set to the boundary), saved as layer files (.lyr) and as
// a map document (.dyx).
#pragma once

#include "extractor/host/HostMap.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/Task.h"

namespace dda {

class DDAWriterBase : public DDATask<IDDATask> {
public:
    DDAWriterBase(MapRef outputMap, IDDAProject* project, bool deleteUnset, int nameId, bool* classEnabled);
    void SetEnabled(bool enabled) override;

protected:
    void RunStep(IDDATrackCancel* cancel) override;
    virtual void Write(IDDATrackCancel* cancel) = 0;

    MapRef m_outputMap;
    IDDAProject* m_project;  // not counted: the project owns the task
    std::u16string m_outputFolder;
    bool m_deleteUnset;
    IDDAProgressDialog* m_dialog = nullptr;
    IDDAMessanger* m_sink = nullptr;

private:
    bool* m_classEnabled;
};

class DDALYRWriterTask : public DDAWriterBase {
public:
    DDALYRWriterTask(MapRef outputMap, IDDAProject* project, bool deleteUnset);
    const WCHAR* GetTypeName() override { return u"LYR_Writer Task"; }

protected:
    void Write(IDDATrackCancel* cancel) override;

private:
    void WriteLayerFile(const LayerRef& layer, IDDATrackCancel* cancel);
};

class DDADYXWriterTask : public DDAWriterBase, public DDASilentTask {
public:
    DDADYXWriterTask(MapRef outputMap, IDDAProject* project, bool deleteUnset);
    const WCHAR* GetTypeName() override { return u"DYX_Writer Task"; }
    // The full path of the output map document.
    const WCHAR* GetFilePath();

protected:
    void Write(IDDATrackCancel* cancel) override;

private:
    std::u16string m_filePath;
};

// Adds the writer tasks that GENERATE_LYR and GENERATE_DYX ask for (none for
// FORMAT "TAB").
void CreateWriterTasks(IDDAProject* project, const MapRef& outputMap);

// Re-points the output map once per run; ResetOutputMapPreparation ends the run.
void PrepareOutputMap(hostcarto::IMap& map, IDDAProject* project, bool deleteUnset);
void ResetOutputMapPreparation();

}  // namespace dda
