// Fixture and helpers of the drawing tests: a DC over a fresh bitmap, and
// no object of the test left at its end.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gditest {

class Gdi : public ::testing::Test {
protected:
    void SetUp() override { before_ = gdi::LiveObjects(); }
    void TearDown() override {
        for (auto& [dc, old] : surfaces_) {
            SelectObject(dc, old);
            DeleteDC(dc);
        }
        for (HANDLE o : objects_) EXPECT_TRUE(DeleteObject(o));
        EXPECT_EQ(gdi::LiveObjects(), before_) << gdi::DescribeLiveObjects();
    }
    // A memory DC holding a new bitmap of the depth, cleared to `fill`
    // (32 bits) or 0.
    HDC Surface(int w, int h, int bpp = 32, COLORREF fill = RGB(0, 0, 0), HBITMAP* bitmap = nullptr) {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP b = CreateBitmap(w, h, 1, static_cast<UINT>(bpp), nullptr);
        EXPECT_NE(b, nullptr);
        surfaces_.push_back({dc, SelectObject(dc, b)});
        objects_.push_back(b);
        if (bpp == 32 && fill != 0) {
            HBRUSH br = CreateSolidBrush(fill);
            RECT r{0, 0, w, h};
            FillRect(dc, &r, br);
            DeleteObject(br);
        }
        if (bitmap) *bitmap = b;
        return dc;
    }
    template <class H>
    H Keep(H h) {
        objects_.push_back(h);
        return h;
    }
    // Rows of '#' (not the background) and '.' (the background colour).
    static std::string Picture(HDC dc, int w, int h, COLORREF background) {
        std::string out;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) out += GetPixel(dc, x, y) == background ? '.' : '#';
            out += '\n';
        }
        return out;
    }

private:
    std::size_t before_ = 0;
    std::vector<std::pair<HDC, HGDIOBJ>> surfaces_;
    std::vector<HANDLE> objects_;
};

// The standard output of a command (run through the shell).
inline std::string Run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    if (status) *status = rc;
    return out;
}

}  // namespace gditest
