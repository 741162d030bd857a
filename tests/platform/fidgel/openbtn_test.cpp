// The browse button that keeps the last browse location as its tooltip:
// the location read from the stored setting (its folder, else its parent,
// else the current folder), shown by a real tooltip on hover, refreshed
// after a browse, and the tooltip gone with its window.
#include "platform/fidgel/openbtn.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/controls/button.h"
#include "platform/ui/test/session.h"
#include "platform/ui/tooltips.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"
#include "tests/support/RegistryDump.h"
#include "tests/support/TempDir.h"

namespace {

std::u16string Wide(const std::string& s) { return win32::Utf16FromUtf8(s); }

void StoreLocation(const std::optional<std::u16string>& location) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Vosk\\Lentory\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (location)
        RegSetValueExW(key, u"LastBrowseLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(location->c_str()),
                       static_cast<DWORD>((location->size() + 1) * sizeof(char16_t)));
    else
        RegDeleteValueW(key, u"LastBrowseLocation");
    RegCloseKey(key);
}

// The tooltip's text for the button (the message's 80 units at most).
std::u16string TipText(const OpenBtn& button) {
    char16_t text[80] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = GetParent(button.Button());
    tool.uId = reinterpret_cast<UINT_PTR>(button.Button());
    tool.lpszText = text;
    if (!SendMessageW(button.Tooltip(), TTM_GETTEXTW, 0, reinterpret_cast<LPARAM>(&tool))) return u"<no tool>";
    return text;
}

class FidgelOpenBtn : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        frame = CreateWindowExW(0, u"Button", u"frame", WS_POPUP | WS_VISIBLE | BS_GROUPBOX, 10, 10, 300, 100, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        button = CreateWindowExW(0, u"Button", u"...", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 40, 20, frame,
                                 reinterpret_cast<HMENU>(4502), nullptr, nullptr);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(std::filesystem::create_directory(dir.Path() + "/sets"));
    }
    void TearDown() override {
        if (IsWindow(frame)) DestroyWindow(frame);
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    std::u16string Current() const { return Wide(std::filesystem::current_path().string()) + u"/"; }
    testsupport::ScratchRegistry registry;
    testsupport::TempDir dir{"openbtn"};
    std::unique_ptr<ui::test::Session> session;
    HWND frame = nullptr, button = nullptr;
};

// The location by what is stored: a folder (Windows text or host path, a
// trailing separator or none), a gone folder whose parent exists, a gone
// folder and parent, nothing: always in native form with one separator at
// its end. The tooltip holds the same text.
TEST_F(FidgelOpenBtn, LocationFromTheStoredSetting) {
    const std::u16string host = Wide(dir.Path());
    const std::u16string windows = win32::FromHostPath(dir.Path());
    const struct {
        std::optional<std::u16string> stored;
        std::u16string location;
    } cases[] = {
        {host + u"/sets", host + u"/sets/"},
        {host + u"/sets/", host + u"/sets/"},
        {windows + u"\\sets", host + u"/sets/"},
        {u"C:" + windows + u"\\sets\\", host + u"/sets/"},
        {host + u"/sets/gone", host + u"/sets/"},
        {windows + u"\\gone\\deeper", Current()},
        {u"", Current()},
        {std::nullopt, Current()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? win32::HostPath(*c.stored) : "none");
        StoreLocation(c.stored);
        OpenBtn b;
        ASSERT_TRUE(b.Init(button, 0, nullptr));
        EXPECT_EQ(b.GetTT(), c.location);
        EXPECT_EQ(TipText(b), c.location.substr(0, 79));
        EXPECT_EQ(SendMessageW(b.Tooltip(), TTM_GETTOOLCOUNT, 0, 0), 1);
    }
}

// A real tooltip: resting the mouse on the button shows the location, and
// RefreshTT after a browse shows the new one, read again or as given.
TEST_F(FidgelOpenBtn, HoverShowsTheLocationAndRefreshFollowsABrowse) {
    const std::u16string host = Wide(dir.Path());
    StoreLocation(host);
    OpenBtn b;
    ASSERT_TRUE(b.Init(button, 0, nullptr));
    EXPECT_EQ(b.Button(), button);
    EXPECT_FALSE(IsWindowVisible(b.Tooltip()));
    session->MoveTo(button, POINT{10, 10});
    session->Advance(1000);
    ASSERT_TRUE(IsWindowVisible(b.Tooltip()));
    char16_t shown[512] = {};
    GetWindowTextW(b.Tooltip(), shown, 512);
    EXPECT_EQ(std::u16string(shown), host + u"/");

    StoreLocation(host + u"/sets");  // what the catalog keeps after a browse
    EXPECT_EQ(b.GetTT(), host + u"/");  // kept until refreshed
    b.RefreshTT();
    EXPECT_EQ(b.GetTT(), host + u"/sets/");
    EXPECT_EQ(TipText(b), (host + u"/sets/").substr(0, 79));
    GetWindowTextW(b.Tooltip(), shown, 512);
    EXPECT_EQ(std::u16string(shown), host + u"/sets/");  // the showing tip follows

    b.RefreshTT(u"\\elsewhere\\x");
    EXPECT_EQ(b.GetTT(), u"/elsewhere/x/");
    EXPECT_EQ(TipText(b), u"/elsewhere/x/");
}

// A location longer than the tooltip messages' 80 units is kept whole.
TEST_F(FidgelOpenBtn, LongLocationKeptWhole) {
    std::string deep = dir.Path();
    for (int i = 0; i < 12; ++i) deep += "/folder-with-a-long-name-" + std::to_string(i);
    ASSERT_TRUE(std::filesystem::create_directories(deep));
    StoreLocation(Wide(deep));
    OpenBtn b;
    ASSERT_TRUE(b.Init(button, 0, nullptr));
    EXPECT_EQ(b.GetTT(), Wide(deep) + u"/");
    EXPECT_EQ(TipText(b), (Wide(deep) + u"/").substr(0, 79));
}

// No window: FALSE, no tooltip, the location still read. The tooltip goes
// with its owner window, and with the button object while the window lives
// (the button's own procedure back).
TEST_F(FidgelOpenBtn, TooltipLifetime) {
    StoreLocation(Wide(dir.Path()));
    {
        OpenBtn b;
        EXPECT_FALSE(b.Init(static_cast<HWND>(nullptr), 0, nullptr));
        EXPECT_EQ(b.Tooltip(), nullptr);
        EXPECT_EQ(b.GetTT(), Wide(dir.Path()) + u"/");
        b.RefreshTT();  // nothing to show it on
    }
    const LONG_PTR own = GetWindowLongPtrW(button, GWLP_WNDPROC);
    HWND tip = nullptr;
    {
        OpenBtn b;
        ASSERT_TRUE(b.Init(button, 0, nullptr));
        tip = b.Tooltip();
        EXPECT_EQ(GetWindow(tip, GW_OWNER), frame);
        b.Init(button, 0, nullptr);  // again: one tooltip
        EXPECT_FALSE(IsWindow(tip));
        tip = b.Tooltip();
    }
    EXPECT_FALSE(IsWindow(tip));
    EXPECT_EQ(GetWindowLongPtrW(button, GWLP_WNDPROC), own);
    {
        OpenBtn b;
        ASSERT_TRUE(b.Init(button, 0, nullptr));
        tip = b.Tooltip();
        DestroyWindow(frame);
        EXPECT_FALSE(IsWindow(tip));
        b.RefreshTT();  // the window is gone: nothing to update
    }
}

}  // namespace
