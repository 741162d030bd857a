// BMP and ICO read and compared with python3-pil's decoding; PNG written,
// passed by pngcheck and decoded by python3-pil to the bitmap's pixels;
// headers that lie are refused.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

#include "platform/gdi/image_files.h"
#include "platform/win32/bytes.h"
#include "tests/platform/gdi/GdiTest.h"

namespace {

using gditest::Gdi;

// The directory carries the process id, so test processes running at the same time do not
// overwrite each other's files.
std::string Scratch(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / ("gdi_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

void Put(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before anyone reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// python3-pil's RGBA pixels of the file as hex words, one per pixel.
std::vector<std::uint32_t> PilPixels(const std::string& path, int& w, int& h) {
    const std::string out = gditest::Run(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1]).convert('RGBA'); "
        "print(im.size[0], im.size[1]); print(' '.join('%08x' % (a<<24|r<<16|g<<8|b) for r,g,b,a in im.getdata()))\" " +
        path);
    // The first two numbers are decimal and the words after them hexadecimal, each holding alpha,
    // red, green and blue from the top byte down, the layout of gdi::Image's argb. If the command
    // prints nothing the vector is empty and the callers' size checks fail.
    std::istringstream in(out);
    in >> w >> h;
    std::vector<std::uint32_t> px;
    std::string word;
    while (in >> word) px.push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
    return px;
}

// A BMP of w x h at the depth, rows padded to 4 bytes, colours from the
// seed; negative h: top-down.
std::vector<std::uint8_t> MakeBmp(int w, int h, int bpp, std::mt19937& rng) {
    const int rows = h < 0 ? -h : h;
    // Rounds the row's bits up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, so 151 /
    // 32 * 4 = 16 bytes, one of them padding.
    const std::size_t stride = (static_cast<std::size_t>(w) * bpp + 31) / 32 * 4;
    const std::size_t colors = bpp <= 8 ? std::size_t{1} << bpp : 0;
    win32::ByteWriter b;
    b.U16(0x4D42);
    // The total is the 14-byte file header, the 40-byte info header, the colour table and the
    // rows: 14 + 40 + 0 + 16 * 7 = 166 for 5 x 7 at 24 bits.
    b.U32(static_cast<std::uint32_t>(14 + 40 + colors * 4 + stride * rows));
    b.U32(0);
    b.U32(static_cast<std::uint32_t>(14 + 40 + colors * 4));
    b.U32(40);
    b.U32(static_cast<std::uint32_t>(w));
    // A negative height is stored as its two's complement bits, which the reader takes as signed
    // and so as top-down.
    b.U32(static_cast<std::uint32_t>(h));
    b.U16(1);
    b.U16(static_cast<std::uint16_t>(bpp));
    // Compression, image size, the two resolutions and the two colour counts. A used-colour count
    // of 0 means the full table of 2^bpp entries, which is what follows.
    for (int i = 0; i < 6; ++i) b.U32(0);
    for (std::size_t i = 0; i < colors; ++i) b.U32(rng() & 0xFFFFFF);
    for (int y = 0; y < rows; ++y) {
        for (std::size_t i = 0; i < stride; ++i) {
            // Padding bytes hold junk a reader must skip.
            b.U8(static_cast<std::uint8_t>(rng()));
        }
    }
    std::vector<std::uint8_t> out = b.Take();
    return out;
}

TEST_F(Gdi, BmpDepthsAndDirectionsMatchPil) {
    std::mt19937 rng(5);
    for (int bpp : {1, 4, 8, 24, 32})
        for (int h : {7, -7}) {
            const std::vector<std::uint8_t> bytes = MakeBmp(5, h, bpp, rng);  // 5 wide: rows padded
            const std::string path = Scratch("d" + std::to_string(bpp) + (h < 0 ? "t" : "b") + ".bmp");
            Put(path, bytes);
            gdi::Image ours;
            std::string why;
            ASSERT_TRUE(gdi::ReadImageFile(path, ours, why)) << why;
            int w = 0, hh = 0;
            std::vector<std::uint32_t> pil = PilPixels(path, w, hh);
            ASSERT_EQ(w, 5);
            ASSERT_EQ(hh, 7);
            ASSERT_EQ(pil.size(), 35u) << bpp << " " << h;
            // Both sides list pixels from the top row down, whatever the file's direction. The top
            // byte is masked off because the fourth byte of a 32-bit pixel is random here.
            for (int i = 0; i < 35; ++i)
                ASSERT_EQ(ours.argb[i] & 0xFFFFFF, pil[i] & 0xFFFFFF) << bpp << " " << h << " pixel " << i;
        }
}

std::vector<std::uint8_t> MakeIco(std::mt19937& rng) {
    // One 4 x 4, 24-bit image with a mask (the corner pixels transparent).
    win32::ByteWriter b;
    b.U16(0);
    b.U16(1);
    b.U16(1);
    // The info header, four colour rows of 4 * 3 = 12 bytes, and four mask rows of one bit per
    // pixel padded to 4 bytes: 104 in all.
    const std::uint32_t imageBytes = 40 + 4 * 12 + 4 * 4;
    b.U8(4);
    b.U8(4);
    b.U8(0);
    b.U8(0);
    b.U16(1);
    b.U16(24);
    b.U32(imageBytes);
    // The image starts right after the 6-byte directory header and its single 16-byte entry.
    b.U32(22);
    b.U32(40);
    b.U32(4);
    // The height in an icon's info header counts the colour rows and the mask rows together, so a
    // 4-high image says 8.
    b.U32(8);
    b.U16(1);
    b.U16(24);
    for (int i = 0; i < 6; ++i) b.U32(0);
    for (int i = 0; i < 48; ++i) b.U8(static_cast<std::uint8_t>(rng()));
    // The low byte is written first and its top bit is the leftmost pixel, so 0x90, binary
    // 10010000, marks columns 0 and 3. The pattern is the same upside down, so the bottom-up row
    // order does not change it.
    for (int y = 0; y < 4; ++y) b.U32(y == 0 || y == 3 ? 0x90 : 0x00);  // bits 0 and 3 of the row
    return b.Take();
}

TEST_F(Gdi, IcoMatchesPil) {
    std::mt19937 rng(6);
    const std::string path = Scratch("i.ico");
    Put(path, MakeIco(rng));
    gdi::Image ours;
    std::string why;
    ASSERT_TRUE(gdi::ReadImageFile(path, ours, why)) << why;
    int w = 0, h = 0;
    const std::vector<std::uint32_t> pil = PilPixels(path, w, h);
    ASSERT_EQ(pil.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(ours.argb[i] >> 24, pil[i] >> 24) << i;
        // Colour is compared only where the pixel is opaque; under the mask it has no visible
        // meaning and decoders may differ.
        if (pil[i] >> 24) {
            EXPECT_EQ(ours.argb[i] & 0xFFFFFF, pil[i] & 0xFFFFFF) << i;
        }
    }
    EXPECT_EQ(ours.argb[0] >> 24, 0u);
}

TEST_F(Gdi, WrittenPngPassesPngcheckAndDecodesToThePixels) {
    for (int bpp : {32, 1}) {
        HBITMAP b;
        // 37 is not a multiple of 8, so 1-bit rows end inside a byte: four full bytes and five
        // bits.
        HDC dc = Surface(37, 11, bpp, 0, &b);
        std::mt19937 rng(7);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 37; ++x) SetPixel(dc, x, y, rng() & 0xFFFFFF);
        const std::string path = Scratch("w" + std::to_string(bpp) + ".png");
        std::string why;
        ASSERT_TRUE(gdi::WritePng(b, path, why)) << why;
        // The echo runs only if pngcheck exits with success, so "ok" is its verdict.
        EXPECT_EQ(gditest::Run("pngcheck -q " + path + " >/dev/null 2>&1 && echo ok"), "ok\n");
        int w = 0, h = 0;
        const std::vector<std::uint32_t> pil = PilPixels(path, w, h);
        ASSERT_EQ(pil.size(), 37u * 11);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 37; ++x) {
                // The expected colour is read back from the DC instead of from rng, since the
                // 1-bit surface has turned the random colours into black or white. A COLORREF has
                // red in its low byte, so RGB(1, 2, 3) must be reordered to 0x010203.
                const COLORREF c = GetPixel(dc, x, y);
                const std::uint32_t rgb = GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
                ASSERT_EQ(pil[y * 37 + x], 0xFF000000u | rgb) << x << "," << y;
            }
        // Our reader reads our writer.
        gdi::Image back;
        ASSERT_TRUE(gdi::ReadImageFile(path, back, why)) << why;
        EXPECT_EQ(back.argb, pil);
    }
}

