// A fresh window layer per test, the failures the test's own; window
// classes of the framework unregistered at the end; a plain window class.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/atl/window.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls/listview.h"
#include "platform/ui/render.h"
#include "platform/ui/test/session.h"

namespace surveyui {

inline constexpr const char16_t* kPlainClass = u"SurveyTestPlain";

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::test::SetFailureReporter([](const std::string& s) { ADD_FAILURE() << s; });
        session = std::make_unique<ui::test::Session>();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
        wc.lpszClassName = kPlainClass;
        ASSERT_NE(RegisterClassExW(&wc), 0);
    }
    void TearDown() override {
        session->RunUntilIdle();
        UnregisterClassW(kPlainClass, nullptr);
        atl::UnregisterWindowClasses();
        session->Finish();
        session.reset();
        ui::test::SetFailureReporter(nullptr);
    }
    HWND Plain(const char16_t* text, DWORD style, int x, int y, int w, int h, HWND parent = nullptr, int id = 0) {
        return CreateWindowExW(0, kPlainClass, text, style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
    std::unique_ptr<ui::test::Session> session;
};

// The pixel of a bitmap at (x, y).
inline COLORREF PixelAt(HBITMAP bitmap, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

// A scenario's output against its golden file; with UI_UPDATE_GOLDENS set
// the file is written instead.
inline void ExpectGolden(const std::string& path, const std::string& out) {
    if (std::getenv("UI_UPDATE_GOLDENS")) {
        std::ofstream(path, std::ios::binary) << out;
        return;
    }
    std::ifstream g(path, std::ios::binary);
    EXPECT_EQ(out, std::string((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>()));
}

// The text of a cell of a report list.
inline std::u16string ListCellText(HWND list, int row, int column) {
    char16_t buf[128] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buf;
    item.cchTextMax = 128;
    const auto n = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return std::u16string(buf, static_cast<std::size_t>(n));
}

}  // namespace surveyui
