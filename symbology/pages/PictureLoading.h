// Pictures for the picture symbol pages: BMP and EMF files read into OLE
// pictures, the bitmap's depth and colours, the size warning, and the
// folder of the last picture in the user's settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/picture.h"
#include "platform/com/ptr.h"
#include "platform/gdi/image_files.h"
#include "platform/win32/types.h"

namespace symbology {

struct PictureFile {
    _com_ptr_t<IPictureDisp> picture;
    bool bitmap = false;  // else an enhanced metafile
    int bitsPerPixel = 0;
    int width = 0, height = 0;
    // The bitmap's colours (0x00BBGGRR), each once, in the order met; empty
    // with `manyColors` for more than 256.
    std::vector<COLORREF> colors;
    bool manyColors = false;
};

// The distinct colours of the pixels (0x00BBGGRR), each once, in the order
// met; none with `many` once there are more than 256.
void CollectPictureColors(const gdi::Image& image, std::vector<COLORREF>& colors, bool& many);

// The bytes as a BMP (`bitmap`) or an EMF picture. False, `out` untouched,
// with the cause in `why`.
bool ReadPictureBytes(const std::uint8_t* data, std::size_t size, bool bitmap, PictureFile& out, std::string& why);

// The file: a BMP when `ext` is "bmp" (any case), else an EMF. False, `out`
// untouched, with `why` naming the file and the cause (a folder, a file
// that cannot be read, a damaged picture).
bool ReadPictureFile(const std::u16string& path, const std::u16string& ext, PictureFile& out, std::u16string& why);

// The size warning of a bitmap (ids of the texts): 2089 for more than 256
// colours (the line page: more than 8 bits a pixel), 2088 for a side above
// 512 pixels, both joined by a line break; empty for none.
std::u16string PictureSizeWarning(const PictureFile& picture, bool line, HINSTANCE strings);

// The folder the picture dialog opens in: the stored last picture folder
// when it still exists, else the style folder's "Pictures" when it exists,
// else the user's home folder.
std::u16string InitialPictureFolder();
// Stores the folder of `path` (up to its last separator) as the last
// picture folder; nothing for a path without one.
void RememberPictureFolder(const std::u16string& path);

}  // namespace symbology