TEST_F(Gdi, HeadersThatLieAreRefused) {
    std::mt19937 rng(8);
    const std::vector<std::uint8_t> good = MakeBmp(5, 7, 24, rng);
    // Overwrites four bytes of a copy, lowest first, so each case differs from a valid file in a
    // single field: offset 10 is the start of the pixels, 18 the width and 22 the height.
    auto patched = [&](std::size_t at, std::uint32_t v) {
        std::vector<std::uint8_t> b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* cause;
    };
    std::vector<std::uint8_t> cut = good;
    cut.resize(cut.size() - 1);
    std::vector<std::uint8_t> palette = MakeBmp(2, 2, 8, rng);
    // Offset 46 is the used-colour count; 300 is more than the 256 entries 8-bit pixels can
    // address.
    for (int i = 0; i < 4; ++i) palette[14 + 32 + i] = static_cast<std::uint8_t>(300 >> (8 * i));
    // The height 0x80000000 is the lowest 32-bit integer, whose negation does not fit the type.
    // Width 4000 needs 7 rows of 12000 bytes, far beyond the 166 there are.
    const Case cases[] = {
        {"width x height past the size", patched(18, 4000), "needs more than"},
        {"one byte short", cut, "needs more than"},
        {"negative height beyond top-down", patched(22, 0x80000000u), "pixels"},
        {"palette of 300", palette, "colour table of 300"},
        {"rows beyond the file", patched(10, 100000), "outside"},
    };
    for (const Case& c : cases) {
        const std::string path = Scratch("bad.bmp");
        Put(path, c.bytes);
        gdi::Image out;
        std::string why;
        EXPECT_FALSE(gdi::ReadImageFile(path, out, why)) << c.name;
        EXPECT_NE(why.find(path), std::string::npos) << why;
        EXPECT_NE(why.find(c.cause), std::string::npos) << c.name << ": " << why;
    }
    std::vector<std::uint8_t> ico = MakeIco(rng);
    // Byte 18 is the low byte of the entry's offset, which goes from 22 to 240 in a file of 126
    // bytes.
    ico[6 + 12] = 0xF0;  // the entry's offset far past the end
    std::vector<gdi::Image> images;
    std::string why;
    EXPECT_FALSE(gdi::ReadIco(ico.data(), ico.size(), images, why));
    EXPECT_NE(why.find("beyond the file"), std::string::npos) << why;
    // A PNG with a damaged checksum or bytes after its end.
    HBITMAP b;
    Surface(3, 3, 32, RGB(1, 2, 3), &b);
    const std::string path = Scratch("c.png");
    ASSERT_TRUE(gdi::WritePng(b, path, why));
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The intact bytes must pass first, so that the refusals below come from the one change each
    // makes.
    EXPECT_TRUE(gdi::ReadPng(png.data(), png.size(), nullptr, why)) << why;
    std::vector<std::uint8_t> longer = png;
    longer.push_back(0);
    EXPECT_FALSE(gdi::ReadPng(longer.data(), longer.size(), nullptr, why));
    // Byte 20 lies in the height field of the header chunk, so the chunk no longer matches its
    // stored checksum.
    png[20] ^= 1;
    EXPECT_FALSE(gdi::ReadPng(png.data(), png.size(), nullptr, why));
}

TEST_F(Gdi, LoadedBitmapDrawsThroughItsDrawingSide) {
    // A bitmap read from a BMP selected like any other.
    std::mt19937 rng(9);
    win32::DibImage dib;
    std::string why;
    const std::vector<std::uint8_t> bytes = MakeBmp(3, 2, 24, rng);
    ASSERT_TRUE(gdi::ReadBmp(bytes.data(), bytes.size(), dib, why)) << why;
    gdi::Image image;
    ASSERT_TRUE(gdi::ImageOfDib(dib, image));
    HBITMAP b = Keep(gdi::CreateBitmapOfImage(image));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    const COLORREF c = GetPixel(dc, 2, 1);
    // Pixel (2, 1) of a 3-wide image is index 1 * 3 + 2 = 5, the last one, so a wrong row order or
    // stride would show.
    EXPECT_EQ(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c), image.argb[5] & 0xFFFFFF);
    SelectObject(dc, old);
    DeleteDC(dc);
}

}  // namespace
