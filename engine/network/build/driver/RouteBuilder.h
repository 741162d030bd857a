// The route builder: installs the build's parameter source and log, opens
// its progress, runs the numbered build steps over the streets table and
// turns a failure into one message code (199 cancelled, 200 failed).
#pragma once

#include <cstdint>
#include <string>

#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/build/sources/TableOpener.h"
#include "engine/network/build/steps/BuildStep.h"

class CIMErrorInfo;

namespace netbuild {

// The caller's progress indicator and cancel request.
class IBuildPacket {
public:
    virtual void SetPosition(int percent) = 0;
    virtual void SetText(const std::u16string& text) = 0;
    virtual bool CancelRequested() = 0;

protected:
    ~IBuildPacket() = default;
};

// The build's cancellation signal, thrown from a progress update.
constexpr int kBuildCancelled = 119;

// Positions rounded to multiples of 5 reach the packet when they change;
// every update asks for a cancel and throws kBuildCancelled on one.
class CRouteProgress final : public CBuildProgress {
public:
    explicit CRouteProgress(IBuildPacket* packet) : m_packet(packet) {}
    void SetText(std::u16string text) override;
    void SetPosition(double percent) override;
    void Show(int) override {}
    int LastPosition() const noexcept { return m_last; }

private:
    IBuildPacket* m_packet;
    int m_last = -1;
};

struct SRouteBuildTask {
    IBuildParameterSource* parameters = nullptr;
    IBuildPacket* packet = nullptr;
    CLogFileI* log = nullptr;
    std::u16string outputFolder;  // ends with a separator
    std::u16string sourcePath;    // the streets table (".kvo")
    // Tables the caller registered by path, found before any file (may be null).
    CMyUnkPtr<ITableResolver> tables;
    // Set by the signposts step: 1 when signposts were written or there was
    // nothing to do, 0 when every signpost was dropped (may be null).
    std::int32_t* signpostsBuilt = nullptr;
};

// The driver's settings: the junction grid ("JunctionBuilder" "XBlocks"
// and "YBlocks", default 8, read unsigned and clamped to 2 .. 32), the
// levels ("Main" "NumLevels", default 2, clamped to 1 .. 10), the first
// step ("Main" "StartStep", default 1) and the number of steps.
struct SStepSettings {
    std::uint32_t xBlocks = 8, yBlocks = 8;
    int levels = 2, startStep = 1, total = 12;
};
SStepSettings ReadStepSettings();

// The whole build: false (with code 199 or 200 in the log, the progress
// text and the error sink) when it fails. "Main" "RemoveTempDir" deletes
// the work folder afterwards.
bool RunRouteBuild(const SRouteBuildTask& task, CIMErrorInfo* error = nullptr);

// The step driver: preparation, then the steps from "Main" "StartStep"
// on. Raises kBuildCancelled on a cancel.
bool RunBuildSteps(const std::u16string& sourcePath, const std::u16string& outputFolder, CRouteProgress& progress,
                   std::int32_t* signpostsBuilt = nullptr);

// Deletes the files of the folder (ending with a separator), then the
// folder; false when the folder stays.
bool DeleteWorkFolder(const std::u16string& folder);

// The folder the build works in: "<temporary folder>$R_TEMP$\", the
// temporary folder being the output folder or the "Main" "TempFolder"
// parameter, a relative folder below the output folder. Empty when that
// parameter leaves the output folder.
std::u16string WorkFolderOf(const std::u16string& outputFolder);

// A relative path that stays below the folder it is joined to: no drive,
// no leading separator, no ".." part.
bool StaysInside(const std::u16string& relative);

}  // namespace netbuild
