// Pictures of the picture symbol pages: the input read as a bitmap and as an
// enhanced metafile through the pages' own loading steps (the window layer's
// readers, the depth, the colours offered and the size warning). Every
// refusal must be clean; an accepted bitmap must tell a depth and at most
// 256 colours.
#include <cstdlib>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "symbology/pages/PictureLoading.h"

QUILLON_FUZZ_SEEDS(symbol_picture) {
    for (const char* name : {"bitmap1.bmp", "bitmap4.bmp", "bitmap8.bmp", "bitmap24.bmp"})
        w.Put("symbol_picture", fuzz::FileBytes(std::string(QUILLON_TEST_DATA_DIR "/rc/") + name));
}

QUILLON_FUZZ_TARGET(symbol_picture) {
    for (bool bitmap : {true, false}) {
        symbology::PictureFile picture;
        std::string why;
        if (!symbology::ReadPictureBytes(data, size, bitmap, picture, why)) {
            if (why.empty() || picture.picture) std::abort();
            continue;
        }
        if (!picture.picture || picture.colors.size() > 256 || (picture.manyColors && !picture.colors.empty()))
            std::abort();
        if (bitmap && picture.bitsPerPixel <= 0) std::abort();
        symbology::PictureSizeWarning(picture, false, nullptr);
        symbology::PictureSizeWarning(picture, true, nullptr);
    }
    return 0;
}
