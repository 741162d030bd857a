// The get-data run over a map: candidate layers, cancel, the check-out that
// cannot be recorded, the report of a run, check-outs of the chosen
// database, the map file, and a raster exporter's outcomes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "handheld/transfer/ComText.h"
#include "handheld/log/VzTransLog.h"
#include "handheld/transfer/GetData.h"
#include "tests/handheld/transfer/TransferFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using handheld::GetDataChoices;
using handheld::TransferContext;
using hostcarto::Ref;
using transfertest::kOntario;

// The path is joined as a host path first and converted to UTF-16 as a whole, because the layer
// factory takes the converted form.
const std::u16string kRaster = win32::FromHostPath(std::string(QUILLON_TEST_DATA_DIR) + "/raster/L7_ETMs.tif");

// A child that is refused shows as a test failure, but the group is still built from the rest and
// returned. Groups nest by passing one as a child: Group({Group({roads}), missing}) puts roads at
// depth two and missing at depth one. They all carry the name "Group", so the name cannot tell
// them apart.
Ref<hostcarto::IGroupLayer> Group(const std::vector<Ref<hostcarto::ILayer>>& children) {
    Ref<hostcarto::IGroupLayer> g = hostcarto::NewGroupLayer();
    g->SetName(u"Group");
    for (const auto& c : children) EXPECT_TRUE(g->AddChild(c));
    return g;
}

// The name given here is the text that the report and map file checks search for, so it must not
// occur in either for another reason.
Ref<hostcarto::IRasterLayer> Image() {
    Ref<hostcarto::IRasterLayer> r = hostcarto::NewRasterLayer(kRaster);
    r->SetName(u"Image");
    return r;
}

// Roads two group levels down, a second layer of the roads, the places,
// an image and a layer whose data is missing.
struct OntarioMap {
    Ref<hostcarto::IFeatureLayer> roads = transfertest::Layer(u"Roads", kOntario, u"roads");
    // Opens the same shapefile as roads under another layer name. When both are chosen, the later
    // one in the map is expected to be refused with a line that names the first.
    Ref<hostcarto::IFeatureLayer> roads2 = transfertest::Layer(u"Roads 2", kOntario, u"roads");
    Ref<hostcarto::IFeatureLayer> places = transfertest::Layer(u"Places", kOntario, u"popplaces");
    // The folder exists but the shapefile does not, so the layer object can be made while its data
    // cannot be opened.
    Ref<hostcarto::IFeatureLayer> missing = transfertest::Layer(u"Gone", kOntario, u"no_such_layer");
    Ref<hostcarto::IRasterLayer> image = Image();
    // Members are initialised in the order they are declared and before the constructor body, so
    // the map and each layer exist by the time the body adds them.
    Ref<hostcarto::IMap> map = hostcarto::NewMap();
    OntarioMap() {
        // The order of these calls fixes the candidate indexes that the tests' flag lists rely on.
        // Moving a layer makes the same flags choose a different one.
        map->AddLayer(Group({Group({roads}), missing}));
        map->AddLayer(roads2);
        map->AddLayer(places);
        map->AddLayer(image);
        // A box of 60000 by 60000 map units. It is what a run with the display extent cuts to, and
        // the raster exporter test expects exactly these four numbers to arrive as the clip.
        map->SetExtent({1500000, -200000, 1560000, -140000});
    }
};

// Records what a run tells the user, so that a test can check it afterwards. Both methods return
// callbacks that hold a pointer to this object, so it must stay in place and outlive the run. The
// count separates a run that gave no report from one that gave an empty text; status and report
// keep the last call's values.
struct Shown {
    int reports = 0;
    std::u16string status, report;
    std::vector<std::u16string> messages;
    std::function<void(const std::u16string&, const std::u16string&)> Report() {
        return [this](const std::u16string& s, const std::u16string& r) {
            ++reports;
            status = s;
            report = r;
        };
    }
    // Messages are appended, not overwritten, so a test can require that exactly one was shown.
    std::function<void(const std::u16string&)> Message() {
        return [this](const std::u16string& m) { messages.push_back(m); };
    }
};

