// A window drawn and compared with its reviewed image; UI_UPDATE_GOLDENS=1
// rewrites the image instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gdi/image_files.h"
#include "platform/ui/render.h"
#include "tests/support/TempDir.h"

namespace testsupport {

// golden: the image's path.
inline void ExpectLooksAsReviewed(HWND window, const std::string& golden) {
    const HBITMAP bitmap = ui::Render(window);
    ASSERT_NE(bitmap, nullptr);
    TempDir dir("reviewed-image");
    const bool update = std::getenv("UI_UPDATE_GOLDENS") != nullptr;
    const std::string actual = update ? golden : dir.Path() + "/" + golden.substr(golden.find_last_of('/') + 1);
    std::string why;
    ASSERT_TRUE(gdi::WritePng(bitmap, actual, why)) << why;
    DeleteObject(bitmap);
    gdi::Image want, got;
    ASSERT_TRUE(gdi::ReadImageFile(golden, want, why)) << why;
    ASSERT_TRUE(gdi::ReadImageFile(actual, got, why)) << why;
    EXPECT_TRUE(got.argb == want.argb && got.width == want.width && got.height == want.height)
        << "differs from " << golden;
}

}  // namespace testsupport
