// A window's render against its reviewed PNG in tests/data/handheld/png
// (UI_UPDATE_GOLDENS set: written over the reviewed one).
#pragma once

#include <string>

#include "tests/support/ReviewedImage.h"

namespace dialogtest {

inline void ExpectRenderAsReviewed(HWND window, const std::string& file, const std::string& /*scratchFolder*/) {
    testsupport::ExpectLooksAsReviewed(window, std::string(QUILLON_TEST_DATA_DIR "/handheld/png/") + file);
}

}  // namespace dialogtest
