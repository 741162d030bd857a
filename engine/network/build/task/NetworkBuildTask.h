// The network build task: one whole build of a routing network from the
// routing build settings: the work folder beside the output, the shields
// table, the build parameters, the route builder, the network descriptor
// (".rs" beside the output), the turn table (".tur" in the work folder) and
// the descriptor again, now with what the turn step added.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/driver/RouteBuilder.h"
#include "engine/network/config/settings/BuildSettings.h"

class CIMErrorInfo;

namespace netbuild {

// The text of an engine message code (at most `maximum` characters); false
// and an empty text when the code has none.
using MessageTextLookup = std::function<bool(std::int32_t code, std::u16string& text)>;

// The caller's progress: the route builder's packet and a titled range
// for the turn step.
class INetworkBuildPacket : public IBuildPacket {
public:
    // Opens a progress range; false when it cannot be opened.
    virtual bool OpenRange(const std::u16string& title, int low, int high, int step) = 0;

protected:
    ~INetworkBuildPacket() = default;
};

// Message code reported when the work folder cannot be emptied.
inline constexpr std::int32_t kWorkFolderNotEmptied = 237;
// Its text when the message map has none: one "%s", the work folder.
inline constexpr const char16_t* kWorkFolderNotEmptiedText = u"The work folder %s could not be emptied.";

class CNetworkBuildTask {
public:
    CNetworkBuildTask() = default;
    virtual ~CNetworkBuildTask() = default;
    CNetworkBuildTask(const CNetworkBuildTask&) = delete;
    CNetworkBuildTask& operator=(const CNetworkBuildTask&) = delete;

    // 1 when the whole build succeeded, 0 otherwise; never throws. `log`
    // becomes the process-wide build log sink; messages and progress may be
    // empty.
    virtual int Run(const netcfg::CRoutingBuildSettings& settings,
                    const netcfg::CDrivingDirectionsSettings& directions, const MessageTextLookup& messages,
                    CLogFileI* log, INetworkBuildPacket* progress);
    virtual CMyUnknownI* GetCountedMember() { return &m_member; }

    // "shields.kvo" in the work folder when both shield fields are named and
    // rows are set; throws when it cannot be written.
    static void BuildShields(const netcfg::CDrivingDirectionsSettings& directions, const std::u16string& workFolder);
    // The turn step: compiles the turn table when the settings name a turns
    // table and an object-id field; throws on a failure.
    static void ConvertTurns(const netcfg::CRoutingBuildSettings& settings, const MessageTextLookup& messages,
                             CLogFileI* log, INetworkBuildPacket* progress, const std::u16string& descriptorPath,
                             const std::u16string& turnTablePath);

private:
    CMyUnkMember<CNetworkBuildTask> m_member{this, FALSE};
};

// A new task with one reference in `out`; false (the exception reported to
// the record when one is given) when it cannot be made.
bool CreateNetworkBuildTask(CMyUnkPtr<CNetworkBuildTask>& out, CIMErrorInfo* error = nullptr);

// Deletes everything inside the folder (ending with a separator); the folder
// stays. A symbolic link is removed itself, never followed. False at the
// first entry that cannot be removed; a missing or empty folder gives true.
bool EmptyFolder(const std::u16string& folder);

// The shields table at `path`: the columns "CODE" and "NAME" (texts as wide
// as the longest value), one row per {code, name} and a last row "*" with
// an empty name. Throws when it cannot be written.
void WriteShieldsTable(const std::u16string& path, const std::vector<std::pair<std::u16string, std::u16string>>& rows);

// The parts of the output path that the task joins: everything up to the
// last separator, and the file name without its extension.
struct SOutputPathParts {
    std::u16string folder, base;
};
SOutputPathParts SplitOutputPath(const std::u16string& outputPath);

}  // namespace netbuild