// The log file lies in the test's own temporary directory, so each test starts with a log of no
// entries.
_com_ptr_t<IUnknown> NewLog(const testsupport::TempDir& dir) {
    IUnknown* log = nullptr;
    EXPECT_EQ(handheld::CreateCheckoutLog(dir.Win("VzTrans.log"), &log), S_OK);
    // The false argument makes the smart pointer take over the reference that the call handed out.
    // With true it would add a second one that nobody releases.
    return _com_ptr_t<IUnknown>(log, false);
}

// The log must not be null, since the entries interface is queried from it and then used at once.
// The result code is not looked at: n starts at -1, a count that no test expects, so a call that
// fails without writing n still shows up as a mismatch.
LONG EntryCount(IUnknown* log) {
    LONG n = -1;
    _com_ptr_t<IVzTransLogEntries>(log)->GetEntryCount(&n);
    return n;
}

// Gives a run the database that the user would have picked for check-out. A failure to open shows
// as a failed expectation here, before the run's own checks.
_com_ptr_t<IUnknown> FolderWorkspace(const std::string& folder) {
    _com_ptr_t<IHostWorkspaceFactory> factory;
    EXPECT_EQ(factory.CreateInstance(CLSID_ShapefileWorkspaceFactory, nullptr, 7), S_OK);
    _com_ptr_t<IHostWorkspace> ws;
    EXPECT_EQ(factory->OpenFromFile(handheld::transfer::Bstr(win32::FromHostPath(folder)), 0, &ws), S_OK);
    return _com_ptr_t<IUnknown>(ws);
}

// Layer indexes: 0 Roads, 1 Roads 2, 2 Places, 3 Image.
TEST(GetData, CandidateLayersWalkGroups) {
    OntarioMap m;
    TransferContext context(m.map, nullptr);
    std::vector<std::u16string> names;
    for (const auto& l : context.Layers()) names.push_back(l->GetName());
    // Gone sits in the outer group right after the inner one that holds Roads, yet it takes no
    // place in the list. That is why Roads 2 has index 1 and not 2.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Roads", u"Roads 2", u"Places", u"Image"}));
    // With no map there are no candidates; the list is empty and the call must still work.
    EXPECT_TRUE(TransferContext(nullptr, nullptr).Layers().empty());
}

TEST(GetData, CancelWritesNothing) {
    testsupport::TempDir dir("hh-gd");
    OntarioMap m;
    auto log = NewLog(dir);
    TransferContext context(m.map, log);
    Shown shown;
    const auto wizard = [&](const TransferContext&, GetDataChoices& c) {
        // The choices are filled in completely before the wizard says no. A run that overlooked
        // the answer would then create the folder and give a report, and the checks below would
        // catch it.
        c.getFlags = {1, 1, 1, 1};
        c.outputPath = dir.Win("out");
        c.createMap = true;
        // False from the wizard means cancel; true lets the run go on.
        return false;
    };
    // S_FALSE is a success code, so SUCCEEDED alone cannot tell a cancelled run from a finished
    // one. A caller has to compare the value.
    EXPECT_EQ(context.GetDataForFennic(wizard, shown.Report(), shown.Message()), S_FALSE);
    EXPECT_FALSE(dir.Exists("out"));
    EXPECT_EQ(shown.reports, 0);
    EXPECT_EQ(EntryCount(log), 0);
}

