// The transfer object that the extension makes for automation: feature and
// raster layers written one by one, repeats and misses raised with their
// texts, failed exports answered as failures, and the map file at Finish.
#include "handheld/extension/FennicDataTransfer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "handheld/extension/FennicExtension.h"
#include "handheld/log/VzTransLog.h"
#include "handheld/transfer/ComText.h"
#include "platform/com/ptr.h"
#include "platform/host/geometry/interfaces.h"
#include "platform/host/iids.h"
#include "platform/win32/registry.h"
#include "tests/handheld/transfer/TransferFixtures.h"
#include "tests/support/HandheldSupport.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using hostcarto::Ref;

const std::string kTif = std::string(QUILLON_TEST_DATA_DIR) + "/raster/L7_ETMs.tif";

// Names the layer Scene, which differs from its file name, so a test can tell which of the two a
// result or an error text was built from: the export answers L7_ETMs.tif.sid, while the failure
// text contains Scene.
Ref<hostcarto::IRasterLayer> Raster(const std::string& file) {
    Ref<hostcarto::IRasterLayer> l = hostcarto::NewRasterLayer(win32::FromHostPath(file));
    l->SetName(u"Scene");
    return l;
}

// Gives each test a temporary folder and one extension, from which the transfer objects are made.
// Tests write below dir_ and compare what is on disk with what the calls answered.
class FennicDataTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_.File("appdata"));
        fs::create_directories(dir_.File("tmp"));
        // Both variables are set before the extension is created, so whatever it reads from them,
        // at creation or later, points into the test's folder.
        SetEnvironmentVariableW(u"APPDATA", dir_.Win("appdata").c_str());
        ::setenv("TMPDIR", dir_.File("tmp").c_str(), 1);
        IUnknown* p = nullptr;
        ASSERT_EQ(handheld::CreateFennicExtension(&p), S_OK);
        // Attach takes over the reference that the create call handed out without adding one;
        // assigning the raw pointer instead would add a second reference and leak the object.
        extension_.Attach(p);
    }
    void TearDown() override {
        // A null value deletes the variable, so later tests in the same process do not see a path
        // into a removed folder.
        SetEnvironmentVariableW(u"APPDATA", nullptr);
        ::unsetenv("TMPDIR");
    }
    // Asks the extension for a transfer into folder and returns it as the sole owner. A failed
    // create is reported but does not stop the test, and the pointer returned is then empty if out
    // stayed null.
    _com_ptr_t<IFennicDataTransfer> Transfer(bool createMap, IUnknown* map, const std::u16string& folder) {
        handheld::transfer::Bstr f(folder);
        IUnknown* out = nullptr;
        EXPECT_EQ(_com_ptr_t<IFennicTransfer>(extension_)->CreateDataTransfer(createMap ? VARIANT_TRUE : VARIANT_FALSE,
                                                                              map, f, &out),
                  S_OK);
        _com_ptr_t<IFennicDataTransfer> t;
        // A plain downcast with no QueryInterface: it holds only as long as CreateDataTransfer
        // returns the IUnknown base of the object's IFennicDataTransfer. Should that object come
        // to return another interface's IUnknown, this must become a query.
        t.Attach(static_cast<IFennicDataTransfer*>(out));
        return t;
    }
    // Declared before extension_ and so destroyed after it: the extension is released while the
    // folder still exists.
    testsupport::TempDir dir_{"hh-dt"};
    _com_ptr_t<IUnknown> extension_;
};

}  // namespace

