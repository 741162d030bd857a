// The shapefile export of check-outs: added fields and their names, the
// field map text, refusals, nulls, and the copy against ogr2ogr's.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "handheld/export/FeatureExportHelper.h"
#include "platform/com/ptr.h"
#include "platform/host/data/interfaces.h"
#include "platform/host/data/write_interfaces.h"
#include "platform/host/edit/interfaces.h"
#include "platform/host/gp/Text.h"
#include "platform/win32/paths.h"
#include "tests/support/HandheldSupport.h"
#include "tests/support/TempDir.h"

namespace {

struct Bstr {
    BSTR b;
    explicit Bstr(const std::u16string& s) : b(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    ~Bstr() { SysFreeString(b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return b; }
};


const std::string kData = QUILLON_TEST_DATA_DIR;

std::u16string U(const std::string& s) { return hostgp::FromUtf8(s); }

class FeatureExport : public ::testing::Test {
protected:
    void SetUp() override { host::RegisterDataClasses(); }

    // The name of the class title in folder (need not exist): the
    // workspace's own name object of a class, renamed (other suites put
    // a stand-in in the class table's place).
    static _com_ptr_t<IHostDatasetName> Name(const std::string& folder, const std::string& title) {
        _com_ptr_t<IHostWorkspaceFactory> factory;
        EXPECT_EQ(factory.CreateInstance(CLSID_ShapefileWorkspaceFactory, nullptr, 7), S_OK);
        _com_ptr_t<IHostWorkspace> ws;
        factory->OpenFromFile(Bstr(win32::FromHostPath(kData + "/ontario")), 0, &ws);
        _com_ptr_t<IHostFeatureClass> fc;
        _com_ptr_t<IHostFeatureWorkspace>(ws)->OpenFeatureClass(Bstr(u"roads"), &fc);
        _com_ptr_t<IHostName> full;
        _com_ptr_t<IHostDataset>(fc)->GetFullName(&full);
        _com_ptr_t<IHostDatasetName> n(full);
        _com_ptr_t<IHostWorkspaceName> wsName;
        n->GetWorkspaceName(&wsName);
        wsName->PutPathName(Bstr(win32::FromHostPath(folder)));
        n->PutName(Bstr(U(title)));
        return n;
    }

    static std::string Listing(const std::string& shp) { return testsupport::OgrListing(shp); }
};

TEST_F(FeatureExport, AddedFieldNames) {
    using handheld::AddedFieldName;
    using handheld::OriginalIdBase;
    EXPECT_EQ(OriginalIdBase(u"OBJECTID"), u"__OBJECTI");
    EXPECT_EQ(OriginalIdBase(u"FID"), u"__FID");
    EXPECT_EQ(AddedFieldName(u"__OBJECTI", {u"NAME"}), u"__OBJECTI");
    EXPECT_EQ(AddedFieldName(u"__OBJECTI", {u"__objecti"}), u"__OBJECTI0");
    EXPECT_EQ(AddedFieldName(u"__FID", {u"__FID", u"__FID0", u"__FID1", u"__FID2"}), u"__FID3");
    std::vector<std::u16string> taken{u"__ChgCode"};
    for (char16_t d = u'0'; d <= u'9'; ++d) taken.push_back(std::u16string(u"__ChgCode") + d);
    EXPECT_EQ(AddedFieldName(u"__ChgCode", taken), u"");
}

// Source FID, Shape and NAME exported whole: the field map text names each pair; the ids
// of every feature in order; the shape index beside the class.
TEST_F(FeatureExport, FieldMapTextIdsAndIndex) {
    testsupport::TempDir dir("hh-export");
    // A source of three fields: FID, Shape and NAME.
    {
        const std::string cmd = "ogr2ogr -f 'ESRI Shapefile' '" + dir.File("src") + "' '" + kData +
                                "/ontario/roads.shp' -sql 'SELECT NAME FROM roads' -nln small 2>&1";
        testsupport::CommandOutput(cmd);
    }
    handheld::FeatureExportHelper e;
    ASSERT_EQ(e.Run(Name(dir.File("src"), "small"), nullptr, nullptr, Name(dir.File("out"), "small"), false, true), S_OK);
    EXPECT_EQ(e.FieldMapText(), u"FID,FID;Shape,Shape;NAME,NAME");
    EXPECT_EQ(e.OriginalIdFieldName(), u"__FID");
    EXPECT_EQ(e.ChangeCodeFieldName(), u"__ChgCode");
    EXPECT_TRUE(e.WorkspaceCreated());
    ASSERT_GT(e.ExportedIds().Count(), 0);
    for (int i = 0; i < e.ExportedIds().Count(); ++i) ASSERT_EQ(e.ExportedIds()[i], i);
    EXPECT_TRUE(std::filesystem::exists(dir.File("out/small.qix")));

    // An existing output is never replaced.
    const auto before = std::filesystem::file_size(dir.File("out/small.dbf"));
    handheld::FeatureExportHelper again;
    EXPECT_EQ(again.Run(Name(dir.File("src"), "small"), nullptr, nullptr, Name(dir.File("out"), "small"), false, true),
              handheld::kExportCreateFailed);
    EXPECT_EQ(std::filesystem::file_size(dir.File("out/small.dbf")), before);
}

// A source whose fields hold __FID already gets __FID0; one that holds
// __ChgCode and __ChgCode0 to 9 cannot be checked out: the run fails,
// names the fields, and makes no file.
TEST_F(FeatureExport, TakenNamesAndRefusedCheckOut) {
    testsupport::TempDir dir("hh-export");
    std::string select = "SELECT NAME, CAST(1 AS integer) AS \"__FID\"";
    testsupport::CommandOutput("ogr2ogr -f 'ESRI Shapefile' '" + dir.File("a") + "' '" + kData + "/ontario/roads.shp' -sql '" + select +
        " FROM roads' -nln t 2>&1");
    handheld::FeatureExportHelper e;
    ASSERT_EQ(e.Run(Name(dir.File("a"), "t"), nullptr, nullptr, Name(dir.File("out"), "t"), true, true), S_OK);
    EXPECT_EQ(e.OriginalIdFieldName(), u"__FID0");
    EXPECT_EQ(e.ExportedIds().Count(), 0);  // schema only
    EXPECT_EQ(e.FieldMapText(), u"FID,FID;Shape,Shape;NAME,NAME;__FID,__FID");

    select = "SELECT NAME, 1 AS \"__ChgCode\"";
    for (int d = 0; d <= 9; ++d) select += ", 1 AS \"__ChgCode" + std::to_string(d) + "\"";
    testsupport::CommandOutput("ogr2ogr -f 'ESRI Shapefile' '" + dir.File("b") + "' '" + kData + "/ontario/roads.shp' -sql '" + select +
        " FROM roads' -nln t 2>&1");
    handheld::FeatureExportHelper refused;
    EXPECT_EQ(refused.Run(Name(dir.File("b"), "t"), nullptr, nullptr, Name(dir.File("out2"), "t"), false, true),
              handheld::kExportCreateFailed);
    const std::u16string text = testsupport::TakeErrorText();
    EXPECT_NE(text.find(u"__ChgCode0"), std::u16string::npos) << win32::HostPath(text);
    EXPECT_NE(text.find(u"t"), std::u16string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("out2/t.shp")));
    // Not in check-out mode the same source exports.
    handheld::FeatureExportHelper plain;
    EXPECT_EQ(plain.Run(Name(dir.File("b"), "t"), nullptr, nullptr, Name(dir.File("out3"), "t"), false, false), S_OK);
    EXPECT_EQ(plain.ChangeCodeFieldName(), u"");
}

// A query filter naming fields without the object id: no original-id field
// can be made, and the check-out fails naming the layer.
TEST_F(FeatureExport, CheckOutWithoutOriginalIdFails) {
    testsupport::TempDir dir("hh-export");
    _com_ptr_t<IHostQueryFilter> filter;
    ASSERT_EQ(filter.CreateInstance(CLSID_SpatialFilter, nullptr, 7), S_OK);
    filter->PutSubFields(Bstr(u"NAME,Shape,NAME"));
    handheld::FeatureExportHelper e;
    EXPECT_EQ(e.Run(Name(kData + "/ontario", "roads"), filter, nullptr, Name(dir.File("out"), "roads"), false, true),
              handheld::kExportCreateFailed);
    EXPECT_NE(testsupport::TakeErrorText().find(u"roads"), std::u16string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("out/roads.shp")));

