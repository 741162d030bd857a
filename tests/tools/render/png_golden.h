// The pixels of a reviewed PNG, as the renders' hashes count them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image_files.h"

namespace rendertest {

// The PNG's pixel hash (0 when it cannot be read: the test fails) and its width.
inline std::uint64_t HashOfPng(const std::string& path, int* width) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gdi::Image image;
    std::string why;
    EXPECT_TRUE(gdi::ReadPng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &image, why))
        << path << ": " << why;
    HBITMAP bmp = gdi::CreateBitmapOfImage(image);
    const std::uint64_t hash = bmp ? gdi::PixelHash(bmp) : 0;
    if (bmp) DeleteObject(bmp);
    *width = image.width;
    return hash;
}

}  // namespace rendertest