TEST_F(FennicDataTransfer, EmptyFolderRefusedByCreate) {
    handheld::transfer::Bstr empty(u"");
    // A pointer that is not null to begin with, so the null check below proves that the refused
    // call cleared it.
    IUnknown* out = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(_com_ptr_t<IFennicTransfer>(extension_)->CreateDataTransfer(VARIANT_TRUE, nullptr, empty, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
}

TEST_F(FennicDataTransfer, RasterLayerOncePerSessionAndTheMapFile) {
    Ref<hostcarto::IMap> map = transfertest::MapOf({Raster(kTif)});
    _com_ptr_t<IFennicDataTransfer> t = Transfer(true, map.get(), dir_.Win("out"));
    ASSERT_TRUE(t);
    handheld::transfer::Bstr result;
    // A missing result pointer is refused before the layer counts as transferred; otherwise the
    // next call would answer kTransferAlreadyDone instead of S_OK.
    EXPECT_EQ(t->ExportRasterLayer(map->LayerAt(0).get(), nullptr, nullptr), E_POINTER);
    ASSERT_EQ(t->ExportRasterLayer(map->LayerAt(0).get(), nullptr, &result.b), S_OK);
    // The extension .sid is added to the whole file name, so .tif stays in the middle.
    EXPECT_EQ(result.Text(), u"L7_ETMs.tif.sid");
    EXPECT_TRUE(fs::exists(dir_.File("out/L7_ETMs.tif.sid")));
    EXPECT_EQ(t->ExportRasterLayer(map->LayerAt(0).get(), nullptr, &result.b), handheld::kTransferAlreadyDone);
    EXPECT_EQ(testsupport::TakeErrorText(), u"Layer has already been checked / copied out in this session.");
    // Exporting alone leaves no map file even though the transfer was created with createMap; it
    // appears with Finish.
    EXPECT_FALSE(fs::exists(dir_.File("out/Fennic.vzm")));
    ASSERT_EQ(t->Finish(), S_OK);
    ASSERT_TRUE(fs::exists(dir_.File("out/Fennic.vzm")));
    // The map file has to refer to the exported copy, whose name ends in .tif.sid, and not just to
    // the source .tif.
    EXPECT_NE(testsupport::CanonicalXml(dir_.File("out/Fennic.vzm")).find("L7_ETMs.tif.sid"), std::string::npos);
    // After Finish the layer can be transferred again.
    fs::remove(dir_.File("out/L7_ETMs.tif.sid"));
    EXPECT_EQ(t->ExportRasterLayer(map->LayerAt(0).get(), nullptr, &result.b), S_OK);
}

TEST_F(FennicDataTransfer, ExtentBesideTheRasterIsRaised) {
    // The geometry classes must be registered before CreateInstance can find CLSID_Envelope.
    host::RegisterGeometryClasses();
    _com_ptr_t<IHostEnvelope> envelope;
    ASSERT_EQ(envelope.CreateInstance(CLSID_Envelope), S_OK);
    // The square from 0,0 to 10,10 lies far from the scene, whose coordinates run near 290000 east
    // and 9112000 north, as the second envelope shows.
    envelope->PutCoords(0, 0, 10, 10);
    Ref<hostcarto::IMap> map = transfertest::MapOf({Raster(kTif)});
    _com_ptr_t<IFennicDataTransfer> t = Transfer(false, map.get(), dir_.Win("out"));
    handheld::transfer::Bstr result;
    // The refusal must not mark the layer as done: the same layer is exported on the same transfer
    // further down and has to answer S_OK.
    EXPECT_EQ(t->ExportRasterLayer(map->LayerAt(0).get(), envelope, &result.b), handheld::kTransferOutsideExtent);
    EXPECT_EQ(testsupport::TakeErrorText(), u"Extent is outside of layer's extent.");
    EXPECT_FALSE(fs::exists(dir_.File("out/L7_ETMs.tif.sid")));
    // Inside the scene: written, and without a map file.
    envelope->PutCoords(290000, 9112000, 291000, 9113000);
    EXPECT_EQ(t->ExportRasterLayer(map->LayerAt(0).get(), envelope, &result.b), S_OK);
    EXPECT_EQ(t->Finish(), S_OK);
    EXPECT_TRUE(fs::exists(dir_.File("out/L7_ETMs.tif.sid")));
    EXPECT_FALSE(fs::exists(dir_.File("out/Fennic.vzm")));
}

// Exports that wrote nothing are failures, never S_OK.
TEST_F(FennicDataTransfer, FailedExportsAreFailures) {
    // Makes a 16-bit, single-band copy of the scene, a raster that opens as a layer but that the
    // export turns down. It needs gdal_translate on the path; a non-zero exit stops the test here.
    ASSERT_EQ(std::system(("gdal_translate -q -ot UInt16 -b 1 '" + kTif + "' '" + dir_.File("wide.tif") + "'").c_str()), 0);
    const Ref<hostcarto::ILayer> wide = Raster(dir_.File("wide.tif"));
    // This layer points to a folder that was never created, so its data cannot be opened.
    const Ref<hostcarto::ILayer> missing =
        transfertest::Layer(u"Gone", dir_.File("nothing-here"), u"roads");
    Ref<hostcarto::IMap> map = transfertest::MapOf({wide, missing});
    _com_ptr_t<IFennicDataTransfer> t = Transfer(true, map.get(), dir_.Win("out"));
    handheld::transfer::Bstr result;
    // Only failure as such is checked, not a particular code, so the export may change its error
    // code without breaking this test.
    EXPECT_TRUE(FAILED(t->ExportRasterLayer(wide.get(), nullptr, &result.b)));
    EXPECT_NE(testsupport::TakeErrorText().find(u"Scene"), std::u16string::npos);
    EXPECT_TRUE(FAILED(t->ExportFeatureLayer(missing.get(), nullptr, nullptr, VARIANT_TRUE, VARIANT_FALSE, nullptr, &result.b)));
    // A raster layer handed to the feature export has to fail too, rather than be skipped with
    // S_OK.
    EXPECT_TRUE(FAILED(t->ExportFeatureLayer(wide.get(), nullptr, nullptr, VARIANT_TRUE, VARIANT_FALSE, nullptr, &result.b)));
    // Finish succeeds after a session of nothing but failures, although the transfer was asked for
    // a map file.
    EXPECT_EQ(t->Finish(), S_OK);
    EXPECT_FALSE(fs::exists(dir_.File("out/Fennic.vzm")));  // nothing written, no map file
}

TEST_F(FennicDataTransfer, FeatureLayerCopiedOncePerSession) {
    const Ref<hostcarto::ILayer> roads = transfertest::Layer(u"Roads", transfertest::kOntario, u"roads");
    Ref<hostcarto::IMap> map = transfertest::MapOf({roads});
    _com_ptr_t<IFennicDataTransfer> t = Transfer(false, map.get(), dir_.Win("out"));
    handheld::transfer::Bstr result;
    ASSERT_EQ(t->ExportFeatureLayer(roads.get(), nullptr, nullptr, VARIANT_TRUE, VARIANT_FALSE, nullptr, &result.b), S_OK)
        << testing::PrintToString(testsupport::TakeErrorText());
    // For a feature layer the result is the class name without .shp, unlike the raster export,
    // which answers a file name.
    EXPECT_EQ(result.Text(), u"roads");
    EXPECT_TRUE(
                fs::exists(dir_.File("out/roads.shp")));
    // Compares the feature ids in the copy with those in the source, so a dropped or additional
    // feature shows up even though the file exists.
    EXPECT_EQ(transfertest::OgrIds(dir_.File("out/roads.shp"), ""), transfertest::OgrIds(transfertest::kOntario + "/roads.shp", ""));
    EXPECT_EQ(t->ExportFeatureLayer(roads.get(), nullptr, nullptr, VARIANT_TRUE, VARIANT_FALSE, nullptr, &result.b),
              handheld::kTransferAlreadyDone);
    EXPECT_EQ(t->Finish(), S_OK);
    EXPECT_FALSE(fs::exists(dir_.File("out/Fennic.vzm")));
}

TEST_F(FennicDataTransfer, LayerFileWrittenBesideTheData) {
    // The layer file goes into the folder of the layer's data, so the shapefile is copied here
    // first; using the original would write into the shared test data.
    fs::create_directories(dir_.File("data"));
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
        fs::copy_file(transfertest::kOntario + "/roads" + ext, dir_.File(std::string("data/roads") + ext));
    const Ref<hostcarto::ILayer> roads = transfertest::Layer(u"Roads", dir_.File("data"), u"roads");
    _com_ptr_t<IFennicExtension> ext(extension_);
    ASSERT_EQ(ext->WriteLayerFileBesideData(roads.get()), S_OK) << testing::PrintToString(testsupport::TakeErrorText());
    ASSERT_TRUE(fs::exists(dir_.File("data/roads.vzl")));
    EXPECT_NE(testsupport::CanonicalXml(dir_.File("data/roads.vzl")).find("Roads"), std::string::npos);
    // Not a feature layer, or none: refused, nothing written.
    EXPECT_EQ(ext->WriteLayerFileBesideData(Raster(kTif).get()), E_FAIL);
    EXPECT_EQ(ext->WriteLayerFileBesideData(nullptr), E_FAIL);
    // The extension is a valid COM object but no layer, which shows that the argument's type is
    // checked and not just whether it is null.
    EXPECT_EQ(ext->WriteLayerFileBesideData(extension_), E_FAIL);
}

TEST_F(FennicDataTransfer, CheckOutOnlyInTheMapsReference) {
    fs::create_directories(dir_.File("data"));
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
        fs::copy_file(transfertest::kOntario + "/roads" + ext, dir_.File(std::string("data/roads") + ext));
    const Ref<hostcarto::ILayer> roads = transfertest::Layer(u"Roads", dir_.File("data"), u"roads");
    Ref<hostcarto::IMap> map = transfertest::MapOf({roads});
    ASSERT_FALSE(map->SpatialReferenceText().empty());  // the layer's own .prj
    // The result starts as old, so finding it empty after the refusal proves that the call reset
    // it.
    handheld::transfer::Bstr name(u"crew"), result(u"old");
    {
        // A map in another reference: refused, the result emptied, nothing written.
        Ref<hostcarto::IMap> other = hostcarto::NewMap();
        other->SetSpatialReferenceText(u"GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
                                      u"PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]");
        // The very same layer goes into both maps, so the map's reference is the only thing that
        // differs between the refused and the accepted check-out.
        other->AddLayer(roads);
        _com_ptr_t<IFennicDataTransfer> t = Transfer(false, other.get(), dir_.Win("out"));
        EXPECT_EQ(t->CheckOutFeatureLayer(roads.get(), nullptr, nullptr, VARIANT_TRUE, VARIANT_FALSE, name, nullptr, &result.b),
                  handheld::kTransferOtherReference);
        EXPECT_EQ(testsupport::TakeErrorText(), u"Check out layer's spatial reference must match the map's spatial reference.");
        EXPECT_EQ(result.Text(), u"");
        EXPECT_FALSE(fs::exists(dir_.File("out/roads.shp")));
    }
    // The same reference: checked out and recorded in the extension's log.
    _com_ptr_t<IFennicDataTransfer> t = Transfer(false, map.get(), dir_.Win("out"));
    // Writes to the same output folder as the refused attempt, which therefore must have left
    // nothing behind that blocks it.
    ASSERT_EQ(t->CheckOutFeatureLayer(roads.get(), nullptr, nullptr, VARIANT_TRUE, VARIANT_FALSE, name, nullptr, &result.b), S_OK)
        << testing::PrintToString(testsupport::TakeErrorText());
    EXPECT_TRUE(fs::exists(dir_.File("out/roads.shp")));
    _com_ptr_t<IUnknown> log;
    ASSERT_EQ(_com_ptr_t<IFennicExtension>(extension_)->GetTransLog(&log), S_OK);
    LONG entries = 0;
    ASSERT_EQ(_com_ptr_t<IVzTransLogEntries>(log)->GetEntryCount(&entries), S_OK);
    // One entry and not two: the refused check-out above used the same extension and must not have
    // been recorded.
    EXPECT_EQ(entries, 1);
}
