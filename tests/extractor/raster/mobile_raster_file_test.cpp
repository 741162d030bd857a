// The mobile raster layer file: byte layouts, the writer's states and the
// size limit of its 32-bit offsets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "extractor/raster/MobileRasterFile.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace dda {
namespace {

namespace fs = std::filesystem;

// A raster whose image is a given byte string.
class BytesRaster : public IDDARaster {
public:
    explicit BytesRaster(std::vector<BYTE> bytes) : image(std::move(bytes)) {}
    // The sizes are placeholders, as these tests look at nothing but the image bytes.
    std::int32_t GetWidth() override { return 1; }
    std::int32_t GetHeight() override { return 1; }
    // The pointer leads into the member, so it holds as long as the raster lives and image is not
    // changed.
    const BYTE* GetImage(int, std::int32_t* count) override {
        *count = static_cast<std::int32_t>(image.size());
        return image.data();
    }
    void GetExtent(CDoubleBox8*) override {}
    IDDARaster* Clip(const CDoubleBox8*) override { return nullptr; }
    void SetSize(std::int32_t, std::int32_t) override {}
    std::vector<BYTE> image;
};

// The fill byte tells the tiles of one file apart and makes the borders of a block visible.
DDAPtr<IDDARaster> Tile(size_t size, BYTE fill) {
    return DDAPtr<IDDARaster>::Attach(NewDDA<BytesRaster>(std::vector<BYTE>(size, fill)));
}

std::uint32_t U32(const std::vector<BYTE>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

struct RasterFile : ::testing::Test {
    testsupport::TempDir scratch{"dda_mrl"};
    fs::path path{scratch.File("raster.bin")};
    std::u16string wpath = win32::FromHostPath(path.string());
    // Reads the file anew at each call. A missing file gives an empty vector, so the size checks
    // must come before any indexing.
    std::vector<BYTE> Bytes() const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static DDAPtr<DDAMobileRasterLayerWriterFile> Writer() {
        return DDAPtr<DDAMobileRasterLayerWriterFile>::Attach(NewDDA<DDAMobileRasterLayerWriterFile>());
    }
};

TEST_F(RasterFile, OneTileOf1000Bytes) {
    auto w = Writer();
    w->Open(wpath.c_str());
    w->WriteTile(Tile(1000, 0xAB).get(), 0);
    w->Close();
    const std::vector<BYTE> b = Bytes();
    // The offset of the index takes 4 bytes, the tile 4 + 1000, the lead entry 5 and the tile's
    // entry 5.
    ASSERT_EQ(b.size(), 1018u);
    EXPECT_EQ(U32(b, 0), 1008u);  // 4 + 4 + 1000
    EXPECT_EQ(U32(b, 4), 1000u);
    EXPECT_EQ(b[8], 0xAB);
    EXPECT_EQ(b[1007], 0xAB);
    for (size_t i = 1008; i < 1013; ++i) EXPECT_EQ(b[i], 0) << i;  // lead entry
    EXPECT_EQ(U32(b, 1013), 4u);
    EXPECT_EQ(b[1017], 0);
}

TEST_F(RasterFile, RootAndChildIndexEntries) {
    const size_t l0 = 37, l1 = 5;
    auto w = Writer();
    w->Open(wpath.c_str());
    w->WriteTile(Tile(l0, 1).get(), 1);
    w->WriteTile(Tile(l1, 2).get(), 0);
    w->Close();
    const std::vector<BYTE> b = Bytes();
    // The 12 bytes are the offset at the start and one length per tile, so the index begins at 54
    // and the file ends at 69.
    const size_t index = 12 + l0 + l1;
    ASSERT_EQ(U32(b, 0), index);
    ASSERT_EQ(b.size(), index + 5 + 10);
    EXPECT_EQ(U32(b, index + 5), 4u);
    EXPECT_EQ(b[index + 9], 1);
    // The second block starts behind the first one's length and image: 4 + 4 + 37 = 45.
    EXPECT_EQ(U32(b, index + 10), 8 + l0);
    EXPECT_EQ(b[index + 14], 0);
    // No count is stored: a reader takes it from the file size, here (69 - 54 - 5) / 5 = 2.
    EXPECT_EQ((b.size() - index - 5) / 5, 2u);  // the tile count
}

TEST_F(RasterFile, StatesAndTheirErrors) {
    // The writer throws a pointer to its text. An exception of another type is not caught here and
    // fails the test.
    auto expectThrow = [](auto&& call, const std::u16string& text) {
        try {
            call();
            ADD_FAILURE() << "no throw";
        } catch (const WCHAR* thrown) {
            EXPECT_EQ(std::u16string(thrown), text);
        }
    };
    {
        auto w = Writer();
        expectThrow([&] { w->Close(); }, u"File not opened");  // never opened
        expectThrow([&] { w->WriteTile(Tile(1, 0).get(), 0); }, u"File not opened");
    }  // destroying a writer never opened touches nothing
    // Constructing and releasing a writer creates no file; that is left to Open.
    EXPECT_FALSE(fs::exists(path));

    auto w = Writer();
    w->Open(wpath.c_str());
    // The refused second Open does not disturb the file in progress, which the Close below still
    // completes.
    expectThrow([&] { w->Open(wpath.c_str()); }, u"File already opened");
    w->Close();
    w->Close();  // a second close does nothing
    // The offset 4 points straight at the lead entry of five zeros.
    EXPECT_EQ(Bytes(), (std::vector<BYTE>{4, 0, 0, 0, 0, 0, 0, 0, 0}));  // no tiles: 9 bytes
    // After Close the writer reports the same error as one that was never opened.
    expectThrow([&] { w->WriteTile(Tile(1, 0).get(), 0); }, u"File not opened");

    const std::u16string bad = win32::FromHostPath(scratch.File("no_such_dir_x/a.bin"));
    expectThrow([&] { Writer()->Open(bad.c_str()); }, u"Can't create file");
}

TEST_F(RasterFile, MasksCanBeAmendedUntilTheIndexIsWritten) {
    auto w = Writer();
    w->Open(wpath.c_str());
    w->WriteTile(Tile(2, 1).get(), 15);
    w->WriteTile(Tile(2, 2).get(), 0);
    // The arguments are the tile's position in writing order and its new mask: the first tile's 15
    // becomes 1.
    w->SetChildMask(0, 1);
    w->SetChildMask(9, 1);  // no such tile: nothing changes
    w->Close();
    const std::vector<BYTE> b = Bytes();
    // Five bytes of lead entry and four of offset come before the first mask; the second follows
    // five bytes later.
    EXPECT_EQ(b[U32(b, 0) + 9], 1);
    EXPECT_EQ(b[U32(b, 0) + 14], 0);
    try {
        // Close has written the index, so a late change is refused and not silently lost.
        w->SetChildMask(0, 3);
        ADD_FAILURE() << "no throw";
    } catch (const WCHAR* text) {
        EXPECT_EQ(std::u16string(text), u"File not opened");
    }
}

TEST_F(RasterFile, ReleaseCompletesTheFile) {
    {
        auto w = Writer();
        // Close is not called: releasing the writer at the end of the block has to write the index
        // and the offset at the start.
        w->Open(wpath.c_str());
        w->WriteTile(Tile(3, 7).get(), 0);
    }
    const std::vector<BYTE> b = Bytes();
    ASSERT_EQ(b.size(), 4u + 7 + 10);
    EXPECT_EQ(U32(b, 0), 11u);
}

TEST_F(RasterFile, TileThatWouldPassTheLimitIsRefusedWholeAndTheRestStays) {
    auto w = Writer();
    // 4 + (4 + 20) + 5 + 5 = 38 bytes for one tile of 20.
    w->SetSizeLimit(38);
    w->Open(wpath.c_str());
    w->WriteTile(Tile(20, 9).get(), 0);
    try {
        w->WriteTile(Tile(1, 9).get(), 0);
        ADD_FAILURE() << "no throw";
    } catch (const WCHAR* text) {
        EXPECT_EQ(std::u16string(text), u"File too large");
    }
    w->Close();
    const std::vector<BYTE> b = Bytes();
    // The refused tile left neither a length nor an index entry: the index starts at 28, right
    // behind the first block, and the file closes at exactly the limit.
    ASSERT_EQ(b.size(), 38u);
    EXPECT_EQ(U32(b, 0), 28u);
    EXPECT_EQ(U32(b, 33), 4u);
    // This is the largest offset that the four-byte fields can hold.
    EXPECT_EQ(DDAMobileRasterLayerWriterFile::kFormatLimit, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace dda
