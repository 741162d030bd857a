// What the command line hands the tools of the loaded server besides the
// host's interfaces, and what it reads back after a run: its own additions
// (address locators, a routing service, the mobile-core library, progress
// hooks) and the run's layers and outputs. The server's function factory
// answers it (QueryInterface); it crosses the library boundary with
// standard types only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/com/unknown.h"

namespace vantorq {

inline constexpr IID IID_IVantorqCommandLine = {0x2B6F0C51, 0x7E3A, 0x4D2B, {0x9A, 0x41, 0x5C, 0x0E, 0x83, 0x16, 0xD2, 0x7F}};

// What became of a layer (or of the layers one extraction reads together).
struct RunLayer {
    enum State { kWritten, kIncomplete, kFailed, kCancelled, kSkipped };
    std::u16string layers;  // "Roads", or "Roads; Streets"
    State state = kSkipped;
    long read = -1;     // features of the layers' data; -1 unknown
    long written = -1;  // features written; -1 unknown
    std::u16string reason;
    std::vector<std::u16string> files;  // output files written (Windows text)
};

struct RunOutput {
    enum Kind { kTable, kMapDocument } kind = kTable;
    std::u16string path;  // Windows text
};

struct IVantorqCommandLine : IUnknown {
    static constexpr const IID& iid = IID_IVantorqCommandLine;
    // Create Mobile Basemap's additions, for the runs that follow (empty:
    // none).
    virtual void SetAddressLocators(const std::vector<std::u16string>& paths) = 0;
    virtual void SetRoutingService(const std::u16string& path) = 0;
    // The mobile-core library the service-cache tool loads (only from here).
    virtual void SetMobileCoreLibrary(const std::string& path) = 0;
    // Safe in a signal handler.
    virtual void RequestCancel() = 0;
    virtual void ClearCancelRequest() = 0;
    // Called on every progress change and cancel question of a run, and
    // with the text of each failing host call; null functions remove them.
    virtual void SetActivityHooks(std::function<void()> activity,
                                  std::function<void(const std::string&)> failures) = 0;
    // The last run's layers and outputs (the basemap tool's), and their
    // clearing before a run.
    virtual void ClearLastRun() = 0;
    virtual std::vector<RunLayer> LastRunLayers() = 0;
    virtual std::vector<RunOutput> LastRunOutputs() = 0;
};

}  // namespace vantorq
