// A window's picture and tree dump against the reviewed files of
// tests/data/forms/png/.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"
#include "platform/ui/render.h"
#include "platform/ui/test/session.h"

namespace formstest {

inline std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The window's picture and tree dump against the reviewed files in
// tests/data/forms/png/ (UI_UPDATE_GOLDENS=1 rewrites them; look at them
// again before committing).
inline void ExpectRender(ui::test::Session& session, HWND window, const std::string& name) {
    const std::string base = std::string(QUILLON_TEST_DATA_DIR) + "/forms/png/" + name;
    HBITMAP bmp = ui::Render(window);
    ASSERT_NE(bmp, nullptr);
    const std::string tree = session.Dump();
    std::string why;
    if (std::getenv("UI_UPDATE_GOLDENS")) {
        EXPECT_TRUE(gdi::WritePng(bmp, base + ".png", why)) << why;
        std::ofstream(base + ".tree", std::ios::binary) << tree;
    }
    EXPECT_EQ(tree, ReadText(base + ".tree")) << base << ".tree";
    gdi::Image image;
    ASSERT_TRUE(gdi::ReadImageFile(base + ".png", image, why)) << why;
    HBITMAP golden = gdi::CreateBitmapOfImage(image);
    EXPECT_EQ(gdi::PixelHash(bmp), gdi::PixelHash(golden)) << "the render differs from " << base << ".png";
    DeleteObject(golden);
    DeleteObject(bmp);
}

}  // namespace formstest