    // Without check-out the fields named are exported, NAME once.
    handheld::FeatureExportHelper plain;
    ASSERT_EQ(plain.Run(Name(kData + "/ontario", "roads"), filter, nullptr, Name(dir.File("out"), "roads"), false, false), S_OK);
    EXPECT_EQ(plain.FieldMapText(), u"Shape,Shape;NAME,NAME");
}

// Each shapefile exported in check-out mode lists as ogr2ogr's copy with
// the original id and an integer change-code column: geometry type,
// vertices, field names, types and values, nulls as nulls.
TEST_F(FeatureExport, SameAsOgr2ogr) {
    struct Case {
        std::string folder, title;
    };
    for (const Case& c : {Case{"ontario", "roads"}, Case{"ontario", "popplaces"}, Case{"ontario", "ontdrainage"},
                          Case{"shapefiles", "nybb"}}) {
        SCOPED_TRACE(c.title);
        testsupport::TempDir dir("hh-export");
        const std::string src = kData + "/" + c.folder;
        handheld::FeatureExportHelper e;
        ASSERT_EQ(e.Run(Name(src, c.title), nullptr, nullptr, Name(dir.File("ours"), c.title), false, true), S_OK);
        std::filesystem::create_directory(dir.File("anchor"));
        testsupport::CommandOutput("ogr2ogr -f 'ESRI Shapefile' -lco ENCODING=UTF-8 '" + dir.File("anchor/" + c.title + ".shp") + "' '" + src + "/" +
            c.title + ".shp' -sql 'SELECT *, CAST(FID AS integer(8)) AS \"__FID\", CAST(NULL AS integer(8)) AS \"__ChgCode\" FROM " +
            c.title + "' 2>&1");
        const std::string ours = Listing(dir.File("ours/" + c.title + ".shp"));
        const std::string anchor = Listing(dir.File("anchor/" + c.title + ".shp"));
        ASSERT_GT(anchor.size(), 100u);
        EXPECT_EQ(ours, anchor);
        EXPECT_NE(ours.find("__ChgCode (Integer) = (null)"), std::string::npos);
        EXPECT_NE(ours.find("__FID (Integer) = 1\n"), std::string::npos);
        EXPECT_NE(ours.find(c.title == "popplaces" ? "  POINT (" : c.title == "roads" ? "  LINESTRING (" : "POLYGON ("),
                  std::string::npos);
    }
}

// Null numbers and dates of the source leave as nulls (blank dBASE
// values), not as 0: check-in must not write zeros back over them.
TEST_F(FeatureExport, NullsStayNull) {
    testsupport::TempDir dir("hh-export");
    testsupport::CommandOutput("ogr2ogr -f 'ESRI Shapefile' '" + dir.File("src") + "' '" + kData + "/ontario/roads.shp' -nln t -sql " +
        "'SELECT NAME, CAST(NULL AS integer(9)) AS N, CAST(NULL AS float(12,3)) AS R, CAST(NULL AS date) AS D, " +
        "CAST(NULL AS character(5)) AS S FROM roads WHERE FID < 3' 2>&1");
    const std::string source = Listing(dir.File("src/t.shp"));
    ASSERT_NE(source.find("N (Integer) = (null)"), std::string::npos) << source;
    handheld::FeatureExportHelper e;
    ASSERT_EQ(e.Run(Name(dir.File("src"), "t"), nullptr, nullptr, Name(dir.File("out"), "t"), false, true), S_OK);
    const std::string out = Listing(dir.File("out/t.shp"));
    for (const char* field : {"  N (", "  R (", "  D ("}) {
        const std::size_t at = out.find(field);
        ASSERT_NE(at, std::string::npos) << field << "\n" << out;
        EXPECT_EQ(out.substr(out.find('=', at), 9), "= (null)\n") << field;
    }
    EXPECT_EQ(out.find("N (Integer) = 0"), std::string::npos);
}

// A source whose shape field is not called "Shape" (a GeoPackage's "geom")
// still gives its geometries: the output's shape field is fed by the
// source's shape field, not by a field of the same name.
TEST_F(FeatureExport, ShapeFieldOfAnyNameIsCopied) {
    host::RegisterEditClasses();
    testsupport::TempDir dir("hh-export");
    const std::string gpkg = dir.File("source.gpkg");
    testsupport::CommandOutput("ogr2ogr -f GPKG '" + gpkg + "' '" + kData + "/ontario/roads.shp' -nln roads -lco GEOMETRY_NAME=geom 2>&1");
    _com_ptr_t<IHostWorkspaceFactory> factory;
    ASSERT_EQ(factory.CreateInstance(CLSID_GeoPackageWorkspaceFactory, nullptr, 7), S_OK);
    _com_ptr_t<IHostWorkspace> ws;
    ASSERT_EQ(factory->OpenFromFile(Bstr(win32::FromHostPath(gpkg)), 0, &ws), S_OK);
    _com_ptr_t<IHostFeatureClass> fc;
    ASSERT_EQ(_com_ptr_t<IHostFeatureWorkspace>(ws)->OpenFeatureClass(Bstr(u"roads"), &fc), S_OK);
    _com_ptr_t<IHostName> full;
    _com_ptr_t<IHostDataset>(fc)->GetFullName(&full);
    handheld::FeatureExportHelper e;
    ASSERT_EQ(e.Run(_com_ptr_t<IHostDatasetName>(full), nullptr, nullptr,
                    host::NewDatasetName(u"roads", host::NewWorkspaceName(win32::FromHostPath(dir.File("out")))), false, false),
              S_OK);
    EXPECT_NE(e.FieldMapText().find(u"geom,Shape"), std::u16string::npos);
    const std::string listing = Listing(dir.File("out/roads.shp"));
    const std::string anchor = Listing(kData + "/ontario/roads.shp");
    std::size_t ours = 0, theirs = 0;
    for (std::size_t at = 0; (at = listing.find("  LINESTRING (", at)) != std::string::npos; ++at) ++ours;
    for (std::size_t at = 0; (at = anchor.find("  LINESTRING (", at)) != std::string::npos; ++at) ++theirs;
    EXPECT_GT(theirs, 0u);
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(listing.find("LINESTRING EMPTY"), std::string::npos);
}

}  // namespace
