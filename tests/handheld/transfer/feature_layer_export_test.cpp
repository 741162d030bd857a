// One feature layer's export: the shapefile and what ogrinfo reads of it,
// the check-out entry, the layer file, and the refusals that write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "handheld/transfer/ComText.h"
#include "handheld/log/VzTransLog.h"
#include "handheld/transfer/FeatureLayerExport.h"
#include "platform/com/unknown.h"
#include "tests/handheld/transfer/TransferFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using hostcarto::Ref;
using transfertest::kOntario;

_com_ptr_t<IUnknown> NewLog(const testsupport::TempDir& dir) {
    IUnknown* log = nullptr;
    EXPECT_EQ(handheld::CreateCheckoutLog(dir.Win("VzTrans.log"), &log), S_OK);
    return _com_ptr_t<IUnknown>(log, false);
}

struct Entry {
    std::u16string name, fieldMap, oidField, changeField;
    std::vector<std::int32_t> ids;
    _com_ptr_t<IUnknown> source, output;
};

std::vector<Entry> Entries(IUnknown* log) {
    _com_ptr_t<IVzTransLogEntries> e(log);
    LONG n = 0;
    e->GetEntryCount(&n);
    std::vector<Entry> out;
    for (LONG i = 0; i < n; ++i) {
        Entry x;
        handheld::transfer::Bstr name, version, map, oid, chg;
        VARIANT date;
        VariantInit(&date);
        EXPECT_EQ(e->GetEntry(i, &name.b, &x.source, &version.b, &x.output, &map.b, &oid.b, &chg.b, &date), S_OK);
        x.name = name.Text();
        x.fieldMap = map.Text();
        x.oidField = oid.Text();
        x.changeField = chg.Text();
        VariantClear(&date);
        VARIANT ids;
        VariantInit(&ids);
        EXPECT_EQ(e->GetEntryObjectIds(i, &ids), S_OK);
        if ((ids.vt & VT_ARRAY) && ids.parray) {
            LONG lo = 0, hi = -1;
            SafeArrayGetLBound(ids.parray, 1, &lo);
            SafeArrayGetUBound(ids.parray, 1, &hi);
            for (LONG k = lo; k <= hi; ++k) {
                LONG v = 0;
                SafeArrayGetElement(ids.parray, &k, &v);
                x.ids.push_back(v);
            }
        }
        VariantClear(&ids);
        out.push_back(std::move(x));
    }
    return out;
}

handheld::FeatureLayerExportInput Input(const testsupport::TempDir& dir, Ref<hostcarto::ILayer> layer) {
    handheld::FeatureLayerExportInput in;
    in.outputFolder = dir.Win("out");
    in.layer = std::move(layer);
    return in;
}

// A log whose entries cannot be written.
class FailingLog final : public com::Object<IVzTransLog> {
public:
    HRESULT AddEntry(BSTR, IUnknown*, BSTR, IUnknown*, VARIANT, BSTR, BSTR, BSTR, VARIANT) override { return STG_E_MEDIUMFULL; }
    HRESULT RemoveEntry(IUnknown*, BSTR) override { return S_FALSE; }
    HRESULT Save() override { return S_OK; }
};