// Without the extension's log a check-out would be exported as one but
// never recorded, so its edits could not come back: the run is refused
// with the message before anything is written. Copies still run.
TEST(GetData, CheckoutWithoutLogRefused) {
    testsupport::TempDir dir("hh-gd");
    OntarioMap m;
    TransferContext context(m.map, nullptr);
    Shown shown;
    // Builds a wizard for either variant of the same run. The inner lambda must capture checkOut
    // by value, because that parameter is gone once choose returns; dir, which it uses by
    // reference, lives as long as the test.
    const auto choose = [&](bool checkOut) {
        return [&, checkOut](const TransferContext&, GetDataChoices& c) {
            c.getFlags = {0, 0, 1, 0};
            // The check-out flags go by the same layer index as the get flags, so only Places,
            // index 2, can be checked out here.
            c.checkoutFlags = {0, 0, checkOut ? std::uint8_t(1) : std::uint8_t(0), 0};
            // This is the folder that Places comes from, so the check-out really applies to the
            // layer and the missing log is what stops the run.
            c.selectedDatabase = FolderWorkspace(kOntario);
            c.outputPath = dir.Win("out");
            c.folderName = u"out";
            return true;
        };
    };
    EXPECT_EQ(context.GetDataForFennic(choose(true), shown.Report(), shown.Message()), E_FAIL);
    ASSERT_EQ(shown.messages.size(), 1u);
    EXPECT_EQ(shown.messages[0], handheld::LindrelString(handheld::kNoCheckoutLogMessage));
    // The comparison above would also hold if the string resource came back empty on both sides.
    // Looking for a piece of the wording rules that out.
    EXPECT_NE(shown.messages[0].find(u"check-out log"), std::u16string::npos);
    EXPECT_FALSE(dir.Exists("out"));
    EXPECT_EQ(shown.reports, 0);

    // The same context is used again after the refusal, so a refused run must leave it fit for
    // another. The report count goes from 0 to 1, which shows that the refused run gave none.
    EXPECT_EQ(context.GetDataForFennic(choose(false), shown.Report(), shown.Message()), S_OK);
    EXPECT_EQ(shown.reports, 1);
    EXPECT_TRUE(dir.Exists("out/popplaces.shp"));
    const std::string info = testsupport::CommandOutput("ogrinfo -so -al '" + dir.File("out/popplaces.shp") + "'");
    // The change-code column marks a checked-out shapefile, so its absence shows that this one
    // went out as a plain copy.
    EXPECT_EQ(info.find("__ChgCode"), std::string::npos);
}

// Two layers of one shapefile, an image without an exporter, the map file:
// the report's lines in order with CR LF, and only the layer exported whole
// in the map file.
TEST(GetData, ReportOfARun) {
    testsupport::TempDir dir("hh-gd");
    OntarioMap m;
    auto log = NewLog(dir);
    TransferContext context(m.map, log);
    Shown shown;
    const auto wizard = [&](const TransferContext&, GetDataChoices& c) {
        // Places, index 2, is not chosen. That leaves three layers in the totals: two feature
        // layers, of which Roads succeeds, and one image.
        c.getFlags = {1, 1, 0, 1};
        c.outputPath = dir.Win("out");
        c.folderName = u"out";
        c.createMap = true;
        return true;
    };
    // Two of the three layers fail and the run still returns S_OK. Failures of single layers
    // appear in the status and the report, not in the return value.
    ASSERT_EQ(context.GetDataForFennic(wizard, shown.Report(), shown.Message()), S_OK);
    const std::u16string out = dir.Win("out");
    EXPECT_EQ(shown.status, u"Operation failed on at least one layer");
    EXPECT_EQ(shown.report, u"Output Folder: " + out + u"\r\n" +
                                u"Map Name: " + out + u"\\Fennic.vzm\r\n\r\n" +
                                u"Projection: " + context.Report().projection + u"\r\n\r\n"
                                u"Total Layers: 3\r\n"
                                u"Total Feature Layers: 2  (1 succeeded)\r\n"
                                u"Error reported on: Roads 2\r\n"
                                u"   (references the same data source as layer: Roads)\r\n"
                                u"Total Image Layers: 1  (0 succeeded)\r\n"
                                u"Error reported on: Image\r\n"
                                u"\r\n");
    // The expected report takes its projection text from the context itself, so an empty
    // projection would match there. This check closes that gap.
    EXPECT_FALSE(context.Report().projection.empty());
    // There is one place for each candidate layer, chosen or not. Only Roads got an output; the
    // repeated source, the layer not chosen and the image without an exporter keep empty names.
    EXPECT_EQ(context.Lists().outputNames, (std::vector<std::u16string>{u"roads", u"", u"", u""}));
    EXPECT_EQ(context.MapFileSaved(), S_OK);
    const std::string vzm = testsupport::CanonicalXml(dir.File("out/Fennic.vzm"));
    EXPECT_NE(vzm.find("Roads"), std::string::npos) << vzm;
    // "Roads" is also the start of "Roads 2", so finding the shorter name does not show which
    // layer was written. Both checks together show that it was the first.
    EXPECT_EQ(vzm.find("Roads 2"), std::string::npos) << vzm;
    EXPECT_EQ(vzm.find("Image"), std::string::npos) << vzm;
    // Nothing was checked out.
    EXPECT_EQ(EntryCount(log), 0);
}

