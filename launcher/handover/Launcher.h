// What the launcher does with one queued open command: find the map and
// the globe application, choose which one shows the layer file, and hand
// the command to a running instance or start one. The outside world is a
// Host, so tests play the applications and the clock.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "launcher/choice/Choice.h"
#include "platform/win32/types.h"

namespace launcher {

inline constexpr const char* kMapExecutable = "Dorvane.exe";
inline constexpr const char* kGlobeExecutable = "Orbisk.exe";
inline constexpr DWORD kInputIdleWaitMs = 120000;
inline constexpr DWORD kMapStartWaitMs = 2000;
inline constexpr DWORD kGlobeStartWaitMs = 7000;
inline constexpr DWORD kSendTimeoutMs = 3000;

class Host {
public:
    virtual ~Host() = default;
    // The folder of the launcher's own program, ending in '/'.
    virtual std::string ProgramFolder() = 0;
    // The family's install folder, when one is known.
    virtual std::optional<std::string> InstallFolder() = 0;
    virtual bool IsFile(const std::string& path) = 0;
    // Whether an instance of the application of this service name runs.
    virtual bool Running(const std::u16string& service) = 0;
    // The command to the running application; false when it was not taken.
    virtual bool SendOpen(const std::u16string& service, const std::u16string& command, std::string* error) = 0;
    // Starts program with args (never through a shell).
    virtual std::optional<pid_t> Start(const std::string& program, const std::vector<std::string>& args,
                                       std::string* error) = 0;
    // Waits at most ms until the started application takes requests.
    virtual void WaitForInputIdle(pid_t pid, const std::u16string& service, DWORD ms) = 0;
    virtual void Sleep(DWORD ms) = 0;
    virtual bool Analyze(const std::string& path, LayerVerdicts& verdicts) = 0;
    // The status window's first and second line.
    virtual void ShowLayer(const std::u16string& text) = 0;
    virtual void ShowProgress(const std::u16string& text) = 0;
};

class Launcher {
public:
    // texts: the module of the status texts 3114-3119.
    Launcher(Host& host, HINSTANCE texts) : host_(host), texts_(texts) {}

    // The whole request: false (with Error()) when the command is not an
    // open command of an existing layer file, no map application is found,
    // or the hand-over failed.
    bool ProcessOpenRequest(const std::u16string& command);
    // Finds "Dorvane.exe" and "Orbisk.exe" beside the program, then in the
    // install folder's "bin"; true when the map application is there.
    bool LocateApplications();

    const std::string& MapPath() const { return mapPath_; }
    const std::string& GlobePath() const { return globePath_; }
    const std::u16string& ChosenApplication() const { return chosenApp_; }
    const std::string& Error() const { return error_; }

private:
    bool OpenLayerInApplication(const std::u16string& command, const std::string& path);
    bool SendDdeOpen(const std::u16string& command);
    bool StartApplication(const std::string& program, const std::u16string& command);
    void Progress(UINT id, const std::u16string& arg = {});
    bool Fail(const std::string& why);

    Host& host_;
    HINSTANCE texts_;
    std::string mapPath_, globePath_;
    bool located_ = false;
    std::u16string chosenApp_;
    std::string error_;
};

// The host of the running program: applications listen at
// "$XDG_RUNTIME_DIR/<service>" and take request frames; the status goes to
// the status window by sent messages; waits use the window layer's clock.
class SystemHost : public Host {
public:
    explicit SystemHost(HWND status) : status_(status) {}
    std::string ProgramFolder() override;
    std::optional<std::string> InstallFolder() override;
    bool IsFile(const std::string& path) override;
    bool Running(const std::u16string& service) override;
    bool SendOpen(const std::u16string& service, const std::u16string& command, std::string* error) override;
    std::optional<pid_t> Start(const std::string& program, const std::vector<std::string>& args,
                               std::string* error) override;
    void WaitForInputIdle(pid_t pid, const std::u16string& service, DWORD ms) override;
    void Sleep(DWORD ms) override;
    bool Analyze(const std::string& path, LayerVerdicts& verdicts) override;
    void ShowLayer(const std::u16string& text) override;
    void ShowProgress(const std::u16string& text) override;

private:
    HWND status_;
};

}  // namespace launcher