// A check-out limited by a filter and a selection: the shapefile holds
// exactly the features that are both, ogrinfo reads their original ids,
// and the entry lists them in export order with the field map and the
// added fields' names.
TEST(FeatureLayerExport, CheckoutRecordsEntryAndLayerFile) {
    testsupport::TempDir dir("hh-fle");
    auto log = NewLog(dir);
    auto roads = transfertest::Layer(u"Roads", kOntario, u"roads");
    roads->ShowLabels(true);
    Ref<hostcarto::IMap> map = transfertest::MapOf({roads});
    const hostgp::Envelope view{1500000, -200000, 1560000, -140000};
    map->SetExtent(view);
    const handheld::LayerFilter f = handheld::BuildLayerFilter({map.get(), nullptr, std::nullopt}, *roads,
                                                               handheld::ExtentType::kDisplay, false, false);
    const std::set<std::int32_t> inView = transfertest::OgrIds(kOntario + "/roads.shp", "-spat 1500000 -200000 1560000 -140000");
    ASSERT_GT(inView.size(), 4u);
    // Every other feature in view, and one outside it.
    handheld::SelectionSet selection{0};
    bool take = true;
    for (auto id : inView) {
        if (take) selection.push_back(id);
        take = !take;
    }
    std::sort(selection.begin(), selection.end());
    std::set<std::int32_t> want;
    for (auto id : selection)
        if (inView.count(id)) want.insert(id);

    handheld::TransferLists lists{{u"", u"other"}, {}, {}};
    auto in = Input(dir, roads);
    in.filter = f.filter;
    in.selection = &selection;
    in.log = log;
    in.checkoutName = u"Crew 7";
    int same = 99;
    std::u16string name;
    ASSERT_EQ(handheld::ExportLayerToShapefile(lists, in, same, name), S_OK);
    EXPECT_EQ(same, -1);
    EXPECT_EQ(name, u"roads");
    const std::string shp = dir.File("out/roads.shp");
    EXPECT_EQ(transfertest::OgrFieldValues(shp, "__FID"), want);
    EXPECT_EQ(transfertest::OgrIds(shp, "").size(), want.size());
    // The layer file names the layer and carries the edit form of a
    // check-out; its script sets the change-code field the export chose.
    const std::string vzl = testsupport::CanonicalXml(dir.File("out/roads.vzl"));
    EXPECT_NE(vzl.find("<LAYER name=\"Roads\""), std::string::npos) << vzl.substr(0, 400);
    EXPECT_NE(vzl.find("call UpdateChgCode(1)"), std::string::npos);
    EXPECT_NE(dir.Read("out/roads.vbs").find("__ChgCode"), std::string::npos);

    const std::vector<Entry> entries = Entries(log);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, u"Crew 7");
    EXPECT_EQ(std::set<std::int32_t>(entries[0].ids.begin(), entries[0].ids.end()), want);
    EXPECT_TRUE(std::is_sorted(entries[0].ids.begin(), entries[0].ids.end()));
    EXPECT_EQ(entries[0].fieldMap.rfind(u"FID,FID;Shape,Shape;FNODE_,FNODE_;", 0), 0u);
    EXPECT_EQ(entries[0].oidField, u"__FID");
    EXPECT_EQ(entries[0].changeField, u"__ChgCode");
    // The source name opens the source again; the output name the shapefile.
    for (IUnknown* n : {entries[0].source.GetInterfacePtr(), entries[0].output.GetInterfacePtr()}) {
        _com_ptr_t<IUnknown> opened;
        ASSERT_EQ(_com_ptr_t<IHostName>(n)->Open(&opened), S_OK);
        EXPECT_TRUE(_com_ptr_t<IHostFeatureClass>(opened));
    }
}