// A definition query GDAL refuses fails its layer before anything of it
// is written: the report names the layer, the message the source and the
// cause; the other layers go as usual; with the query switched off the
// layer goes whole.
TEST(GetData, RefusedDefinitionQueryFailsTheLayer) {
    OntarioMap m;
    // The query is set once and stays on the layer for both passes. The passes differ only in
    // whether the choices tell the run to apply it.
    m.places->SetDefinitionExpression(u"NO_SUCH_FIELD > 2");
    for (const bool use : {true, false}) {
        SCOPED_TRACE(use ? "query on" : "query off");
        testsupport::TempDir dir("hh-gd-where");
        TransferContext context(m.map, nullptr);
        Shown shown;
        const auto wizard = [&](const TransferContext&, GetDataChoices& c) {
            c.getFlags = {1, 0, 1, 0};
            // The full extent takes the display box out of play, so the 192 features expected with
            // the query off are the whole layer.
            c.extentType = handheld::ExtentType::kFullExtent;
            c.useDefinitionQuery = use;
            c.outputPath = dir.Win("out");
            c.folderName = u"out";
            return true;
        };
        ASSERT_EQ(context.GetDataForFennic(wizard, shown.Report(), shown.Message()), S_OK);
        EXPECT_TRUE(dir.Exists("out/roads.shp"));
        EXPECT_EQ(dir.Exists("out/popplaces.shp"), !use);
        if (use) {
            EXPECT_EQ(shown.status, u"Operation failed on at least one layer");
            // Two feature layers are chosen and one succeeds. The report gives just the failed
            // layer's name; the cause goes to the message checked below.
            EXPECT_NE(shown.report.find(u"Total Feature Layers: 2  (1 succeeded)\r\nError reported on: Places\r\n"),
                      std::u16string::npos)
                << testing::PrintToString(shown.report);
            // One refused layer gives one message. The assertion also has to come first, since the
            // next lines read element 0.
            ASSERT_EQ(shown.messages.size(), 1u);
            EXPECT_NE(shown.messages[0].find(win32::FromHostPath(kOntario)), std::u16string::npos);
            EXPECT_NE(shown.messages[0].find(u"NO_SUCH_FIELD > 2"), std::u16string::npos);
        } else {
            EXPECT_EQ(shown.status, u"Operation successful");
            EXPECT_TRUE(shown.messages.empty());
            EXPECT_EQ(transfertest::OgrIds(dir.File("out/popplaces.shp"), "").size(), 192u);
        }
    }
}

// Selected features only: a chosen layer without a selection is left out
// silently, counted among all layers but not among the feature layers.
// Create map off: "Not Written." and no map file.
TEST(GetData, SelectedOnlyAndNoMap) {
    testsupport::TempDir dir("hh-gd");
    OntarioMap m;
    // Three selected roads must give three exported features. Places has no selection, which is
    // the case that is left out.
    m.roads->SelectIds({1, 2, 3});
    TransferContext context(m.map, nullptr);
    Shown shown;
    const auto wizard = [&](const TransferContext&, GetDataChoices& c) {
        c.getFlags = {1, 0, 1, 0};
        // Without the full extent, the display box could drop some of the three selected roads and
        // the final count would depend on where they lie.
        c.extentType = handheld::ExtentType::kFullExtent;
        c.selectedOnly = true;
        // The createMap choice is not touched here, so the "Not Written." line also pins down that
        // it is off by default.
        c.outputPath = dir.Win("out");
        return true;
    };
    ASSERT_EQ(context.GetDataForFennic(wizard, shown.Report(), shown.Message()), S_OK);
    // A layer left out for want of a selection is not a failure, so the status stays good.
    EXPECT_EQ(shown.status, u"Operation successful");
    EXPECT_NE(shown.report.find(u"Map Name: Not Written.\r\n"), std::u16string::npos);
    // Roads and Places are both chosen, which makes two layers in all, but only Roads counts as a
    // feature layer. The skipped one has no error line, so the totals are followed directly by the
    // blank line.
    EXPECT_NE(shown.report.find(u"Total Layers: 2\r\nTotal Feature Layers: 1  (1 succeeded)\r\nTotal Image Layers: 0  (0 succeeded)\r\n\r\n"),
              std::u16string::npos);
    EXPECT_FALSE(dir.Exists("out/Fennic.vzm"));
    EXPECT_FALSE(dir.Exists("out/popplaces.shp"));
    EXPECT_EQ(transfertest::OgrIds(dir.File("out/roads.shp"), "").size(), 3u);
}

