#include "survey/explorer/ModelessDialogHook.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/input.h"
#include "platform/ui/pump.h"
#include "platform/win32/threads.h"
#include "survey/common/Module.h"
#include "survey/common/WindowHelpers.h"
#include "survey/explorer/Messages.h"
#include "tests/survey/support/UiFixture.h"

namespace {

using survey::ModelessDialogHook;

// A registered window: records the keys offered and takes those it is told.
class KeyTaker : public CWindowImpl<KeyTaker> {
public:
    std::vector<std::string> offered;
    std::vector<WPARAM> take;
    BEGIN_MSG_MAP(KeyTaker)
        MESSAGE_HANDLER(survey::kOfferKey, OnOffer)
    END_MSG_MAP()
    LRESULT OnOffer(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
        const MSG* m = reinterpret_cast<const MSG*>(wParam);
        offered.push_back(std::to_string(m->message) + ":" + std::to_string(m->wParam) + ":" + std::to_string(lParam));
        return std::find(take.begin(), take.end(), m->wParam) != take.end();
    }
};

// Key-down messages that got past the hooks (the host's loop sees them).
std::vector<WPARAM> g_host;
LRESULT CALLBACK HostRecorder(int code, WPARAM wp, LPARAM lp) {
    const auto* m = reinterpret_cast<const MSG*>(lp);
    if (code >= 0 && wp == PM_REMOVE && (m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN))
        g_host.push_back(m->wParam);
    return CallNextHookEx(nullptr, code, wp, lp);
}

class ModelessKeyHook : public surveyui::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        g_host.clear();
        recorder = SetWindowsHookExW(WH_GETMESSAGE, HostRecorder, nullptr, GetCurrentThreadId());
        ModelessDialogHook::SetModuleInstance(survey::ModuleInstance());
        host = Plain(u"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
        RECT r{10, 10, 110, 110};
        taker.Create(nullptr, r, u"explorer", WS_POPUP | WS_VISIBLE);
        SetFocus(host);
    }
    void TearDown() override {
        ModelessDialogHook::UnregisterWindow(taker);
        while (ModelessDialogHook::Users() > 0) ModelessDialogHook::ReleaseUser();
        taker.DestroyWindow();
        DestroyWindow(host);
        ModelessDialogHook::ClearModuleInstance();
        UnhookWindowsHookEx(recorder);
        UiTest::TearDown();
    }
    bool HostSaw(WPARAM vk) { return std::find(g_host.begin(), g_host.end(), vk) != g_host.end(); }
    void Stroke(UINT vk, unsigned mods = 0) {
        g_host.clear();
        taker.offered.clear();
        session->Key(vk, mods);
        session->RunUntilIdle();
    }
    HHOOK recorder = nullptr;
    HWND host = nullptr;
    KeyTaker taker;
};

TEST_F(ModelessKeyHook, ReservedKeysAreNeverOffered) {
    ModelessDialogHook::RegisterWindow(taker);
    taker.take = {VK_F1, VK_PRINT, VK_ESCAPE, VK_F4, VK_TAB, VK_SPACE, VK_F6, 'P'};
    const struct {
        UINT vk;
        unsigned mods;
        bool offered;
    } cases[] = {
        {VK_F1, 0, false},          {VK_F1, ui::kCtrl, false},      {VK_PRINT, ui::kShift, false},
        {VK_ESCAPE, 0, true},       {VK_ESCAPE, ui::kAlt, false},   {VK_ESCAPE, ui::kCtrl, false},
        {VK_F4, ui::kCtrl, false},  {VK_F4, 0, true},               {VK_TAB, 0, true},
        {VK_TAB, ui::kAlt, false},  {VK_TAB, ui::kShift | ui::kAlt, false}, {VK_SPACE, ui::kAlt, false},
        {VK_F6, ui::kAlt, false},   {VK_F6, ui::kShift, true},      {'P', ui::kCtrl, true},
    };
    for (const auto& c : cases) {
        Stroke(c.vk, c.mods);
        const std::string down = std::to_string(c.mods & ui::kAlt ? WM_SYSKEYDOWN : WM_KEYDOWN) + ":" +
                                 std::to_string(c.vk) + ":";
        const bool offered = std::any_of(taker.offered.begin(), taker.offered.end(),
                                         [&](const std::string& s) { return s.rfind(down, 0) == 0; });
        EXPECT_EQ(offered, c.offered) << c.vk << " mods " << c.mods;
        // A taken key never reaches the host; a reserved one always does.
        EXPECT_EQ(HostSaw(c.vk), !c.offered) << c.vk << " mods " << c.mods;
    }
}

