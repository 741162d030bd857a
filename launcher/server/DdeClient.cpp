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
namespace {

struct Conversation {
    HWND partner = nullptr;
    bool answered = false;      // the execute's acknowledgement came
    bool acknowledged = false;  // ... with 0x8000
    bool ended = false;         // the partner's terminate came
};

thread_local Conversation* t_conversation = nullptr;

LRESULT CALLBACK ClientProcedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Conversation* c = t_conversation;
    if (!c) return DefWindowProcW(hwnd, msg, wp, lp);
    if (msg == WM_DDE_ACK && !c->partner) {  // the initiate's answer: atoms, not a pair
        c->partner = reinterpret_cast<HWND>(wp);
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

bool ExecuteInLauncher(const std::u16string& command, DWORD waitMs, std::string* error) {
    static std::atomic<unsigned> serial{0};
    const std::u16string className = u"StartwellDdeClient" + win32::Utf16FromUtf8(std::to_string(++serial));
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &ClientProcedure;
    wc.hInstance = module;
    wc.lpszClassName = className.c_str();
    if (!RegisterClassExW(&wc)) return Fail(error, "no DDE client window");
    Conversation conversation;
    t_conversation = &conversation;
    const HWND client = CreateWindowExW(0, className.c_str(), u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, module, nullptr);
    bool ok = false;
    const char* why = "no DDE client window";
    if (client) {
        const ATOM service = GlobalAddAtomW(kServiceName), topic = GlobalAddAtomW(kTopicName);
        SendMessageW(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(client), MAKELPARAM(service, topic));
        GlobalDeleteAtom(service);
        GlobalDeleteAtom(topic);
        why = "the launcher did not answer";
        if (conversation.partner) {
            const std::size_t bytes = (command.size() + 1) * sizeof(char16_t);
            const HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes);
            if (data) {
                std::memcpy(GlobalLock(data), command.c_str(), bytes);
                GlobalUnlock(data);
                if (PostMessageW(conversation.partner, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client),
                                 PackDDElParam(WM_DDE_EXECUTE, 0, reinterpret_cast<UINT_PTR>(data)))) {
                    ui::PumpUntil([&] { return conversation.answered; }, waitMs);
                } else {
                    GlobalFree(data);
                }
            }
            if (conversation.answered) {
                ok = conversation.acknowledged;
                why = "the launcher refused the command";
            }
            if (PostMessageW(conversation.partner, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(client), 0))
                ui::PumpUntil([&] { return conversation.ended; }, waitMs);
        }
        DestroyWindow(client);
    }
    t_conversation = nullptr;
    UnregisterClassW(className.c_str(), module);
    return ok || Fail(error, why);
}

}  // namespace launcher