// Check-outs go only to layers of the chosen database; the others are
// copied. Schema only leaves the checked-out shapefile empty.
TEST(GetData, CheckoutOfTheSelectedDatabase) {
    testsupport::TempDir dir("hh-gd");
    std::filesystem::create_directories(dir.File("other"));
    // The places are copied with their index, attribute and projection files, so the copy opens
    // just as the original does. The two then differ only in their folder, which is what decides
    // about the check-out.
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
        std::filesystem::copy_file(kOntario + "/popplaces" + ext, dir.File(std::string("other/popplaces") + ext));
    auto roads = transfertest::Layer(u"Roads", kOntario, u"roads");
    auto places = transfertest::Layer(u"Places", dir.File("other"), u"popplaces");
    Ref<hostcarto::IMap> map = transfertest::MapOf({roads, places});
    map->SetExtent({1500000, -200000, 1560000, -140000});
    // Both passes write to this one log, so the checks inside the loop count from its state at the
    // start of the pass.
    auto log = NewLog(dir);
    for (bool schemaOnly : {false, true}) {
        SCOPED_TRACE(schemaOnly);
        const std::string folder = schemaOnly ? "schema" : "full";
        TransferContext context(map, log);
        Shown shown;
        const auto wizard = [&](const TransferContext&, GetDataChoices& c) {
            c.getFlags = {1, 1};
            // Both layers are flagged for check-out on purpose. Places lies outside the selected
            // database, so its flag must have no effect.
            c.checkoutFlags = {1, 1};
            c.selectedDatabase = FolderWorkspace(kOntario);
            c.schemaOnly = schemaOnly;
            // Each pass has its own output folder, so the second cannot meet files left by the
            // first.
            c.outputPath = dir.Win(folder);
            c.folderName = hostgp::FromUtf8(folder);
            return true;
        };
        const LONG before = EntryCount(log);
        ASSERT_EQ(context.GetDataForFennic(wizard, shown.Report(), shown.Message()), S_OK);
        EXPECT_EQ(EntryCount(log), before + 1);
        const std::string roadsInfo = testsupport::CommandOutput("ogrinfo -so -al '" + dir.File(folder + "/roads.shp") + "'");
        const std::string placesInfo = testsupport::CommandOutput("ogrinfo -so -al '" + dir.File(folder + "/popplaces.shp") + "'");
        EXPECT_NE(roadsInfo.find("__ChgCode:"), std::string::npos);
        EXPECT_EQ(placesInfo.find("__ChgCode"), std::string::npos);
        // One comparison serves both passes: the zero count must be there with schema only and
        // must not be there otherwise.
        EXPECT_EQ(roadsInfo.find("Feature Count: 0") != std::string::npos, schemaOnly);
        // The copy keeps the display extent whatever the check-out.
        EXPECT_EQ(transfertest::OgrIds(dir.File(folder + "/popplaces.shp"), "").size(),
                  transfertest::OgrIds(kOntario + "/popplaces.shp", "-spat 1500000 -200000 1560000 -140000").size());
        handheld::transfer::Bstr name, version, fieldMap, oid, chg;
        _com_ptr_t<IUnknown> source, output;
        VARIANT date;
        // A VARIANT has to be initialised before it is handed out to be filled, and cleared
        // afterwards, since it may own what was put into it.
        VariantInit(&date);
        // Entries are numbered from zero, so the count before the run is the index of the entry
        // that the run added: 0 in the first pass, 1 in the second.
        ASSERT_EQ(_com_ptr_t<IVzTransLogEntries>(log)->GetEntry(before, &name.b, &source, &version.b, &output, &fieldMap.b, &oid.b,
                                                                &chg.b, &date),
                  S_OK);
        // The entry is recorded under the folder name from the choices, which differs between the
        // passes, so an old entry cannot pass for the new one.
        EXPECT_EQ(name.Text(), hostgp::FromUtf8(folder));
        VariantClear(&date);
    }
}

