// Renders compared with reviewed PNGs in tests/data/survey/png/
// (UI_UPDATE_GOLDENS=1 rewrites them; look at them before committing).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"

namespace surveyui {

// Compares a bitmap with its stored PNG by pixel hash, or in update mode overwrites the PNG and
// compares nothing.
inline void ExpectPng(HBITMAP rendered, const std::string& name) {
    const std::string path = std::string(QUILLON_TEST_DATA_DIR) + "/survey/png/" + name + ".png";
    std::string why;
    // Only the variable's presence counts, so a value of 0 also rewrites.
    if (std::getenv("UI_UPDATE_GOLDENS")) {
        ASSERT_TRUE(gdi::WritePng(rendered, path, why)) << why;
        return;
    }
    gdi::Image image;
    // A failed ASSERT leaves this function only; the calling test goes on.
    ASSERT_TRUE(gdi::ReadImageFile(path, image, why)) << path << ": " << why;
    HBITMAP golden = gdi::CreateBitmapOfImage(image);
    const bool same = gdi::PixelHash(golden) == gdi::PixelHash(rendered);
    // Only the bitmap created here is deleted; the caller keeps rendered.
    DeleteObject(golden);
    if (!same) {
        const std::string actual = std::string(QUILLON_TEST_HELPER_DIR) + "/" + name + ".actual.png";
        gdi::WritePng(rendered, actual, why);
        ADD_FAILURE() << name << " differs from " << path << "; actual written to " << actual;
    }
}

}  // namespace surveyui
