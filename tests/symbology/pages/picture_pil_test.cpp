// The pictures the picture pages load, against python3-pil: BMPs that GDAL
// makes from a Landsat scene (band 1 as 8-bit grey; bands 3-2-1 as 24-bit)
// and 1- and 4-bit versions a PIL script writes. The depth, the size, the
// colours offered (PIL's getcolors) and the size warnings agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "platform/win32/paths.h"
#include "symbology/module/SelvaneModule.h"
#include "symbology/pages/PictureLoading.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

namespace {

// The path is put between single quotes in the shell commands below, so it may contain spaces but
// no single quote. The data folder comes from the build as a macro.
const std::string kScene = std::string(QUILLON_TEST_DATA_DIR) + "/raster/L7_ETMs.tif";

// Writes a 4-bit BMP (bottom-up, 16-colour palette) of the image quantized
// to 16 colours, and prints per file: name, bits, width, height, then
// "many" or the count and each colour as RRGGBB.
const char* const kScript = R"PY(
import struct, sys
from PIL import Image
folder = sys.argv[1]
grey = Image.open(folder + "/grey.bmp")
grey.convert("1").save(folder + "/one.bmp")
q = grey.convert("RGB").quantize(16)
pal = q.getpalette()[:48]
w, h = q.size
stride = ((w * 4 + 31) // 32) * 4
rows = []
px = q.load()
for y in range(h - 1, -1, -1):
    row = bytearray(stride)
    for x in range(w):
        row[x // 2] |= (px[x, y] & 15) << (0 if x % 2 else 4)
    rows.append(bytes(row))
data = b"".join(rows)
off = 14 + 40 + 64
head = struct.pack("<2sIHHI", b"BM", off + len(data), 0, 0, off)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(data), 2835, 2835, 16, 0)
palette = b"".join(struct.pack("BBBB", pal[3*i+2], pal[3*i+1], pal[3*i], 0) for i in range(16))
open(folder + "/four.bmp", "wb").write(head + info + palette + data)
for name in ["grey", "rgb300", "rgb600x400", "rgb600", "one", "four"]:
    im = Image.open(folder + "/" + name + ".bmp")
    bits = {"1": 1, "L": 8, "P": 8, "RGB": 24}[im.mode]
    if name == "four": bits = 4
    colours = im.convert("RGB").getcolors(256)
    line = "%s %d %d %d " % (name, bits, im.size[0], im.size[1])
    if colours is None:
        line += "many"
    else:
        line += "%d %s" % (len(colours), " ".join("%02X%02X%02X" % c for _, c in sorted(colours, key=lambda t: t[1])))
    print(line)
)PY";

// One line of the script's listing. When many is set, colours stays empty, just as the reader
// offers no colours for such a picture.
struct Expected {
    int bits = 0, width = 0, height = 0;
    bool many = false;
    std::set<COLORREF> colours;
};

TEST(PicturePil, DepthSizeColoursAndWarningsAgreeWithPil) {
    // Without Python or PIL the test is skipped. gdal_translate is not probed here; if it cannot
    // run, the ASSERT on its commands fails.
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-pil missing";
    testsupport::TempDir dir("picture-pil");
    const std::string d = dir.Path();
    // These commands must run before the script, which opens their files and derives one.bmp and
    // four.bmp from grey.bmp.
    for (const std::string& make : {
             "gdal_translate -q -of BMP -b 1 -outsize 600 400 '" + kScene + "' '" + d + "/grey.bmp'",
             "gdal_translate -q -of BMP -b 3 -b 2 -b 1 -outsize 300 300 '" + kScene + "' '" + d + "/rgb300.bmp'",
             "gdal_translate -q -of BMP -b 3 -b 2 -b 1 -outsize 600 400 '" + kScene + "' '" + d + "/rgb600x400.bmp'",
             "gdal_translate -q -of BMP -b 3 -b 2 -b 1 -outsize 600 600 '" + kScene + "' '" + d + "/rgb600.bmp'",
         })
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
    // The stream is a temporary and closes at the end of the statement, so Python reads a complete
    // script.
    std::ofstream(d + "/pil.py") << kScript;
    // Error output is merged into the listing, so a Python traceback appears in the message of the
    // size check below.
    const std::string listing = testsupport::CommandOutput("/usr/bin/python3 '" + d + "/pil.py' '" + d + "' 2>&1");
    std::map<std::string, Expected> expected;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        // count is read as text because it may be the word "many" instead of a number.
        std::string name, count;
        Expected e;
        in >> name >> e.bits >> e.width >> e.height >> count;
        if (count == "many") {
            e.many = true;
        } else {
            for (std::string hex; in >> hex;) {
                // The script prints red first, while a COLORREF holds red in its lowest byte:
                // 102030 becomes 0x00302010.
                const unsigned long rgb = std::stoul(hex, nullptr, 16);
                e.colours.insert(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
            }
            // Checks the parsing itself: a colour lost or read twice makes the set differ from the
            // count printed.
            EXPECT_EQ(e.colours.size(), std::stoul(count)) << line;
        }
        expected[name] = e;
    }
    // Fatal, because expected[c.name] below would quietly create an empty entry for a missing
    // name.
    ASSERT_EQ(expected.size(), 6u) << listing;

    const HINSTANCE strings = symbology::SelvaneOwnModule();
    const std::u16string big = u"The bitmap's width or height is greater then 512 pixels.  Only the first 512 pixels of the width and height will be used.";
    const std::u16string many = u"The bitmap contains more then 256 colors, it will be sampled down to 256 colors.";
    // Grey, one-bit and 4-bit pictures cannot exceed 256 colours, so at 600 x 400 only the size
    // text is due. rgb300 stays below 512 pixels and gets only the colour text.
    const struct Case {
        const char* name;
        std::u16string fill, line;  // the warnings of the fill and the line page
    } cases[] = {
        {"grey", big, big},
        {"rgb300", many, many},
        {"rgb600x400", many + u"\n" + big, many + u"\n" + big},
        {"rgb600", many + u"\n" + big, many + u"\n" + big},
        {"one", big, big},
        {"four", big, big},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Expected& e = expected[c.name];
        symbology::PictureFile picture;
        std::u16string why;
        ASSERT_TRUE(symbology::ReadPictureFile(win32::FromHostPath(d + "/" + c.name + ".bmp"), u"bmp", picture, why))
            << std::string(why.begin(), why.end());
        EXPECT_EQ(picture.bitsPerPixel, e.bits);
        EXPECT_EQ(picture.width, e.width);
        EXPECT_EQ(picture.height, e.height);
        // PIL also counts the colours of a one-bit picture, but the reader lists none, so the two
        // are not compared at this depth.
        if (e.bits == 1) {
            EXPECT_TRUE(picture.colors.empty());  // one-bit pictures offer the swap box instead
        } else {
            EXPECT_EQ(picture.manyColors, e.many);
            // The sets hide order and repeats; the size comparison after it catches a colour
            // offered twice. For a picture with too many colours both sides must be empty.
            EXPECT_EQ(std::set<COLORREF>(picture.colors.begin(), picture.colors.end()), e.colours);
            EXPECT_EQ(picture.colors.size(), e.colours.size());  // each once
        }
        EXPECT_EQ(symbology::PictureSizeWarning(picture, false, strings), c.fill);
        EXPECT_EQ(symbology::PictureSizeWarning(picture, true, strings), c.line);
    }
}

}  // namespace
