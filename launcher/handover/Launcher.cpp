/*
 * Takes an open command, finds the installed programs, picks the one to show the layer file, and
 * either sends it the command or starts it with the command as arguments. Launcher holds the
 * decisions and reaches the system only through its host, which SystemHost implements with files,
 * sockets, processes and window messages. The program paths and the chosen application are kept
 * between requests, so later requests skip those steps. Failures come back as false with the
 * reason in error_.
 */
#include "launcher/handover/Launcher.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "launcher/choice/LayerFile.h"
#include "launcher/request/OpenCommand.h"
#include "launcher/server/StatusWindow.h"
#include "launcher/socket/RequestSocket.h"
#include "launcher/start/StartProgram.h"
#include "platform/kernfold/objects.h"
#include "platform/ui/pump.h"
#include "platform/win32/paths.h"
#include "platform/win32/threads.h"

namespace launcher {
namespace {

std::string Narrow(const std::u16string& text) {
    std::string out;
    win32::Utf8FromUtf16(text, out);
    return out;
}

std::u16string FileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return win32::Utf16FromUtf8(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

bool Launcher::Fail(const std::string& why) {
    error_ = why;
    return false;
}

void Launcher::Progress(UINT id, const std::u16string& arg) { host_.ShowProgress(StatusText(texts_, id, arg)); }

bool Launcher::ProcessOpenRequest(const std::u16string& command) {
    error_.clear();
    std::string why;
    const std::optional<OpenRequest> request = ParseOpenCommand(command, &why);
    if (!request) return Fail(why);
    // A successful search is kept, while a failed one is repeated at the next request.
    if (!located_ && !LocateApplications())
        return Fail(std::string(kMapExecutable) + " is not in " + host_.ProgramFolder() +
                    (host_.InstallFolder() ? " nor in the install folder's bin" : ""));
    return OpenLayerInApplication(request->command, request->path);
}

bool Launcher::LocateApplications() {
    mapPath_.clear();
    globePath_.clear();
    const std::string own = host_.ProgramFolder();
    if (host_.IsFile(own + kMapExecutable)) mapPath_ = own + kMapExecutable;
    if (host_.IsFile(own + kGlobeExecutable)) globePath_ = own + kGlobeExecutable;
    // The launcher's own folder wins; the install folder fills in only what was not found there.
    if (mapPath_.empty() || globePath_.empty()) {
        if (const std::optional<std::string> install = host_.InstallFolder()) {
            const std::string bin = *install + "/bin/";
            if (mapPath_.empty() && host_.IsFile(bin + kMapExecutable)) mapPath_ = bin + kMapExecutable;
            if (globePath_.empty() && host_.IsFile(bin + kGlobeExecutable)) globePath_ = bin + kGlobeExecutable;
        }
    }
    // The map application is required and the globe is optional: finding the globe alone still
    // counts as not located.
    located_ = !mapPath_.empty();
    return located_;
}

bool Launcher::OpenLayerInApplication(const std::u16string& command, const std::string& path) {
    host_.ShowLayer(StatusText(texts_, kLaunchingFileString, FileName(path)));
    // Once an application has been chosen, later files go straight to it, without analysis or a
    // new look at what is running.
    if (!chosenApp_.empty()) return SendDdeOpen(command);

    Progress(kLookingString);
    Situation s;
    s.mapRunning = host_.Running(ServiceName(Target::Map));
    s.globeRunning = host_.Running(ServiceName(Target::Globe));
    s.globeInstalled = !globePath_.empty();
    // The verdicts matter only when there is a choice, so without the globe the file is not read
    // at all.
    if (s.globeInstalled) {
        // A file that cannot be read keeps the starting verdicts.
        Progress(kOpeningFileString);
        Progress(kAnalyzingString);
        // With the verdicts reset, an unreadable file goes to the one running application if
        // exactly one runs, and to the map otherwise.
        if (!host_.Analyze(path, s.verdicts)) s.verdicts = LayerVerdicts{};
    }
    const Target target = ChooseApplication(s);
    chosenApp_ = ServiceName(target);
    // The state read before the choice is used again, so the choice and the way of opening rest on
    // the same answer.
    const bool running = target == Target::Map ? s.mapRunning : s.globeRunning;
    if (running) return SendDdeOpen(command);
    return StartApplication(target == Target::Map ? mapPath_ : globePath_, command);
}

bool Launcher::SendDdeOpen(const std::u16string& command) {
    Progress(kSendingString, chosenApp_);
    std::string why;
    if (!host_.SendOpen(chosenApp_, command, &why)) return Fail(Narrow(chosenApp_) + ": " + why);
    return true;
}

bool Launcher::StartApplication(const std::string& program, const std::u16string& command) {
    Progress(kStartingString, chosenApp_);
    std::string why;
    // The command travels in the start arguments, so nothing is sent to the new process
    // afterwards.
    const std::optional<pid_t> pid = host_.Start(program, DdeStartArguments(command), &why);
    if (!pid) return Fail(why);
    host_.WaitForInputIdle(*pid, chosenApp_, kInputIdleWaitMs);
    // A fixed wait, chosen by application, follows the idle wait even when that one returned
    // early.
    host_.Sleep(chosenApp_ == ServiceName(Target::Globe) ? kGlobeStartWaitMs : kMapStartWaitMs);
    return true;
}

std::string SystemHost::ProgramFolder() {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length. The
    // slash is kept, because callers append file names directly.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "./";
    const std::string self(buffer, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/') + 1);
}

std::optional<std::string> SystemHost::InstallFolder() {
    kf::String folder;
    if (!kf::QueryInstallDirectory(kf::kInstallDesktop, folder)) return std::nullopt;
    return win32::HostPath(folder.Text());
}

// stat follows links, so a link to a regular file counts, while a folder does not.
bool SystemHost::IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SystemHost::Running(const std::u16string& service) { return ServiceListens(service); }

bool SystemHost::SendOpen(const std::u16string& service, const std::u16string& command, std::string* error) {
    const std::optional<std::string> path = ApplicationSocketPath(service);
    if (!path) {
        if (error) *error = "XDG_RUNTIME_DIR is not set to an absolute folder";
        return false;
    }
    return PostRequest(*path, command, std::chrono::milliseconds(kSendTimeoutMs), error);
}

std::optional<pid_t> SystemHost::Start(const std::string& program, const std::vector<std::string>& args,
                                       std::string* error) {
    return StartProgram(program, args, error);
}

void SystemHost::WaitForInputIdle(pid_t pid, const std::u16string& service, DWORD ms) {
    // Polls about every 20 ms until the service listens, the process has ended or the time is up;
    // the caller is not told which.
    const ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        if (Running(service)) return;
        int status = 0;
        // WNOHANG answers 0 while the child still runs; its own pid means that it has ended and
        // has been reaped.
        if (::waitpid(pid, &status, WNOHANG) == pid) return;  // it ended
        ::Sleep(20);
    }
}

void SystemHost::Sleep(DWORD ms) { ::Sleep(ms); }

bool SystemHost::Analyze(const std::string& path, LayerVerdicts& verdicts) { return AnalyzeLayerFile(path, verdicts); }

void SystemHost::ShowLayer(const std::u16string& text) {
    // SendMessageW returns only after the window has handled the message, so the text pointer
    // needs to live no longer than this call.
    SendMessageW(status_, Messages().updateLayer, reinterpret_cast<WPARAM>(text.c_str()), 0);
}

void SystemHost::ShowProgress(const std::u16string& text) {
    SendMessageW(status_, Messages().updateMessage, reinterpret_cast<WPARAM>(text.c_str()), 0);
}

}  // namespace launcher