// A raster exporter: an image outside the extent is counted, not
// succeeded, with its line; one exported goes into the map file.
TEST(GetData, RasterExporterOutcomes) {
    for (bool included : {false, true}) {
        SCOPED_TRACE(included);
        testsupport::TempDir dir("hh-gd");
        OntarioMap m;
        TransferContext context(m.map, nullptr);
        // Stays empty until the exporter is called, so the assertion after the run also proves
        // that the call took place.
        std::optional<hostgp::Envelope> clip;
        // Stands in for a real exporter: it writes no image, keeps the clip it was given and
        // reports success in both passes. Only the included flag changes. It holds local variables
        // by reference, so the context must not run it after this pass.
        context.SetRasterExport([&](const std::u16string&, const hostcarto::IRasterLayer&, const std::optional<hostgp::Envelope>& c,
                                    int& same, bool& in, std::u16string& name) {
            clip = c;
            same = -1;
            in = included;
            name = u"image";
            return S_OK;
        });
        Shown shown;
        const auto wizard = [&](const TransferContext&, GetDataChoices& c) {
            c.getFlags = {0, 0, 0, 1};
            c.outputPath = dir.Win("out");
            c.createMap = true;
            // The exporter writes nothing, so the wizard makes the folder that the map file goes
            // into.
            std::filesystem::create_directories(dir.File("out"));
            return true;
        };
        ASSERT_EQ(context.GetDataForFennic(wizard, shown.Report(), shown.Message()), S_OK);
        ASSERT_TRUE(clip);
        // The choices leave the extent type alone, so this also shows that the default is the
        // display extent, passed on unchanged.
        EXPECT_EQ(*clip, (hostgp::Envelope{1500000, -200000, 1560000, -140000}));
        const std::u16string line = u"  (Image not copied, current extent did not include layers)\r\n";
        EXPECT_EQ(shown.report.find(line) != std::u16string::npos, !included) << testing::PrintToString(shown.report);
        // The same count is expected in both passes. An exporter that returns S_OK counts as
        // succeeded even when the image lay outside; that adds the extra line and keeps the image
        // out of the map file, but changes neither count nor status.
        EXPECT_NE(shown.report.find(u"Total Image Layers: 1  (1 succeeded)"), std::u16string::npos);
        EXPECT_EQ(shown.status, u"Operation successful");
        EXPECT_EQ(testsupport::CanonicalXml(dir.File("out/Fennic.vzm")).find("Image") != std::string::npos, included);
    }
}

// A map file that cannot be saved is the run's failure, named to the user.
TEST(GetData, UnsavedMapFileFails) {
    testsupport::TempDir dir("hh-gd");
    OntarioMap m;
    // A directory that already bears the map file's name keeps the file from being written, while
    // the layer export into the same folder can still work.
    std::filesystem::create_directories(dir.File("out/Fennic.vzm"));
    TransferContext context(m.map, nullptr);
    Shown shown;
    const auto wizard = [&](const TransferContext&, GetDataChoices& c) {
        c.getFlags = {0, 0, 1, 0};
        c.outputPath = dir.Win("out");
        c.createMap = true;
        return true;
    };
    // Any failure code will do. Unlike the failure of a single layer, this one reaches the return
    // value, and the report is still shown once.
    EXPECT_TRUE(FAILED(context.GetDataForFennic(wizard, shown.Report(), shown.Message())));
    EXPECT_EQ(shown.reports, 1);
    ASSERT_EQ(shown.messages.size(), 1u);
    EXPECT_NE(shown.messages[0].find(u"Fennic.vzm"), std::u16string::npos);
}

}  // namespace

