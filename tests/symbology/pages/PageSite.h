// A site window for the symbol page tests: the test session, a top-level
// owner of the library's module, a control's text, and a render compared
// with its reviewed PNG (written instead with UI_UPDATE_GOLDENS set).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gdi/image_files.h"
#include "platform/ui/pages/frame.h"
#include "platform/ui/render.h"
#include "platform/ui/test/session.h"
#include "symbology/module/SelvaneModule.h"
#include "tests/support/TempDir.h"

namespace symbology_test {

class PageSite : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = symbology::SelvaneOwnModule();
        wc.lpszClassName = u"TSymbolPageSite";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        owner = CreateWindowExW(0, u"TSymbolPageSite", u"Site", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 300,
                                nullptr, nullptr, wc.hInstance, nullptr);
    }
    void TearDown() override {
        frame.reset();
        DestroyWindow(owner);
        UnregisterClassW(u"TSymbolPageSite", symbology::SelvaneOwnModule());
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }

    static std::u16string Text(HWND dlg, int id) {
        char16_t buf[64] = {};
        GetDlgItemTextW(dlg, id, buf, 64);
        return buf;
    }

    static void ExpectLooksAsReviewed(HWND window, const std::string& name) {
        const HBITMAP bitmap = ui::Render(window);
        ASSERT_NE(bitmap, nullptr);
        testsupport::TempDir dir("symbology-png");
        const bool update = std::getenv("UI_UPDATE_GOLDENS") != nullptr;
        const std::string golden = std::string(QUILLON_TEST_DATA_DIR "/symbology/png/") + name + ".png";
        const std::string actual = update ? golden : dir.Path() + "/" + name + ".png";
        std::string why;
        ASSERT_TRUE(gdi::WritePng(bitmap, actual, why)) << why;
        DeleteObject(bitmap);
        gdi::Image want, got;
        ASSERT_TRUE(gdi::ReadImageFile(golden, want, why)) << why;
        ASSERT_TRUE(gdi::ReadImageFile(actual, got, why)) << why;
        EXPECT_TRUE(got.argb == want.argb && got.width == want.width && got.height == want.height)
            << "differs, see " << actual;
    }

    std::unique_ptr<ui::test::Session> session;
    HWND owner = nullptr;
    std::unique_ptr<ui::PageFrame> frame;
};

}  // namespace symbology_test