// A copy: no log or no check-out name records nothing and adds no fields;
// a schema-only check-out has the fields and no features.
TEST(FeatureLayerExport, CopiesAndSchemaOnly) {
    const struct {
        const char* name;
        bool log;
        std::u16string checkoutName;
        bool schemaOnly;
        bool recorded;
    } cases[] = {
        {"no log", false, u"Crew", false, false},
        {"no name", true, u"", false, false},
        {"schema only", true, u"Crew", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir("hh-fle");
        auto log = NewLog(dir);
        auto places = transfertest::Layer(u"Places", kOntario, u"popplaces");
        handheld::TransferLists lists;
        auto in = Input(dir, places);
        in.log = c.log ? log.GetInterfacePtr() : nullptr;
        in.checkoutName = c.checkoutName;
        in.schemaOnly = c.schemaOnly;
        int same = 0;
        std::u16string name;
        ASSERT_EQ(handheld::ExportLayerToShapefile(lists, in, same, name), S_OK);
        const std::string info = testsupport::CommandOutput("ogrinfo -so -al '" + dir.File("out/popplaces.shp") + "'");
        EXPECT_EQ(info.find("__ChgCode:") != std::string::npos, c.recorded) << info;
        EXPECT_NE(info.find(c.schemaOnly ? "Feature Count: 0" : "Feature Count: 192"), std::string::npos) << info;
        const auto entries = Entries(log);
        ASSERT_EQ(entries.size(), c.recorded ? 1u : 0u);
        if (c.recorded) {
            EXPECT_TRUE(entries[0].ids.empty());
        }
    }
}

// Refusals: nothing is written, no entry is made, an existing shapefile
// stays as it was.
TEST(FeatureLayerExport, RefusalsWriteNothing) {
    testsupport::TempDir dir("hh-fle");
    auto log = NewLog(dir);
    std::filesystem::create_directories(dir.File("out"));
    for (const char* ext : {".shp", ".shx", ".dbf"})
        std::filesystem::copy_file(kOntario + "/popplaces" + ext, dir.File(std::string("out/popplaces") + ext));
    const std::string kept = dir.Read("out/popplaces.dbf");
    const struct {
        const char* name;
        Ref<hostcarto::ILayer> layer;
        std::vector<std::u16string> earlier;
        int same;
    } cases[] = {
        {"raster layer", hostcarto::NewRasterLayer(hostgp::FromUtf8(std::string(QUILLON_TEST_DATA_DIR) + "/raster/L7_ETMs.tif")), {}, -1},
        {"missing data", transfertest::Layer(u"Gone", kOntario, u"no_such_layer"), {}, -1},
        {"same data set as layer 1", transfertest::Layer(u"Roads 2", kOntario, u"roads"), {u"", u"roads"}, 1},
        {"shapefile in the folder", transfertest::Layer(u"Places", kOntario, u"popplaces"), {u"roads"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handheld::TransferLists lists{c.earlier, {}, {}};
        auto in = Input(dir, c.layer);
        in.log = log;
        in.checkoutName = u"Crew";
        int same = 42;
        std::u16string name;
        EXPECT_EQ(handheld::ExportLayerToShapefile(lists, in, same, name), E_FAIL);
        EXPECT_EQ(same, c.same);
        EXPECT_EQ(lists.outputNames, c.earlier);
    }
    EXPECT_EQ(dir.Read("out/popplaces.dbf"), kept);
    EXPECT_FALSE(dir.Exists("out/roads.shp"));
    EXPECT_FALSE(dir.Exists("out/popplaces.vzl"));
    EXPECT_TRUE(Entries(log).empty());
}

// A layer file that cannot be saved, or a log that cannot take the entry,
// fails the export: the run reports the layer instead of a check-out that
// could never come back.
TEST(FeatureLayerExport, UnsavedLayerFileOrEntryFails) {
    const struct {
        const char* name;
        bool failingLog;    // else the layer file's place is taken by a folder
        const char16_t* named;  // in the error text
    } cases[] = {{"layer file not saved", false, u"popplaces.vzl"}, {"entry not written", true, u"Places"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir("hh-fle");
        _com_ptr_t<IUnknown> log = c.failingLog ? _com_ptr_t<IUnknown>(static_cast<IVzTransLog*>(new FailingLog), false) : NewLog(dir);
        if (!c.failingLog) std::filesystem::create_directories(dir.File("out/popplaces.vzl"));
        handheld::TransferLists lists;
        auto in = Input(dir, transfertest::Layer(u"Places", kOntario, u"popplaces"));
        in.log = log;
        in.checkoutName = u"Crew";
        int same = 0;
        std::u16string name;
        const HRESULT hr = handheld::ExportLayerToShapefile(lists, in, same, name);
        EXPECT_EQ(hr, c.failingLog ? STG_E_MEDIUMFULL : hr);
        EXPECT_TRUE(FAILED(hr));
        EXPECT_NE(testsupport::TakeErrorText().find(c.named), std::u16string::npos);
        EXPECT_EQ(c.failingLog || Entries(log).empty(), true);
    }
}

}  // namespace
