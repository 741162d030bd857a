// A window's render against its reviewed PNG in tests/data/handheld/png:
// written to the scratch folder (or, with UI_UPDATE_GOLDENS set, over the
// reviewed one) and compared pixel for pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gdi/image_files.h"
#include "platform/ui/render.h"

namespace dialogtest {

inline void ExpectRenderAsReviewed(HWND window, const std::string& file, const std::string& scratchFolder) {
    const HBITMAP bitmap = ui::Render(window);
    ASSERT_NE(bitmap, nullptr);
    const std::string golden = std::string(QUILLON_TEST_DATA_DIR "/handheld/png/") + file;
    const std::string actual = std::getenv("UI_UPDATE_GOLDENS") ? golden : scratchFolder + "/" + file;
    std::string why;
    const bool written = gdi::WritePng(bitmap, actual, why);
    DeleteObject(bitmap);
    ASSERT_TRUE(written) << why;
    gdi::Image want, got;
    ASSERT_TRUE(gdi::ReadImageFile(golden, want, why)) << why;
    ASSERT_TRUE(gdi::ReadImageFile(actual, got, why)) << why;
    EXPECT_TRUE(got.argb == want.argb && got.width == want.width && got.height == want.height) << "differs, see " << actual;
}

}  // namespace dialogtest