namespace {

// Whole runs on real data: each output shapefile lists as ogr2ogr's copy of
// the same extent (geometry type, vertices, fields, values and nulls), a
// checked-out one with the original id and an integer change-code column.
TEST(GetData, EndToEndAgainstOgr2ogr) {
    const std::string shapefiles = std::string(QUILLON_TEST_DATA_DIR) + "/shapefiles";
    // The title is both the shapefile's base name and the layer name in the SQL below, while the
    // name is what the map shows. The definition query comes last with a default, so that cases
    // without one can leave it out.
    struct Layer {
        std::u16string name;
        std::string folder, title;
        bool checkOut;
        std::string where = "";  // the layer's definition query
    };
    const struct {
        const char* name;
        std::vector<Layer> layers;
        hostgp::Envelope view;
    } cases[] = {
        {"ontario check-out", {{u"Roads", kOntario, "roads", true}, {u"Places", kOntario, "popplaces", true}},
         {1500000, -200000, 1560000, -140000}},
        {"nc copy", {{u"Counties", shapefiles, "nc", false}}, {-80, 35, -78, 36.5}},
        {"ontario definition queries",
         {{u"Roads", kOntario, "roads", true, "CLASS IN (1, 2) AND LENGTH > 2000"},
          {u"Places", kOntario, "popplaces", false, "POP_CAT >= 2"}},
         {1390000, -260000, 1725000, -10000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir("hh-gd-e2e");
        auto log = NewLog(dir);
        std::vector<Ref<hostcarto::ILayer>> layers;
        for (const Layer& l : c.layers) {
            layers.push_back(transfertest::Layer(l.name, l.folder, hostgp::FromUtf8(l.title)));
            // Cases without a query set an empty expression, which must behave like none at all.
            // The cast is needed because the list holds plain layers.
            layers.back().As<hostcarto::IFeatureLayer>()->SetDefinitionExpression(hostgp::FromUtf8(l.where));
        }
        Ref<hostcarto::IMap> map = transfertest::MapOf(layers);
        map->SetExtent(c.view);
        TransferContext context(map, log);
        Shown shown;
        const auto wizard = [&](const TransferContext&, GetDataChoices& choices) {
            choices.getFlags.assign(c.layers.size(), 1);
            // The flags are written by index without resizing the list, so the run must have sized
            // it to the candidate layers before it calls the wizard.
            for (std::size_t i = 0; i < c.layers.size(); ++i) choices.checkoutFlags[i] = c.layers[i].checkOut;
            choices.selectedDatabase = FolderWorkspace(kOntario);
            choices.outputPath = dir.Win("out");
            choices.folderName = u"out";
            choices.createMap = true;
            // Switched on for all cases; it matters only where a layer has a query.
            choices.useDefinitionQuery = true;
            return true;
        };
        ASSERT_EQ(context.GetDataForFennic(wizard, shown.Report(), shown.Message()), S_OK)
            << testing::PrintToString(shown.messages) << testing::PrintToString(shown.report);
        EXPECT_EQ(shown.status, u"Operation successful") << testing::PrintToString(shown.report);
        char spat[200];
        // Seventeen significant digits bring a double back exactly, so ogr2ogr cuts with the very
        // box that the map has.
        std::snprintf(spat, sizeof spat, "-spat %.17g %.17g %.17g %.17g", c.view.xmin, c.view.ymin, c.view.xmax, c.view.ymax);
        std::filesystem::create_directory(dir.File("anchor"));
        LONG recorded = 0;
        for (const Layer& l : c.layers) {
            SCOPED_TRACE(l.title);
            // A check-out adds two columns that a copy lacks: the original feature id and an empty
            // change code, both eight digits wide. The reference file gets them through SQL, so
            // both listings can be compared as they are.
            const std::string added = l.checkOut ? ", CAST(FID AS integer(8)) AS \"__FID\", CAST(NULL AS integer(8)) AS \"__ChgCode\"" : "";
            testsupport::CommandOutput("ogr2ogr -f 'ESRI Shapefile' -lco ENCODING=UTF-8 " + std::string(spat) + " '" +
                                       dir.File("anchor/" + l.title + ".shp") + "' '" + l.folder + "/" + l.title + ".shp' -sql 'SELECT *" +
                                       added + " FROM " + l.title + (l.where.empty() ? "" : " WHERE " + l.where) + "' 2>&1");
            const std::string anchor = testsupport::OgrListing(dir.File("anchor/" + l.title + ".shp"));
            // Without this, a failed ogr2ogr call or an extent that holds nothing could let two
            // empty listings count as equal.
            ASSERT_NE(anchor.find("OGRFeature("), std::string::npos) << anchor;
            EXPECT_EQ(testsupport::OgrListing(dir.File("out/" + l.title + ".shp")), anchor);
            // This file is expected beside each output, copied or checked out.
            EXPECT_TRUE(dir.Exists("out/" + l.title + ".vzl"));
            // Adds 1 for a check-out and 0 for a copy, so the log must hold 2, 0 and 1 entries for
            // the three cases.
            recorded += l.checkOut;
        }
        EXPECT_EQ(EntryCount(log), recorded);
        const std::string vzm = testsupport::CanonicalXml(dir.File("out/Fennic.vzm"));
        for (const Layer& l : c.layers) EXPECT_NE(vzm.find(hostgp::ToUtf8(l.name)), std::string::npos) << vzm;
    }
}

}  // namespace
