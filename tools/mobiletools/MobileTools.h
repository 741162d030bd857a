// The command line of the mobile tools: lists the registered tools,
// describes their parameters and runs one the way the host's tool dialog
// does (validate, check the inputs open, execute with progress, messages
// and cancellation).
//
// Every tool is reached through the function factory of the tools' server,
// loaded by explicit path.
//
// Exit codes: 0 success, 1 the tool reported an error, 2 usage or
// validation error (nothing ran), 3 cancelled, 4 internal fault.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mobiletools {

constexpr int kExitOk = 0, kExitToolError = 1, kExitUsage = 2, kExitCancelled = 3, kExitInternal = 4;

struct Hooks {
    // Called on every progress change, message and cancel question of a run
    // (tests raise SIGINT from here).
    std::function<void()> onActivity;
};

// The installation folder used when --install-dir is not given (its Bin/
// holds the symbol catalogue); "" leaves the setting as it is.
void SetDefaultInstallDir(std::string dir);

// The tools' server (libVantorq.so), loaded only from this path when a
// command first needs a tool (default: the build tree's).
void SetToolsLibrary(std::string path);

// The mobile-core library the tools load, unless --mobile-core names
// another ("" leaves the tools' own setting).
void SetDefaultMobileCore(std::string path);

// The whole program: arguments without the program name; output to stdout
// and stderr. SIGINT, SIGTERM and SIGHUP from its start to its end cancel a
// run.
int Main(const std::vector<std::string>& args, const Hooks& hooks = {});

}  // namespace mobiletools
