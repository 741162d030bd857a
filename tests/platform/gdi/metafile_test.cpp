// Metafiles: each record drawn as its call would draw it, the bounds mapped
// onto the frame, and any other record refused by its type.
#include <random>

#include "platform/gdi/image_files.h"
#include "platform/win32/bytes.h"
#include "tests/platform/gdi/GdiTest.h"

namespace {

using gditest::Gdi;

struct Emf {
    win32::ByteWriter w;
    int records = 0;
    Emf() {
        w.U32(1);
        w.U32(88);
        for (std::uint32_t v : {0u, 0u, 19u, 19u}) w.U32(v);  // bounds, inclusive
        for (int i = 0; i < 4; ++i) w.U32(0);                 // frame
        w.U32(0x464D4520);
        w.U32(0x10000);
        w.U32(0);  // bytes, patched
        w.U32(0);  // records, patched
        w.U16(4);  // handles
        w.U16(0);
        for (int i = 0; i < 3; ++i) w.U32(0);
        for (int i = 0; i < 4; ++i) w.U32(0);
        ++records;
    }
    void Record(std::uint32_t type, std::initializer_list<std::uint32_t> fields) {
        w.U32(type);
        w.U32(static_cast<std::uint32_t>(8 + 4 * fields.size()));
        for (std::uint32_t f : fields) w.U32(f);
        ++records;
    }
    std::vector<std::uint8_t> Take() {
        Record(14, {0, 16, 20});
        std::vector<std::uint8_t> b = w.Take();
        for (int i = 0; i < 4; ++i) {
            b[48 + i] = static_cast<std::uint8_t>(b.size() >> (8 * i));
            b[52 + i] = static_cast<std::uint8_t>(static_cast<unsigned>(records) >> (8 * i));
        }
        return b;
    }
};

std::vector<std::uint8_t> SamplePicture() {
    Emf e;
    e.Record(38, {1, PS_SOLID, 1, 0, RGB(255, 0, 0)});
    e.Record(39, {2, BS_SOLID, RGB(0, 0, 255), 0});
    e.Record(37, {1});
    e.Record(37, {2});
    e.Record(43, {2, 2, 10, 8});
    e.Record(86, {0, 0, 0, 0, 3, 12 | 1u << 16, 18 | 1u << 16, 15 | 9u << 16});
    e.Record(24, {RGB(0, 255, 0)});
    e.Record(18, {TRANSPARENT});
    // ExtTextOutW: bounds, mode, scales, reference (1, 10), 2 units at 76.
    e.Record(84, {0, 0, 0, 0, 1, 0, 0, 1, 10, 2, 76, 0, 0, 0, 0, 0, 0, 'A' | 'b' << 16});
    e.Record(40, {1});  // deleted while selected: the stock pen steps in
    return e.Take();
}

TEST_F(Gdi, MetafileRecordsDrawAsTheirCalls) {
    const std::vector<std::uint8_t> emf = SamplePicture();
    HBITMAP played, direct;
    HDC a = Surface(20, 20, 32, 0, &played);
    std::string why;
    ASSERT_TRUE(gdi::PlayMetafile(a, emf.data(), emf.size(), RECT{0, 0, 20, 20}, why)) << why;
    EXPECT_EQ(GetCurrentObject(a, OBJ_PEN), GetStockObject(BLACK_PEN));  // the DC's state back

    HDC b = Surface(20, 20, 32, 0, &direct);
    HPEN pen = Keep(CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
    HBRUSH brush = Keep(CreateSolidBrush(RGB(0, 0, 255)));
    const int saved = SaveDC(b);
    SelectObject(b, pen);
    SelectObject(b, brush);
    Rectangle(b, 2, 2, 10, 8);
    const POINT tri[] = {{12, 1}, {18, 1}, {15, 9}};
    Polygon(b, tri, 3);
    SetTextColor(b, RGB(0, 255, 0));
    SetBkMode(b, TRANSPARENT);
    TextOutW(b, 1, 10, u"Ab", 2);
    RestoreDC(b, saved);
    EXPECT_EQ(gdi::PixelHash(played), gdi::PixelHash(direct));
    EXPECT_EQ(GetPixel(a, 2, 2), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(a, 4, 4), RGB(0, 0, 255));

    // Into a frame twice the size: the rectangle's corner moves with it.
    HDC c = Surface(40, 40);
    ASSERT_TRUE(gdi::PlayMetafile(c, emf.data(), emf.size(), RECT{0, 0, 40, 40}, why)) << why;
    EXPECT_EQ(GetPixel(c, 4, 4), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(c, 3, 3), RGB(0, 0, 0));
}

TEST_F(Gdi, MetafileRefusesOtherRecordsByType) {
    Emf e;
    e.Record(38, {1, PS_SOLID, 1, 0, 0});
    e.Record(2, {0, 0, 0, 0, 0});  // a Bezier curve
    const std::vector<std::uint8_t> emf = e.Take();
    HDC dc = Surface(8, 8);
    std::string why;
    EXPECT_FALSE(gdi::PlayMetafile(dc, emf.data(), emf.size(), RECT{0, 0, 8, 8}, why));
    EXPECT_EQ(why, "metafile cannot draw record type 2");
    // Cut records and indices past the table fail cleanly too.
    std::vector<std::uint8_t> cut = SamplePicture();
    cut.resize(cut.size() - 30);
    EXPECT_FALSE(gdi::PlayMetafile(dc, cut.data(), cut.size(), RECT{0, 0, 8, 8}, why));
    Emf far;
    far.Record(39, {9, BS_SOLID, 0, 0});
    const std::vector<std::uint8_t> f = far.Take();
    EXPECT_FALSE(gdi::PlayMetafile(dc, f.data(), f.size(), RECT{0, 0, 8, 8}, why));
    EXPECT_NE(why.find("outside the header's table"), std::string::npos) << why;
}

}  // namespace

namespace {

// Mutated metafiles and images never read past their bytes nor leave
// objects behind (run under the sanitizers too).
TEST_F(Gdi, MutatedInputsFailCleanly) {
    std::mt19937 rng(42);
    const std::vector<std::uint8_t> seed = SamplePicture();
    HDC dc = Surface(16, 16);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> b = seed;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < edits; ++i) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
        if (rng() % 8 == 0) b.resize(rng() % b.size());
        std::string why;
        gdi::PlayMetafile(dc, b.data(), b.size(), RECT{0, 0, 16, 16}, why);
        std::vector<gdi::Image> images;
        win32::DibImage dib;
        gdi::ReadBmp(b.data(), b.size(), dib, why);
        gdi::ReadIco(b.data(), b.size(), images, why);
    }
}

}  // namespace