TEST_F(ModelessKeyHook, LastKeyIsTheOneNobodyTook) {
    ModelessDialogHook::RegisterWindow(taker);
    taker.take = {'A'};
    Stroke('B', ui::kCtrl | ui::kShift);
    DWORD key = 0, mods = 0;
    ModelessDialogHook::GetLastKey(key, mods);
    EXPECT_EQ(key, DWORD('B'));
    EXPECT_EQ(mods, survey::kModCtrl | survey::kModShift);
    // The modifier bits travel in lParam.
    EXPECT_NE(std::find(taker.offered.begin(), taker.offered.end(),
                        std::to_string(WM_KEYDOWN) + ":66:3"),
              taker.offered.end());
    Stroke('A');
    ModelessDialogHook::GetLastKey(key, mods);
    EXPECT_EQ(key, DWORD('B'));  // 'A' was taken
    EXPECT_FALSE(HostSaw('A'));
}

TEST_F(ModelessKeyHook, SuspendedOffersAndRecordsNothing) {
    ModelessDialogHook::RegisterWindow(taker);
    taker.take = {'A'};
    ModelessDialogHook::Suspend(true);
    Stroke('Q');
    Stroke('A');
    EXPECT_TRUE(taker.offered.empty());
    EXPECT_TRUE(HostSaw('A'));
    DWORD key = 0, mods = 0;
    ModelessDialogHook::GetLastKey(key, mods);
    EXPECT_NE(key, DWORD('Q'));
    ModelessDialogHook::Suspend(false);
}

TEST_F(ModelessKeyHook, HookStaysWhileAUserOrAWindowRemains) {
    const std::size_t hooks = ui::CountObjects().hooks;
    ModelessDialogHook::RegisterWindow(taker);
    ModelessDialogHook::AddUser();
    EXPECT_EQ(ui::CountObjects().hooks, hooks + 1);
    ModelessDialogHook::UnregisterWindow(taker);
    EXPECT_TRUE(ModelessDialogHook::Installed());
    ModelessDialogHook::ReleaseUser();
    EXPECT_FALSE(ModelessDialogHook::Installed());
    // A release without a user changes nothing.
    ModelessDialogHook::ReleaseUser();
    EXPECT_EQ(ModelessDialogHook::Users(), 0);
    // Without an instance nothing hooks.
    ModelessDialogHook::ClearModuleInstance();
    ModelessDialogHook::RegisterWindow(taker);
    ModelessDialogHook::AddUser();
    EXPECT_FALSE(ModelessDialogHook::Installed());
    EXPECT_EQ(ModelessDialogHook::Users(), 0);
    EXPECT_EQ(ui::CountObjects().hooks, hooks);
}

// The two hooks each keep their own count: unbalanced releases of the
// dialog hook do not unhook the key hook, nor the other way round, and
// both still run, last installed first.
TEST_F(ModelessKeyHook, UnbalancedReleaseLeavesTheOtherHook) {
    survey::SetModelessHookInstance(survey::ModuleInstance());
    HWND dialog = Plain(u"dialog", WS_POPUP | WS_VISIBLE, 200, 200, 50, 50);
    survey::RegisterModelessDialog(dialog);
    ModelessDialogHook::RegisterWindow(taker);
    EXPECT_EQ(survey::UnregisterModelessDialog(dialog), TRUE);
    EXPECT_EQ(survey::UnregisterModelessDialog(dialog), 0);  // unbalanced
    EXPECT_TRUE(ModelessDialogHook::Installed());
    Stroke('K');
    EXPECT_FALSE(taker.offered.empty());

    survey::RegisterModelessDialog(dialog);
    ModelessDialogHook::ReleaseUser();  // unbalanced
    ModelessDialogHook::UnregisterWindow(taker);
    ModelessDialogHook::UnregisterWindow(taker);
    EXPECT_FALSE(ModelessDialogHook::Installed());
    EXPECT_TRUE(survey::ModelessDialogHookInstalled());
    EXPECT_EQ(survey::UnregisterModelessDialog(dialog), TRUE);
    DestroyWindow(dialog);
    survey::ClearModelessHookInstance();
}

}  // namespace
