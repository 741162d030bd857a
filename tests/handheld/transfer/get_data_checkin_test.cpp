// A crew's whole round over a GeoPackage: Get Data checks roads and places
// out of the map's layers, the handheld shapefiles are edited with ogrinfo,
// and the check-in writes the edits back; the source then equals the table
// that GDAL alone makes from the original and the same edits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "handheld/log/VzTransLog.h"
#include "handheld/transfer/CheckinRun.h"
#include "handheld/transfer/ComText.h"
#include "handheld/transfer/GetData.h"
#include "platform/host/edit/interfaces.h"
#include "platform/win32/paths.h"
#include "tests/handheld/transfer/TransferFixtures.h"
#include "tests/support/HandheldSupport.h"
#include "tests/support/TempDir.h"

namespace {

using handheld::GetDataChoices;
using handheld::TransferContext;
using handheld::transfer::Bstr;
using hostcarto::Ref;
using transfertest::FirstDifference;

// Works only for commands judged by their exit status, since their output is thrown away. The
// fatal assertion returns from this helper alone, so the calling test goes on after a failed
// command.
void Shell(const std::string& command) { ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command; }

// ogrinfo answers 0 for a statement it could not run: its messages tell.
void Sql(const std::string& file, const std::string& sql, const std::string& dialect = "") {
    // The shell sees the statement inside double quotes, so text literals in it must use single
    // quotes. Joining stderr to stdout puts GDAL's messages in the text searched below.
    const std::string out = testsupport::CommandOutput("ogrinfo -q '" + file + "' " + dialect + " -sql \"" + sql + "\" 2>&1");
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << sql << "\n" << out;
}

// Dumps every layer with attributes and geometry, so two files can be compared as text. Opening
// read-only keeps the comparison from altering either file.
std::string Listing(const std::string& file) { return testsupport::CommandOutput("ogrinfo -q -ro -al '" + file + "' 2>&1"); }


// The result of the call is not checked. If the count is never written, -1 comes back, which
// matches neither the 2 nor the 0 the test expects.
LONG EntryCount(IUnknown* log) {
    LONG n = -1;
    _com_ptr_t<IVzTransLogEntries>(log)->GetEntryCount(&n);
    return n;
}

TEST(GetDataCheckin, GeoPackageRoundTripEqualsGdalsTable) {
    host::RegisterEditClasses();
    testsupport::TempDir dir("hh-round");
    const std::string source = dir.File("source.gpkg");
    // The geometry column's name matters later: the SQL on the expected copy and the rtree table
    // names both use Shape.
    Shell("ogr2ogr -f GPKG '" + source + "' '" + transfertest::kOntario + "/roads.shp' -nln roads -lco GEOMETRY_NAME=Shape");
    Shell("ogr2ogr -update -f GPKG '" + source + "' '" + transfertest::kOntario +
          "/popplaces.shp' -nln popplaces -lco GEOMETRY_NAME=Shape");
    const std::string expected = dir.File("expected.gpkg");
    // Copied before any check-out, so both files start with the same feature ids, indexes and
    // triggers, and later differences can come only from the two ways of editing.
    std::filesystem::copy_file(source, expected);

    std::vector<Ref<hostcarto::ILayer>> layers;
    for (const char16_t* table : {u"roads", u"popplaces"}) {
        auto layer = hostcarto::NewFeatureLayer({u"gpkg", win32::FromHostPath(source), table, u""});
        layer->SetName(table);
        layers.push_back(layer);
    }
    Ref<hostcarto::IMap> map = transfertest::MapOf(layers);
    _com_ptr_t<IHostWorkspaceFactory> factory;
    ASSERT_EQ(factory.CreateInstance(CLSID_GeoPackageWorkspaceFactory, nullptr, 7), S_OK);
    _com_ptr_t<IHostWorkspace> workspace;
    ASSERT_EQ(factory->OpenFromFile(Bstr(win32::FromHostPath(source)), 0, &workspace), S_OK);
    IUnknown* raw = nullptr;
    ASSERT_EQ(handheld::CreateCheckoutLog(dir.Win("VzTrans.log"), &raw), S_OK);
    // Passing false takes over the reference already held by raw without adding another.
    _com_ptr_t<IUnknown> log(raw, false);

    // Get Data: both layers checked out whole.
    TransferContext context(map, log);
    ASSERT_EQ(context.Layers().size(), 2u);
    std::u16string status, report;
    std::vector<std::u16string> messages;
    // Answers for the user. The flag lists have one element for each map layer, and the full
    // extent is why all 3982 roads and 192 places are expected below.
    const auto wizard = [&](const TransferContext&, GetDataChoices& c) {
        c.getFlags = {1, 1};
        c.checkoutFlags = {1, 1};
        c.selectedDatabase = workspace;
        c.extentType = handheld::ExtentType::kFullExtent;
        c.outputPath = dir.Win("out");
        c.folderName = u"out";
        return true;
    };
    ASSERT_EQ(context.GetDataForFennic(
                  wizard, [&](const std::u16string& s, const std::u16string& r) { status = s, report = r; },
                  [&](const std::u16string& m) { messages.push_back(m); }),
              S_OK);
    EXPECT_EQ(status, u"Operation successful") << testing::PrintToString(report);
    EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
    ASSERT_EQ(EntryCount(log), 2);
    const std::string roads = dir.File("out/roads.shp"), places = dir.File("out/popplaces.shp");
    ASSERT_EQ(transfertest::OgrIds(roads, "").size(), 3982u);
    ASSERT_EQ(transfertest::OgrIds(places, "").size(), 192u);

    // The crew's edits, and the same edits made by GDAL on the copy.
    const std::string hh = "-dialect SQLite";
    // Rows are picked by __FID, which holds the source's id, so 5 here is fid 5 in the copy.
    // Adding 0 makes the column an expression, which SQLite cannot pass down to the table as a
    // constraint. In these edits __ChgCode is 2 for attribute changes, 3 where geometry moves and
    // 1 for an added row.
    Sql(roads, "UPDATE roads SET NAME = 'Edited', CLASS = NULL, __ChgCode = 2 WHERE __FID + 0 = 5", hh);
    Sql(expected, "UPDATE roads SET NAME = 'Edited', CLASS = NULL WHERE fid = 5");
    Sql(roads, "UPDATE roads SET GEOMETRY = ST_Translate(GEOMETRY, 10, -20, 0), TCH = 7, __ChgCode = 3 WHERE __FID + 0 IN (8, 9)",
        hh);
    Sql(expected, "UPDATE roads SET Shape = ST_Translate(Shape, 10, -20, 0), TCH = 7 WHERE fid IN (8, 9)");
    Sql(roads, "DELETE FROM roads WHERE __FID + 0 IN (3, 11)", hh);
    // Deleting from a shapefile only marks the rows; repacking removes them and renumbers those
    // that follow. Ids 3 and 11 then leave no trace in the shapefile, and __FID still identifies
    // the remaining rows. REPACK is a command of GDAL's own SQL, so no dialect is passed.
    Sql(roads, "REPACK roads");
    Sql(expected, "DELETE FROM roads WHERE fid IN (3, 11)");
    const std::string line = "LINESTRING(1650000 -33000, 1650100 -33100, 1650200 -33050)";
    // The new row gets no __FID, as it has no counterpart in the source yet.
    Sql(roads, "INSERT INTO roads (GEOMETRY, NAME, CLASS, __ChgCode) VALUES (ST_GeomFromText('" + line + "'), 'Added road', 3, 1)",
        hh);
    // The selected values are all constants; roads only supplies a row to select from, and LIMIT 1
    // keeps the result to one feature instead of one per road. Columns not named stay null, as in
    // the insert above.
    Shell("ogr2ogr -append -update '" + expected + "' '" + roads + "' -nln roads -dialect SQLite -sql \"SELECT ST_GeomFromText('" +
          line + "') AS Shape, 'Added road' AS NAME, CAST(3 AS INTEGER) AS CLASS FROM roads LIMIT 1\"");
    Sql(places, "UPDATE popplaces SET GEONAME = 'Renamed', POP_CAT = NULL, __ChgCode = 2 WHERE __FID + 0 = 7", hh);
    Sql(expected, "UPDATE popplaces SET GEONAME = 'Renamed', POP_CAT = NULL WHERE fid = 7");
    Sql(places, "UPDATE popplaces SET GEOMETRY = ST_Translate(GEOMETRY, -250, 125.5, 0), __ChgCode = 3 WHERE __FID + 0 = 50", hh);
    Sql(expected, "UPDATE popplaces SET Shape = ST_Translate(Shape, -250, 125.5, 0) WHERE fid = 50");
    Sql(places, "DELETE FROM popplaces WHERE __FID + 0 = 100", hh);
    Sql(places, "REPACK popplaces");
    Sql(expected, "DELETE FROM popplaces WHERE fid = 100");

    // The check-in of both entries in the editor's session.
    std::vector<handheld::CheckoutRef> rows;
    // All rows are gathered before the check-in starts, because it empties the log and entry
    // indexes would no longer hold.
    for (LONG i = 0; i < EntryCount(log); ++i) {
        Bstr name, version, map, oid, change;
        _com_ptr_t<IUnknown> sourceName, output;
        VARIANT date;
        VariantInit(&date);
        ASSERT_EQ(_com_ptr_t<IVzTransLogEntries>(log)->GetEntry(i, &name.b, &sourceName, &version.b, &output, &map.b, &oid.b,
                                                                &change.b, &date),
                  S_OK);
        VariantClear(&date);
        rows.push_back({output, version.Text()});
    }
    _com_ptr_t<IHostEditor> editor = host::NewEditor();
    // The session is opened on the same workspace object that Get Data was given as its selected
    // database.
    ASSERT_EQ(editor->StartEditing(workspace), S_OK);
    const handheld::CheckinSummary summary = handheld::CheckInCheckouts(editor, log, rows, nullptr);
    ASSERT_EQ(summary.rows.size(), 2u);
    for (const auto& r : summary.rows) {
        EXPECT_EQ(r.result, S_OK) << hostgp::ToUtf8(r.error);
        EXPECT_TRUE(r.checkedIn);
    }
    EXPECT_EQ(summary.message, handheld::kMessageOperationSuccessful);
    // VARIANT_TRUE saves the edits. This and the release of the editor come before the listing,
    // because ogrinfo reads the file from another process.
    ASSERT_EQ(editor->StopEditing(VARIANT_TRUE), S_OK);
    editor = nullptr;
    EXPECT_EQ(EntryCount(log), 0);
    const std::string got = Listing(source);
    // Looks for the edits themselves, since equal listings alone would also pass if both files
    // lacked them or both reads failed alike.
    for (const char* edit : {"NAME (String) = Edited", "NAME (String) = Added road", "GEONAME (String) = Renamed"})
        EXPECT_NE(got.find(edit), std::string::npos) << edit;
    EXPECT_EQ(FirstDifference(got, Listing(expected)), "");
    // The spatial indexes and their triggers as GDAL's edits left them.
    for (const char* sql : {"SELECT * FROM rtree_roads_Shape ORDER BY id", "SELECT * FROM rtree_popplaces_Shape ORDER BY id",
                            "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name"}) {
        SCOPED_TRACE(sql);
        // Each query has an ORDER BY, so the text does not depend on the order in which rows were
        // stored.
        auto rows = [&](const std::string& file) {
            return testsupport::CommandOutput("ogrinfo -q -ro '" + file + "' -sql \"" + std::string(sql) + "\" 2>&1");
        };
        const std::string a = rows(source);
        // Requires at least one returned row; otherwise the same error or an empty result from
        // both files would count as equal.
        EXPECT_NE(a.find("OGRFeature"), std::string::npos) << a;
        EXPECT_EQ(FirstDifference(a, rows(expected)), "");
    }
}

}  // namespace
