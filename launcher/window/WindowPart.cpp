// The window part of startwell (launcher/load/WindowPart.h): serving as the
// launcher of this user, and the registrar of the layer document rows.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "comsupport/ComModule.h"
#include "launcher/handover/Launcher.h"
#include "launcher/load/WindowPart.h"
#include "launcher/queue/RequestQueue.h"
#include "launcher/server/DdeClient.h"
#include "launcher/server/Resources.h"
#include "launcher/server/StatusWindow.h"
#include "launcher/socket/RequestSocket.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"
#include "platform/win32/threads.h"

namespace {

constexpr DWORD kPauseMs = 500;
// The wait handed to both ways into the DDE server: the socket thread's conversation and the
// commands Serve sends itself.
constexpr DWORD kConversationWaitMs = 10000;

void Report(const std::string& what) { std::fprintf(stderr, "startwell: %s\n", what.c_str()); }

// Hands each request of the socket to the DDE server, in one conversation,
// until `closing`.
void ServeSocket(launcher::RequestServer& server, const std::atomic<bool>& closing) {
    launcher::LauncherConversation conversation(kConversationWaitMs);
    const auto take = [&](const std::u16string& c) { return conversation.Execute(c); };
    while (!closing) {
        std::string why;
        // The cause "no request" is the ordinary idle result and stays off stderr. The 200 ms wait
        // also sets how often closing is looked at while no client comes.
        if (!server.ServeOne(std::chrono::milliseconds(200), take, &why) && why != "no request") Report(why);
    }
}

int Serve(launcher::RequestServer& server, const std::vector<std::u16string>& commands, bool waitForRequests,
          HINSTANCE own) {
    launcher::RegisterLanguageModule();
    const LANGID language = GetUserDefaultLangID();
    const HINSTANCE texts = launcher::ChooseResourceModule(own, language, comsupport::RightToLeftSwitches(language).userInterface,
                                                           launcher::kLanguageModuleName);
    // Declared before the queue, the window and the thread, whose callbacks hold it by reference,
    // so it outlives them.
    std::atomic<bool> closing{false};
    bool refusedAny = false;
    launcher::RequestQueue queue;
    launcher::StatusWindow window(own, texts,
                                  {[&](const std::u16string& c) { return !closing && queue.Post(c); },
                                   [&](const std::string& why) {
                                       Report("request refused: " + why);
                                       refusedAny = true;
                                   },
                                   [&] { return queue.Idle(); }});
    if (!window.Create()) {
        Report("cannot create the status window");
        return 1;
    }
    launcher::SystemHost host(window.Handle());
    launcher::Launcher handover(host, texts);
    // Checked before the queue and the socket thread start, so this early return has nothing to
    // stop or join.
    if (!handover.LocateApplications()) {
        Report(std::string(launcher::kMapExecutable) + " is not in " + host.ProgramFolder());
        return 1;
    }
    // A failed request goes to both stderr and the progress display, and its false result reaches
    // the queue. PostMessageW only enqueues the exit message, so the queue does not wait for the
    // window to handle it.
    queue.Start({[&](const std::u16string& c) {
                     if (handover.ProcessOpenRequest(c)) return true;
                     Report(handover.Error());
                     host.ShowProgress(win32::Utf16FromUtf8(handover.Error()));
                     return false;
                 },
                 [] { ::Sleep(kPauseMs); },
                 [&](bool) { PostMessageW(window.Handle(), launcher::Messages().requestExit, 0, 0); }});

    std::atomic<bool> socketDone{false};
    std::thread socketThread([&] {
        ServeSocket(server, closing);
        // Set before the wake-up, so the pump in Serve finds it true when it is woken.
        socketDone = true;
        ui::WakeAllThreads();
    });

    bool taken = false;
    // The call stands left of ||, so every command is sent even after one was taken: results
    // false, true, false still end as true.
    for (const std::u16string& c : commands) taken = launcher::ExecuteInLauncher(c, kConversationWaitMs) || taken;
    if (taken || waitForRequests) {
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    }
    // From here the window's hook refuses new commands and the socket loop ends after its current
    // ServeOne.
    closing = true;
    // A conversation the socket thread holds is served to its end.
    while (!socketDone) ui::PumpUntil([&] { return socketDone.load(); }, 100);
    socketThread.join();
    queue.Stop();
    // One failed or refused request is enough to return 1.
    return queue.AnyFailed() || refusedAny ? 1 : 0;
}

}  // namespace

extern "C" const launcher::WindowPart* quillon_startwell_window_part() {
    static const launcher::WindowPart part{&Serve, &launcher::WriteLayerDocumentRows};
    return &part;
}
