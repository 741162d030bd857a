// Message hooks: last installed first, a mutable message, a chain that
// stays whole when a hook unhooks itself or installs another in its call.
#include <thread>

#include "tests/platform/ui/fixture.h"

namespace {

using namespace uitest;

class HooksTest : public UiTest {};

std::vector<std::string> g_calls;
HHOOK g_hooks[5];
bool g_unhookSelf = false, g_installDuring = false;

LRESULT Named(const char* name, int code, WPARAM wp, LPARAM lp) {
    auto* m = reinterpret_cast<MSG*>(lp);
    if (m->message == WM_USER) g_calls.push_back(name);
    return CallNextHookEx(nullptr, code, wp, lp);
}
LRESULT Hook4(int code, WPARAM wp, LPARAM lp) { return Named("4", code, wp, lp); }
LRESULT Hook1(int code, WPARAM wp, LPARAM lp) { return Named("1", code, wp, lp); }
LRESULT Hook2(int code, WPARAM wp, LPARAM lp) {
    auto* m = reinterpret_cast<MSG*>(lp);
    if (m->message == WM_USER) {
        if (g_unhookSelf) {
            g_unhookSelf = false;
            EXPECT_TRUE(UnhookWindowsHookEx(g_hooks[2]));
            g_hooks[2] = nullptr;
        }
        if (g_installDuring) {
            g_installDuring = false;
            g_hooks[4] = SetWindowsHookExW(WH_GETMESSAGE, &Hook4, nullptr, GetCurrentThreadId());
        }
    }
    return Named("2", code, wp, lp);
}
LRESULT Hook3(int code, WPARAM wp, LPARAM lp) { return Named("3", code, wp, lp); }

// The hook turns WM_APP into WM_NULL before dispatch.
LRESULT Eater(int code, WPARAM wp, LPARAM lp) {
    auto* m = reinterpret_cast<MSG*>(lp);
    if (code >= 0 && wp == PM_REMOVE && m->message == WM_APP) {
        m->message = WM_NULL;
        return 0;
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

void Unhook() {
    for (HHOOK& h : g_hooks)
        if (h) {
            UnhookWindowsHookEx(h);
            h = nullptr;
        }
}

TEST_F(HooksTest, LastInstalledFirstAndTheChainStaysWhole) {
    HWND w = Top(u"W");
    session->RunUntilIdle();
    g_calls.clear();
    g_hooks[1] = SetWindowsHookExW(WH_GETMESSAGE, &Hook1, nullptr, GetCurrentThreadId());
    g_hooks[2] = SetWindowsHookExW(WH_GETMESSAGE, &Hook2, nullptr, GetCurrentThreadId());
    g_hooks[3] = SetWindowsHookExW(WH_GETMESSAGE, &Hook3, nullptr, 0);
    PostMessageW(w, WM_USER, 0, 0);
    session->RunUntilIdle();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"3", "2", "1"}));

    // Installed during hook 2's call: not called for this message, first for the next.
    g_calls.clear();
    g_installDuring = true;
    PostMessageW(w, WM_USER, 0, 0);
    PostMessageW(w, WM_USER, 0, 0);
    session->RunUntilIdle();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"3", "2", "1", "4", "3", "2", "1"}));

    // Unhooking itself during its call: the hooks after it still run.
    g_calls.clear();
    g_unhookSelf = true;
    PostMessageW(w, WM_USER, 0, 0);
    PostMessageW(w, WM_USER, 0, 0);
    session->RunUntilIdle();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"4", "3", "2", "1", "4", "3", "1"}));
    EXPECT_FALSE(UnhookWindowsHookEx(g_hooks[2] ? g_hooks[2] : reinterpret_cast<HHOOK>(0x7)));
    Unhook();
    EXPECT_EQ(ui::CountObjects().hooks, 0u);
}

