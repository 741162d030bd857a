// Extraction tasks: one source data set, its layers, the output path with
// prefix and suffix, the clip geometry, the task's own property set and its
// object-id map. The builder's tasks (IDDAExtractionTask) and the editable
// ones (IDDAExtractionTaskEdit) share every member and operation.
#pragma once

#include <vector>

#include "engine/core/text/str_t.h"
#include "extractor/tasks/PropertySet.h"
#include "extractor/tasks/Task.h"

namespace dda {

// The run step both task classes share.
void RunExtractionStep(IDDAExtractionTask* task, IDDATrackCancel* cancel, int& status, decore::str_t& statusText);

template <class I>
class DDAExtractionTask_t : public DDATask<I>,
                            public IDDAExtractionTaskSource,
                            public IDDAExtractionTaskOIDMapEdit,
                            public IDDAExtractionTaskPrivate {
public:
    DDAExtractionTask_t() : m_properties(DDAPtr<DDAPropertySet>::Attach(DDAPropertySet::Create())) {
        this->m_enabled = false;
        this->m_marked = false;
    }

    const WCHAR* GetTypeName() override { return u"Extraction task"; }

    const WCHAR* GetSourcePath() override { return m_sourcePath.w_str(); }
    const WCHAR* GetOutputPath() override { return m_outputPath.w_str(); }
    const WCHAR* GetPrefix() override { return m_prefix.w_str(); }
    const WCHAR* GetSuffix() override { return m_suffix.w_str(); }
    IDDAGeometry* GetClipGeometry() override { return m_clip.AddRefGet(); }
    IDDAPropertySet* GetProperties() override { return m_properties.AddRefGet(); }
    IDDAOIDMap* GetOIDMap() override { return m_oidMap.AddRefGet(); }

    // Stores the path and names the task with message 10302 and the path's
    // file name.
    void SetSourcePath(const WCHAR* path);
    void SetOutputPath(const WCHAR* path) { m_outputPath = path ? path : u""; }
    void SetPrefix(const WCHAR* prefix) { m_prefix = prefix ? prefix : u""; }
    void SetSuffix(const WCHAR* suffix) { m_suffix = suffix ? suffix : u""; }
    void SetClipGeometry(IDDAGeometry* geometry) { m_clip = geometry; }

    // IDDAExtractionTaskSource
    IDDALayer* GetLayer(int index) override {
        if (index < 0 || index >= GetLayerCount()) return nullptr;
        return m_layers[static_cast<size_t>(index)].AddRefGet();
    }
    void AddLayer(IDDALayer* layer) override {
        if (layer) m_layers.emplace_back(layer);
    }
    int GetLayerCount() override { return static_cast<int>(m_layers.size()); }

    // IDDAExtractionTaskOIDMapEdit
    void SetOIDMap(IDDAOIDMap* map) override { m_oidMap = map; }

    // IDDAExtractionTaskPrivate
    int GetGroupIndex() override { return m_groupIndex; }
    void SetGroupIndex(int index) override { m_groupIndex = index; }

    DDAPropertySet* Properties() const { return m_properties.get(); }

protected:
    void RunStep(IDDATrackCancel* cancel) override {
        RunExtractionStep(this, cancel, this->m_status, this->m_statusText);
    }

private:
    DDAPtr<IDDAOIDMap> m_oidMap;
    decore::str_t m_sourcePath;
    decore::str_t m_outputPath;
    decore::str_t m_suffix;
    decore::str_t m_prefix;
    DDAPtr<IDDAGeometry> m_clip;
    DDAPtr<DDAPropertySet> m_properties;
    std::vector<DDAPtr<IDDALayer>> m_layers;
    int m_groupIndex = 0;
};

// The builder's read-only task and the editable task.
using DDAExtractionTask = DDAExtractionTask_t<IDDAExtractionTask>;
using DDAEditableExtractionTask = DDAExtractionTask_t<IDDAExtractionTaskEdit>;

DDAExtractionTask* NewExtractionTask();
IDDAExtractionTaskEdit* CreateEditableExtractionTask();

// The text of message 10302 for a source path (its file name quoted).
decore::str_t SourceTaskName(const WCHAR* path);

template <class I>
void DDAExtractionTask_t<I>::SetSourcePath(const WCHAR* path) {
    m_sourcePath = path ? path : u"";
    this->m_name = SourceTaskName(m_sourcePath.w_str());
}

// Re-projects a block extraction's clip geometry into the source's spatial
// reference (KVOTYPE BLOCKS or CLIPBLOCKS).
void AlignClipGeometry(IDDAExtractionTask* task);
// Stores FILE_EXT (the extractor's extension when unset; "." means none) and
// creates the output folder (one level) when missing.
void PrepareExtractionOutput(IDDAExtractionTask* task, IDDAExtractor* extractor);
// The output's .prj: OUTPRJSTRING when set, else a copy of the source's.
// False (with the reason in *failure) when the file could not be written.
// installedBase, when the output is staged, is the output path it is
// installed under: a target there that cannot be replaced (a folder, a
// read-only file) fails the companion before it is written.
bool WriteProjectionFile(IDDAExtractionTask* task, decore::str_t* failure = nullptr,
                         const WCHAR* installedBase = nullptr);
// Copies the source's companion with the extension beside the output (only
// when something was extracted). A missing source companion is no failure;
// a copy that fails gives false and the reason in *failure.
bool CopyCompanionFile(IDDAExtractionTask* task, const WCHAR* extension, decore::str_t* failure = nullptr,
                       const WCHAR* installedBase = nullptr);
inline bool CopyMetadataFile(IDDAExtractionTask* task, decore::str_t* failure = nullptr,
                             const WCHAR* installedBase = nullptr) {
    return CopyCompanionFile(task, u".xml", failure, installedBase);
}

// The output of a task that writes a Kvo table or a shapefile, written
// beside its targets and installed whole (kvodb_utils::StagedOutput): while
// it lives the task's output path names the stage; a cancel, a failure or a
// kill leaves the older output set as it was. Other formats are written in
// place.
class OutputStaging {
public:
    explicit OutputStaging(IDDAExtractionTask* task);
    // Gives the task its output path back; a set not installed is discarded.
    ~OutputStaging();
    OutputStaging(const OutputStaging&) = delete;
    OutputStaging& operator=(const OutputStaging&) = delete;

    // The output path the set is installed under; null when not staged.
    const WCHAR* InstalledBase() const;
    // Installs the staged set over the older one; throws decore::str_t
    // naming the output and the cause when it cannot be installed whole.
    void Install();

private:
    struct State;
    State* m_state;
};

// Status and text after an extraction of count features.
void CompleteExtraction(IDDAMessageMap* map, IDDATrackCancel* cancel, int count, int& status,
                        decore::str_t& statusText);
// After an extraction of count features into the task's output: its .prj
// and metadata companions (when count is not 0), then the status and text.
// A companion that cannot be written turns success into "completed with
// errors" and is warned about with its reason (IDDASimpleMessanger of the
// tracker): the data stands, the task says what is missing.
// True when the output is to be installed: something was extracted and
// the run was not cancelled.
bool FinishExtraction(IDDAExtractionTask* task, IDDAMessageMap* map, IDDATrackCancel* cancel, int count, int& status,
                      decore::str_t& statusText, const WCHAR* installedBase = nullptr);

}  // namespace dda
