#include "launcher/server/DdeClient.h"

#include <atomic>
#include <cstring>

#include "launcher/server/StatusWindow.h"
#include "platform/ui/dde.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/win32/module.h"
#include "platform/win32/paths.h"

namespace launcher {

struct LauncherConversation::State {
    HWND partner = nullptr;
    bool answered = false;      // the execute's acknowledgement came
    bool acknowledged = false;  // ... with 0x8000
    bool ended = false;         // the partner's terminate came
};

namespace {

// The conversation of the calling thread's client window.
thread_local LauncherConversation::State* t_state = nullptr;

LRESULT CALLBACK ClientProcedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    LauncherConversation::State* c = t_state;
    if (!c) return DefWindowProcW(hwnd, msg, wp, lp);
    if (msg == WM_DDE_ACK && !c->partner) {  // the initiate's answer: atoms, not a pair
        c->partner = reinterpret_cast<HWND>(wp);
        c->ended = false;
        GlobalDeleteAtom(LOWORD(lp));
        GlobalDeleteAtom(HIWORD(lp));
        return 0;
    }
    if (msg == WM_DDE_ACK) {
        UINT_PTR status = 0, data = 0;
        UnpackDDElParam(WM_DDE_ACK, lp, &status, &data);
        FreeDDElParam(WM_DDE_ACK, lp);
        GlobalFree(reinterpret_cast<HGLOBAL>(data));
        c->answered = true;
        c->acknowledged = (status & 0x8000) != 0;
        return 0;
    }
    if (msg == WM_DDE_TERMINATE) {
        c->ended = true;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

}  // namespace

LauncherConversation::~LauncherConversation() {
    Terminate();
    if (client_) DestroyWindow(client_);
    if (!className_.empty()) UnregisterClassW(className_.c_str(), GetModuleHandleW(nullptr));
    if (t_state == state_) t_state = nullptr;
    delete state_;
}

bool LauncherConversation::Initiate() {
    if (!client_) {
        static std::atomic<unsigned> serial{0};
        className_ = u"StartwellDdeClient" + win32::Utf16FromUtf8(std::to_string(++serial));
        const HINSTANCE module = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &ClientProcedure;
        wc.hInstance = module;
        wc.lpszClassName = className_.c_str();
        if (!RegisterClassExW(&wc)) {
            className_.clear();
            return false;
        }
        state_ = new State;
        client_ = CreateWindowExW(0, className_.c_str(), u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, module, nullptr);
        if (!client_) return false;
    }
    t_state = state_;
    state_->partner = nullptr;
    const ATOM service = GlobalAddAtomW(kServiceName), topic = GlobalAddAtomW(kTopicName);
    SendMessageW(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(client_), MAKELPARAM(service, topic));
    GlobalDeleteAtom(service);
    GlobalDeleteAtom(topic);
    return state_->partner != nullptr;
}

void LauncherConversation::Terminate() {
    if (!state_ || !state_->partner) return;
    t_state = state_;
    const HWND partner = state_->partner;
    state_->partner = nullptr;
    if (PostMessageW(partner, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(client_), 0))
        ui::PumpUntil([&] { return state_->ended; }, waitMs_);
}

bool LauncherConversation::Execute(const std::u16string& command, std::string* error) {
    const std::size_t bytes = (command.size() + 1) * sizeof(char16_t);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if ((!state_ || !state_->partner) && !Initiate()) return Fail(error, "the launcher did not answer");
        t_state = state_;
        const HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes);
        if (!data) return Fail(error, "out of memory");
        std::memcpy(GlobalLock(data), command.c_str(), bytes);
        GlobalUnlock(data);
        state_->answered = false;
        if (!PostMessageW(state_->partner, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client_),
                          PackDDElParam(WM_DDE_EXECUTE, 0, reinterpret_cast<UINT_PTR>(data)))) {
            // The server's window is gone: a new conversation, once.
            GlobalFree(data);
            state_->partner = nullptr;
            continue;
        }
        if (!ui::PumpUntil([&] { return state_->answered; }, waitMs_)) return Fail(error, "the launcher did not answer");
        return state_->acknowledged || Fail(error, "the launcher refused the command");
    }
    return Fail(error, "the launcher did not answer");
}

bool ExecuteInLauncher(const std::u16string& command, DWORD waitMs, std::string* error) {
    LauncherConversation conversation(waitMs);
    return conversation.Execute(command, error);
}

}  // namespace launcher