// The only hook of its type installs another during its call: its own
// CallNextHookEx calls nothing, the new one runs first from the next message;
// a hook of another type is never called.
LRESULT Lone(int code, WPARAM wp, LPARAM lp) {
    auto* m = reinterpret_cast<MSG*>(lp);
    if (m->message == WM_USER) {
        g_calls.push_back("lone");
        if (g_installDuring) {
            g_installDuring = false;
            g_hooks[4] = SetWindowsHookExW(WH_GETMESSAGE, &Hook4, nullptr, GetCurrentThreadId());
        }
    }
    const LRESULT r = CallNextHookEx(nullptr, code, wp, lp);
    if (m->message == WM_USER) g_calls.push_back("lone=" + std::to_string(r));
    return r;
}
LRESULT KeyboardOnly(int code, WPARAM wp, LPARAM lp) {
    g_calls.push_back("keyboard");
    return CallNextHookEx(nullptr, code, wp, lp);
}

TEST_F(HooksTest, TheLastHookCallsNothingAfterIt) {
    HWND w = Top(u"W");
    session->RunUntilIdle();
    g_calls.clear();
    g_hooks[0] = SetWindowsHookExW(WH_KEYBOARD, &KeyboardOnly, nullptr, GetCurrentThreadId());
    g_hooks[1] = SetWindowsHookExW(WH_GETMESSAGE, &Lone, nullptr, GetCurrentThreadId());
    g_installDuring = true;
    PostMessageW(w, WM_USER, 0, 0);
    PostMessageW(w, WM_USER, 0, 0);
    session->RunUntilIdle();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"lone", "lone=0", "4", "lone", "lone=0"}));
    Unhook();
    EXPECT_EQ(ui::CountObjects().hooks, 0u);
}

// A chain already run on this thread follows hooks that another thread
// installs for every thread or removes.
TEST_F(HooksTest, ChainFollowsHooksChangedByAnotherThread) {
    auto unhookElsewhere = [](int i) {
        std::thread([i] {
            EXPECT_TRUE(UnhookWindowsHookEx(g_hooks[i]));
            g_hooks[i] = nullptr;
        }).join();
    };
    HWND w = Top(u"W");
    session->RunUntilIdle();
    g_calls.clear();
    g_hooks[1] = SetWindowsHookExW(WH_GETMESSAGE, &Hook1, nullptr, GetCurrentThreadId());
    PostMessageW(w, WM_USER, 0, 0);
    session->RunUntilIdle();
    std::thread([] { g_hooks[3] = SetWindowsHookExW(WH_GETMESSAGE, &Hook3, nullptr, 0); }).join();
    PostMessageW(w, WM_USER, 0, 0);
    session->RunUntilIdle();
    unhookElsewhere(3);
    PostMessageW(w, WM_USER, 0, 0);
    session->RunUntilIdle();
    unhookElsewhere(1);
    PostMessageW(w, WM_USER, 0, 0);
    session->RunUntilIdle();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"1", "3", "1", "1"}));
    Unhook();
}

TEST_F(HooksTest, GetMessageHookChangesTheMessage) {
    HWND w = Top(u"W");
    session->RunUntilIdle();
    g_hooks[0] = SetWindowsHookExW(WH_GETMESSAGE, &Eater, nullptr, GetCurrentThreadId());
    Log().clear();
    PostMessageW(w, WM_APP, 0, 0);
    PostMessageW(w, WM_USER, 0, 0);
    session->RunUntilIdle();
    EXPECT_EQ(Only({"WM_APP", "WM_USER"}), (std::vector<std::string>{"W WM_USER"}));
    // Peeking without removing shows the hook PM_NOREMOVE: it leaves it.
    PostMessageW(w, WM_APP, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_APP));
    session->RunUntilIdle();
    Unhook();
}

TEST_F(HooksTest, StaleAndUnknownHooks) {
    EXPECT_EQ(SetWindowsHookExW(99, &Hook1, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_FILTER));
    HHOOK h = SetWindowsHookExW(WH_KEYBOARD, &Hook1, nullptr, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(UnhookWindowsHookEx(h));
    EXPECT_FALSE(UnhookWindowsHookEx(h));  // twice: refused, nothing counted twice
    EXPECT_EQ(ui::CountObjects().hooks, 0u);
    EXPECT_EQ(CallNextHookEx(nullptr, 0, 0, 0), 0);  // outside a hook: nothing to call
}

}  // namespace
