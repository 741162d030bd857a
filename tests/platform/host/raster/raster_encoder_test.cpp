// The raster encoder: its call sequence, the GeoTIFF it writes read back,
// refused inputs and arguments, and a failed encode that leaves the older
// output and no temporary file.
#include "platform/host/raster/RasterEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/host/iids.h"
#include "platform/win32/paths.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

using namespace hostraster;
namespace fs = std::filesystem;

namespace {

const fs::path kTif = fs::path(QUILLON_TEST_DATA_DIR) / "raster" / "L7_ETMs.tif";

// A failed open is reported with the file name but does not stop the test; the caller then gets
// whatever reference the call left.
Ref<RasterDataset> Open(const std::string& file) {
    Ref<RasterDataset> ds;
    EXPECT_EQ(OpenRasterDataset(win32::FromHostPath(file), ds), S_OK) << file;
    return ds;
}

// Copies the samples out, since the raster is released on return. The size is width * height *
// bands at one byte per sample, widened to size_t before multiplying. A failed export gives an
// empty vector.
std::vector<std::uint8_t> Pixels(const RasterDataset& ds, const std::vector<int>& bands) {
    Ref<Raster> r;
    EXPECT_EQ(ExportRaster(ds, bands, r), S_OK);
    return r ? std::vector<std::uint8_t>(r->Pixels(), r->Pixels() + static_cast<size_t>(r->Width()) * r->Height() * r->Bands())
             : std::vector<std::uint8_t>{};
}

// A band list in the form SetBands takes: a VARIANT that owns a one-dimensional SAFEARRAY. The
// element type can be changed to show that SetBands checks it.
struct BandList {
    VARIANT v;
    explicit BandList(const std::vector<LONG>& bands, VARTYPE type = VT_I4) {
        VariantInit(&v);
        v.vt = VT_ARRAY | type;
        v.parray = SafeArrayCreateVector(type, 0, static_cast<ULONG>(bands.size()));
        for (LONG i = 0; i < static_cast<LONG>(bands.size()); ++i) {
            LONG b = bands[static_cast<size_t>(i)];
            SHORT s = static_cast<SHORT>(b);
            // SafeArrayPutElement copies as many bytes as the array's element type has, so the
            // pointer must lead to a variable of that width: a LONG for VT_I4, otherwise a SHORT.
            SafeArrayPutElement(v.parray, &i, type == VT_I4 ? static_cast<void*>(&b) : static_cast<void*>(&s));
        }
    }
    // Clearing the VARIANT also frees the array in it.
    ~BandList() { VariantClear(&v); }
};

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(RasterEncoder, WritesTheChosenBandsAsGeoTiffReadBack) {
    testsupport::TempDir dir("enc");
    Ref<RasterDataset> source = Open(kTif.string());
    // The encoder counts bands from 0 and the dataset from 1, so {5, 3, 4} has to yield source
    // bands 6, 4 and 5, in that order.
    struct Case {
        std::vector<LONG> bands;
        std::vector<int> expected;  // 1-based bands of the source
    } cases[] = {{{0, 1, 2}, {1, 2, 3}}, {{0}, {1}}, {{5, 3, 4}, {6, 4, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.front());
        Ref<RasterEncoder> enc = hostgp::Make<RasterEncoder>();
        void* itf = nullptr;
        ASSERT_EQ(enc->QueryInterface(IID_IHostRasterEncoder, &itf), S_OK);
        // Gives back the reference QueryInterface added; enc keeps the object alive.
        static_cast<IUnknown*>(itf)->Release();
        enc->SetInput(source);
        ASSERT_EQ(enc->Status(), kEncoderReady);
        ASSERT_EQ(enc->SetCompressionRatio(20.0f), S_OK);
        BandList bands(c.bands);
        ASSERT_EQ(enc->SetBands(bands.v), S_OK);
        ASSERT_EQ(enc->Encode(u"out.sid", dir.Win()), S_OK);
        // The output is the only file left, so nothing temporary remains after a success.
        EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"out.sid"});
        const std::string info = testsupport::CommandOutput("gdalinfo '" + dir.File("out.sid") + "'");
        // The driver is recognized from the content: the file is a GeoTIFF although its name ends
        // in .sid.
        EXPECT_NE(info.find("Driver: GTiff"), std::string::npos);
        EXPECT_NE(info.find("EPSG\",31985"), std::string::npos);
        EXPECT_NE(info.find("COMPRESSION=DEFLATE"), std::string::npos);
        Ref<RasterDataset> back = Open(dir.File("out.sid"));
        ASSERT_EQ(back->BandCount(), static_cast<int>(c.bands.size()));
        EXPECT_EQ(back->Extent(), source->Extent());
        std::vector<int> all;
        for (int b = 1; b <= back->BandCount(); ++b) all.push_back(b);
        // An exact comparison is possible because DEFLATE loses nothing, whatever compression
        // ratio was set.
        EXPECT_EQ(Pixels(*back, all), Pixels(*source, c.expected));
    }
}

