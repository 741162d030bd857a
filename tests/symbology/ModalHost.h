// A host window for the tests that run the library's modal dialogs: its
// button 50 runs the test's opener (the modal call), and its timer 1 runs a
// check inside the modal loop when the script advances the clock past it.
#pragma once

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/controls/button.h"
#include "platform/ui/controls/tab.h"
#include "platform/ui/test/session.h"

namespace symbology_test {

class ModalHost {
public:
    static constexpr int kOpener = 50;

    ModalHost() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = u"TModalHost";
        RegisterClassExW(&wc);
        window = CreateWindowExW(0, u"TModalHost", u"Map", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 100,
                                 nullptr, nullptr, nullptr, nullptr);
        CreateWindowExW(0, u"Button", u"Open", WS_CHILD | WS_VISIBLE, 5, 5, 60, 20, window,
                        reinterpret_cast<HMENU>(kOpener), nullptr, nullptr);
    }
    ~ModalHost() {
        OnOpen() = nullptr;
        OnTimer() = nullptr;
        DestroyWindow(window);
        UnregisterClassW(u"TModalHost", nullptr);
    }
    ModalHost(const ModalHost&) = delete;
    ModalHost& operator=(const ModalHost&) = delete;

    // Runs `open` from the host's button, the script's further lines inside
    // its loop; `check` (optional) at the first "Advance 20".
    void Run(ui::test::Session& session, std::function<void()> open, const std::string& lines,
             std::function<void()> check = nullptr) {
        OnOpen() = std::move(open);
        OnTimer() = std::move(check);
        SetTimer(window, 1, 10, nullptr);
        std::vector<std::string> errors;
        EXPECT_TRUE(session.RunScript("Click 50\n" + lines, errors)) << (errors.empty() ? "" : errors.front());
        KillTimer(window, 1);
        OnOpen() = nullptr;
        OnTimer() = nullptr;
    }

    HWND window = nullptr;

private:
    static std::function<void()>& OnOpen() {
        static std::function<void()> f;
        return f;
    }
    static std::function<void()>& OnTimer() {
        static std::function<void()> f;
        return f;
    }
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_COMMAND && LOWORD(wp) == kOpener && OnOpen()) OnOpen()();
        if (m == WM_TIMER && wp == 1) {
            KillTimer(h, 1);
            if (OnTimer()) OnTimer()();
            return 0;
        }
        return DefWindowProcW(h, m, wp, lp);
    }
};

// Bytes as lower-case hexadecimal, two digits each (a stream in a golden).
template <class Bytes>
std::string HexOf(const Bytes& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const auto b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

// The texts of a tab strip's tabs, in order.
inline std::vector<std::u16string> TabTexts(HWND tabs) {
    std::vector<std::u16string> out;
    const int n = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char16_t text[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        out.push_back(text);
    }
    return out;
}

// A text against its golden file (written instead with UI_UPDATE_GOLDENS
// set).
inline void ExpectTextAsGolden(const std::string& text, const std::string& path) {
    if (std::getenv("UI_UPDATE_GOLDENS")) {
        std::ofstream(path, std::ios::binary) << text;
    } else {
        std::ifstream g(path, std::ios::binary);
        EXPECT_TRUE(g) << path << " cannot be read";
        EXPECT_EQ(text, std::string((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>())) << path;
    }
}

// The session's output against the scenario's golden `base`.golden.
inline void ExpectOutputAsGolden(const ui::test::Session& session, const std::string& base) {
    ExpectTextAsGolden(session.Output(), base + ".golden");
}

// The session's window tree against the reviewed `base`.tree.
inline void ExpectTreeAsGolden(const ui::test::Session& session, const std::string& base) {
    ExpectTextAsGolden(session.Dump(), base + ".tree");
}

}  // namespace symbology_test