TEST(RasterEncoder, RefusesOutOfSequenceAndBadArguments) {
    testsupport::TempDir dir("enc");
    Ref<RasterEncoder> enc = hostgp::Make<RasterEncoder>();
    EXPECT_EQ(enc->Status(), kEncoderNoInput);
    // Encoding without an input is a matter of sequence, so it gives E_UNEXPECTED, while bad
    // arguments give E_INVALIDARG.
    EXPECT_EQ(enc->Encode(u"a.sid", dir.Win()), E_UNEXPECTED);
    EXPECT_EQ(enc->SetBands(BandList({0}).v), E_INVALIDARG);  // no input yet
    enc->SetInput(Open(kTif.string()));
    // NaN needs its own row: it compares false with everything, so a check for ratio <= 0 alone
    // would let it through.
    for (float ratio : {0.0f, -1.0f, std::nanf("")}) EXPECT_EQ(enc->SetCompressionRatio(ratio), E_INVALIDARG) << ratio;
    // Band 5 is accepted in the test above, so 6 is the first index past the end.
    EXPECT_EQ(enc->SetBands(BandList({6}).v), E_INVALIDARG);
    EXPECT_EQ(enc->SetBands(BandList({-1}).v), E_INVALIDARG);
    EXPECT_EQ(enc->SetBands(BandList({}).v), E_INVALIDARG);
    EXPECT_EQ(enc->SetBands(BandList({0}, VT_I2).v), E_INVALIDARG);
    // The name has to be a plain file name: empty names and names with either kind of separator
    // are refused, which keeps the output inside the given folder.
    for (const char16_t* name : {u"", u"a\\b.sid", u"../b.sid"}) EXPECT_EQ(enc->Encode(name, dir.Win()), E_INVALIDARG);
    EXPECT_TRUE(Names(dir.Path()).empty());

    // 16-bit bands are refused (status 0).
    ASSERT_EQ(std::system(("gdal_translate -q -ot UInt16 -b 1 '" + kTif.string() + "' '" + dir.File("w.tif") + "'").c_str()), 0);
    // A new input replaces the accepted one and its status, so the encoder cannot fall back on the
    // earlier dataset.
    enc->SetInput(Open(dir.File("w.tif")));
    EXPECT_EQ(enc->Status(), kEncoderRefused);
    EXPECT_EQ(enc->Encode(u"w.sid", dir.Win()), E_UNEXPECTED);
}

TEST(RasterEncoder, FailedEncodeLeavesTheOlderOutputAndNoTemporary) {
    testsupport::TempDir dir("enc");
    Ref<RasterEncoder> enc = hostgp::Make<RasterEncoder>();
    enc->SetInput(Open(kTif.string()));
    // The name is taken by a folder with content: the file cannot be put there.
    fs::create_directories(dir.File("taken.sid"));
    // The file inside lets the test see that the folder's content survives the failed encode.
    dir.Write("taken.sid/keep", "older");
    EXPECT_EQ(enc->Encode(u"taken.sid", dir.Win()), E_FAIL);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"taken.sid"});
    EXPECT_EQ(Names(dir.File("taken.sid")), std::vector<std::string>{"keep"});
    // A missing folder.
    EXPECT_EQ(enc->Encode(u"x.sid", dir.Win("missing")), E_FAIL);
    // The encoder does not create a missing output folder.
    EXPECT_FALSE(fs::exists(dir.File("missing")));
}
