// The shapefile extractor: the Ontario layers written and read back through
// shapelib and ogrinfo, column names, wide layers over several tables, null
// shapes, sources without shapes, wide integers and failing files.
#include <gtest/gtest.h>
#include <shapefil.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/io/Coding.h"
#include "extractor/dda/Fields.h"
#include "extractor/dda/Geometry.h"
#include "extractor/kvo/Cursor.h"
#include "extractor/kvo/Rows.h"
#include "extractor/kvo/ValueAccessors.h"
#include "extractor/shp/SHPExtractor.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/ExtractorFactory.h"
#include "extractor/tasks/OIDMap.h"
#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"
#include "tests/extractor/kvo/KvoTestUtil.h"
#include "tests/extractor/tasks/FakeTracker.h"
#include "tests/support/FolderTree.h"
#include "tests/support/TempDir.h"

namespace dda {
namespace {

namespace fs = std::filesystem;
using decore::gis_variant_t;
using testing::FakeTracker;

// ---- A cursor over prepared features -------------------------------------------

class ListCursor : public IDDAFeatureCursor {
public:
    IDDAFields* GetFields() override { return fields.AddRefGet(); }
    // Returns null once the features are used up, and again on later calls.
    IDDAFeature* NextFeature() override {
        if (next >= features.size()) return nullptr;
        return features[next++].AddRefGet();
    }
    DDAPtr<IDDAFieldsAdmin> fields = DDAPtr<IDDAFieldsAdmin>::Attach(DDAFields::Create());
    std::vector<DDAPtr<IDDAFeature>> features;
    // Nothing in the cursor sets this back, so a test that runs the same cursor twice resets it to
    // 0 itself.
    size_t next = 0;

    // The order of the calls fixes the column indexes that the tests pass to SetValue. The
    // trailing arguments can be left out: a string needs its length, a number its precision and
    // scale, and the shape column its geometry type.
    void AddField(const char16_t* name, int type, int length = 0, int precision = 0, int scale = 0,
                  int geometry = kGeometryNone) {
        fields->AddField(Field(name, type, length, precision, scale, geometry).get());
    }
    // The list owns the feature; the returned pointer is for filling in its values and is good as
    // long as the cursor lives. The object id is what the id map and the error texts show later,
    // and it need not match the position in the list.
    DDAFeatureBase* AddFeature(int oid) {
        auto* feature = NewDDA<DDAFeatureBase>();
        feature->SetFields(fields.get());
        feature->SetOID(oid);
        features.push_back(DDAPtr<IDDAFeature>::Attach(feature));
        return feature;
    }
};

// The application's cursor factory hands out the cursor set by the test.
class CursorBridge : public HostBridge {
public:
    DDAPtr<IDDAFeatureCursor> cursor;
    void CreateExtractionTasks(IDDAProject*, IDDAMap*) override {}
    void CreateWriterTasks(IDDAProject*, IDDAMap*) override {}
    IDDAMap* CopyMap(IDDAMap*) override { return nullptr; }
    // The task is ignored: whichever one asks gets the same cursor, at the position where it
    // stands.
    IDDAFeatureCursor* CreateCursor(IDDATask*) override { return cursor.AddRefGet(); }
    IDDAGeometry* CreateGeometry(int type, int points, int parts) override {
        // The qualifier is needed: without it the name finds this member first and the call would
        // recurse without end.
        return dda::CreateGeometry(type, points, parts);
    }
    IDDATopologicalOperator* CreateTopologicalOperator() override { return nullptr; }
    IDDASpatialReference* CreateSpatialReferenceFromText(const WCHAR*) override { return nullptr; }
    IDDASpatialReference* CreateSpatialReferenceFromFile(const WCHAR*) override { return nullptr; }
    IDDASpatialReference* GetTaskSpatialReference(IDDATask*) override { return nullptr; }
    void EndRun() override {}
};

// A shape value of the shapelib object's type, parts and points.
gis_variant_t ShapeOf(const SHPObject* o) {
    decore::shp_t shape;
    // The sizes come first, because Create makes room for the points and part starts stored below.
    shape.Create(static_cast<std::uint32_t>(o->nSHPType), o->nVertices, o->nParts, 0);
    shape.SetPoints(o->padfX, o->padfY);
    for (int i = 0; i < o->nParts; ++i) decore::StoreInt32(shape.GetPart(i), o->panPartStart[i]);
    shape.CommitWrite();
    // The extent is derived from the points, so it is computed after they and the part starts are
    // in place.
    shape.RecomputeExtent();
    return ShapeValue(shape);
}

gis_variant_t PointShape(double x, double y) {
    decore::shp_t shape;
    // Type 1 is the shapefile's point type: one vertex and no parts.
    shape.Create(1, 1, 0, 0);
    const double xs[] = {x}, ys[] = {y};
    shape.SetPoints(xs, ys);
    return ShapeValue(shape);
}

// A cursor over a shapefile as the host delivers it: FID, Shape, then the
// dBASE fields (N without decimals up to width 9 integer, other numbers
// double, D date, C and L string).
DDAPtr<ListCursor> ShapefileCursor(const std::string& base) {
    auto cursor = DDAPtr<ListCursor>::Attach(NewDDA<ListCursor>());
    SHPHandle shp = SHPOpen(base.c_str(), "rb");
    DBFHandle dbf = DBFOpen((base + ".dbf").c_str(), "rb");
    // An ASSERT cannot be used in a function that returns a value. The failure is recorded here,
    // and the caller gets a cursor without columns.
    EXPECT_TRUE(shp && dbf) << base;
    if (!shp || !dbf) return cursor;
    int count = 0, type = 0;
    SHPGetInfo(shp, &count, &type, nullptr, nullptr);
    cursor->AddField(u"FID", kFieldOID);
    // The file's shape type number serves directly as the geometry type of the column.
    cursor->AddField(u"Shape", kFieldShape, 0, 0, 0, type);
    std::vector<int> types;
    for (int i = 0; i < DBFGetFieldCount(dbf); ++i) {
        char name[16];
        int width = 0, decimals = 0;
        const DBFFieldType t = DBFGetFieldInfo(dbf, i, name, &width, &decimals);
        const char native = DBFGetNativeFieldType(dbf, i);
        int dda = kFieldString;
        // Nine digits reach 999999999 and fit a 32-bit integer. A column of width 10 could hold
        // 9999999999, beyond 2147483647, so it is delivered as a double, as are the numbers with
        // decimals.
        if (native == 'N' || native == 'F') dda = decimals == 0 && width <= 9 ? kFieldInteger : kFieldDouble;
        if (native == 'D') dda = kFieldDate;
        (void)t;
        // Widening character by character is enough for column names in ASCII.
        std::u16string wide(name, name + std::strlen(name));
        // The dBASE width is passed both as the length, which matters for strings, and as the
        // precision, which matters for numbers.
        cursor->AddField(wide.c_str(), dda, width, width, decimals);
        types.push_back(dda);
    }
    for (int r = 0; r < count; ++r) {
        // The record number is the object id, so the id column of the output can be checked
        // against the position of the record.
        DDAFeatureBase* f = cursor->AddFeature(r);
        f->SetValue(0, gis_variant_t::FromInt32(r));
        SHPObject* o = SHPReadObject(shp, r);
        // The value is built from the object's arrays before the next line frees them.
        f->SetValue(1, ShapeOf(o));
        SHPDestroyObject(o);
        f->SetShapeFieldIndex(1);
        for (int i = 0; i < static_cast<int>(types.size()); ++i) {
            // An empty number would otherwise be read as 0, and the output could not be told apart
            // from a real zero. The offset of 2 passes over FID and Shape.
            if (DBFIsAttributeNULL(dbf, r, i)) {
                f->SetNull(i + 2, true);
                continue;
            }
            switch (types[static_cast<size_t>(i)]) {
                case kFieldInteger: f->SetValue(i + 2, gis_variant_t::FromInt32(DBFReadIntegerAttribute(dbf, r, i))); break;
                case kFieldDouble: f->SetValue(i + 2, gis_variant_t::FromDouble(DBFReadDoubleAttribute(dbf, r, i))); break;
                default: {
                    // Date columns come this way too, so their values are the table's eight digits
                    // as text and not a date variant.
                    const std::string text = DBFReadStringAttribute(dbf, r, i);
                    // The Ontario tables are UTF-8.
                    std::u16string wide(text.size() + 1, u'\0');
                    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                                      wide.data(), static_cast<int>(wide.size()));
                    // Cuts the buffer to the converted length. An empty text and a failed
                    // conversion both give 0 and so an empty string.
                    wide.resize(static_cast<size_t>(n > 0 ? n : 0));
                    f->SetValue(i + 2, gis_variant_t::FromString(decore::str_t(wide.c_str())));
                }
            }
        }
    }
    SHPClose(shp);
    DBFClose(dbf);
    return cursor;
}

// Returns the command's output and drops its exit status. If the command cannot be started the
// result is empty, so a caller has to check for that before it compares two outputs.
std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// ogrinfo's features with the field types dropped ("NAME (String) = x"
// becomes "NAME = x"): the output's integer columns are wider than the
// source's, their values are the same.
std::string OgrFeatures(const std::string& path, bool dropFid = false) {
    std::istringstream in(RunCommand("ogrinfo -ro -al -q '" + path + "' 2>&1"));
    std::string line, out;
    bool inFeature = false;
    while (std::getline(in, line)) {
        // The layer name goes and the record number stays: the header of feature 12 is kept as
        // ":12". The comparison therefore still notices features that changed places.
        if (line.rfind("OGRFeature(", 0) == 0) {
            inFeature = true;
            line = line.substr(line.find("):") + 1);
        }
        // The lines before the first feature describe the layer or carry messages and are no part
        // of the comparison.
        if (!inFeature) continue;
        const size_t open = line.find(" (");
        const size_t close = line.find(") = ");
        // "NAME (String) = x" has its first " (" before ") = " and loses what lies between. A
        // geometry line has brackets but no ") = ", and passes unchanged.
        if (open != std::string::npos && close != std::string::npos && open < close)
            line = line.substr(0, open) + line.substr(close + 1);
        // Drops the column FID that the extractor adds, since the source has no such line.
        if (dropFid && line.rfind("  FID = ", 0) == 0) continue;
        out += line + "\n";
    }
    return out;
}

// The task runs through the application's own factory with two things replaced: the bridge hands
// out the test's cursor and the tracker decides when to cancel.
struct ShpRun : ::testing::Test {
    testsupport::TempDir scratch{"dda_shp"};
    fs::path root{scratch.Path()};
    CursorBridge bridge;
    DDAPtr<IDDAApplication> app = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
    DDAPtr<FakeTracker> tracker = DDAPtr<FakeTracker>::Attach(NewDDA<FakeTracker>());
    DDAPtr<DDAExtractionTask> task = DDAPtr<DDAExtractionTask>::Attach(NewExtractionTask());

    void SetUp() override {
        fs::create_directories(root / "out");
        // The bridge has to be set before a task runs, as the extractor's cursor comes from it.
        SetHostBridge(&bridge);
        dynamic_cast<IDDAApplicationAdmin2*>(app.get())->SetTrackCancel(tracker.get());
        task->Properties()->SetProperty(u"FORMAT", u"SHP");
        task->SetOutputPath(Win(root / "out" / "layer").c_str());
        // The clip polygon has no points and no parts, and the tests expect no feature to be lost
        // to it.
        auto clip = DDAPtr<IDDAGeometry>::Attach(CreateGeometry(kGeometryPolygon, 0, 0));
        task->SetClipGeometry(clip.get());
        task->SetEnabled(true);
    }
    void TearDown() override {
        // The bridge is a member of the fixture, so the global pointer is cleared before the
        // fixture is destroyed and cannot outlive it.
        SetHostBridge(nullptr);
    }
    static std::u16string Win(const fs::path& p) { return win32::FromHostPath(p.string()); }
    std::string Out(const std::string& name) const { return (root / "out" / name).string(); }

    // Runs the task over the cursor through the application's factory.
    void Run(const DDAPtr<ListCursor>& cursor) {
        bridge.cursor = DDAPtr<IDDAFeatureCursor>(cursor.get());
        task->Run(tracker.get());
    }
    // The -1 tells a task without a map from one whose map is empty.
    int OidCount() {
        auto map = DDAPtr<IDDAOIDMap>::Attach(task->GetOIDMap());
        return map ? map->GetCount() : -1;
    }
};

TEST_F(ShpRun, EveryOntarioLayerReadsBackEqualThroughShapelibAndOgr) {
    const fs::path data = fs::path(QUILLON_TEST_DATA_DIR) / "ontario";
    for (const char* layer : {"boundaries", "boundaries_l", "ontdrainage", "popplaces", "qcdrainage", "roads"}) {
        SCOPED_TRACE(layer);
        const std::string source = (data / layer).string();
        // The task finds the .prj file to copy through this path; the features themselves come
        // from the cursor.
        task->SetSourcePath(Win(source + ".shp").c_str());
        task->SetOutputPath(Win(root / "out" / layer).c_str());
        Run(ShapefileCursor(source));
        ASSERT_EQ(task->GetStatus(), kSuccessful) << decore::str_t(task->GetStatusText()).c_str();

        SHPHandle a = SHPOpen(source.c_str(), "rb"), b = SHPOpen(Out(layer).c_str(), "rb");
        DBFHandle da = DBFOpen((source + ".dbf").c_str(), "rb"), db = DBFOpen((Out(layer) + ".dbf").c_str(), "rb");
        ASSERT_TRUE(a && b && da && db);
        int na = 0, nb = 0, ta = 0, tb = 0;
        SHPGetInfo(a, &na, &ta, nullptr, nullptr);
        SHPGetInfo(b, &nb, &tb, nullptr, nullptr);
        EXPECT_EQ(na, nb);
        EXPECT_EQ(ta, tb);
        // The map has one entry per written feature, so its count must equal the number of source
        // records.
        EXPECT_EQ(OidCount(), na);
        ASSERT_EQ(DBFGetRecordCount(db), na);
        // The output leads with the cursor's object-id column FID.
        ASSERT_EQ(DBFGetFieldCount(da) + 1, DBFGetFieldCount(db));
        for (int r = 0; r < na; ++r) {
            SHPObject* oa = SHPReadObject(a, r);
            SHPObject* ob = SHPReadObject(b, r);
            // The counts must agree before the loops below, which index both objects by the sizes
            // of the source.
            ASSERT_EQ(oa->nVertices, ob->nVertices);
            ASSERT_EQ(oa->nParts, ob->nParts);
            for (int p = 0; p < oa->nParts; ++p) EXPECT_EQ(oa->panPartStart[p], ob->panPartStart[p]);
            for (int v = 0; v < oa->nVertices; ++v) {
                // The coordinates are doubles from end to end and are not converted on the way, so
                // they must be equal to the last bit.
                ASSERT_EQ(oa->padfX[v], ob->padfX[v]);
                ASSERT_EQ(oa->padfY[v], ob->padfY[v]);
            }
            SHPDestroyObject(oa);
            SHPDestroyObject(ob);
            // Column 0 is the added FID. It holds the record number that ShapefileCursor gave as
            // the object id, which shifts the source's columns by one.
            ASSERT_EQ(DBFReadIntegerAttribute(db, r, 0), r);
            for (int i = 0; i < DBFGetFieldCount(da); ++i) {
                char name[16], outName[16];
                DBFGetFieldInfo(da, i, name, nullptr, nullptr);
                DBFGetFieldInfo(db, i + 1, outName, nullptr, nullptr);
                ASSERT_STREQ(name, outName);
                ASSERT_EQ(DBFIsAttributeNULL(da, r, i), DBFIsAttributeNULL(db, r, i + 1)) << name << " " << r;
                // Texts are compared as written. Numbers and dates are compared by value, because
                // the columns differ in width and the padding would make equal numbers differ as
                // text. The two strings come from different handles, so one read does not
                // overwrite the other.
                if (DBFGetNativeFieldType(da, i) == 'C')
                    ASSERT_STREQ(DBFReadStringAttribute(da, r, i), DBFReadStringAttribute(db, r, i + 1)) << name;
                else
                    ASSERT_EQ(DBFReadDoubleAttribute(da, r, i), DBFReadDoubleAttribute(db, r, i + 1)) << name;
            }
        }
        // The files are closed before ogrinfo opens them in a process of its own.
        SHPClose(a), SHPClose(b), DBFClose(da), DBFClose(db);

        const std::string ogrSource = OgrFeatures(source + ".shp");
        // If ogrinfo did not run, both sides would be empty and the comparison below would pass
        // without having looked at a feature.
        ASSERT_FALSE(ogrSource.empty());
        EXPECT_EQ(ogrSource, OgrFeatures(Out(layer) + ".shp", true));
        EXPECT_TRUE(fs::exists(Out(layer) + ".prj"));  // the source's, copied by the task
    }
}

TEST(SHPNames, CutToTenAndNumberedWithinTen) {
    // The extractor remembers the names it has given out, so the cases depend on their order: each
    // result is taken for those that follow.
    auto extractor = DDAPtr<SHPExtractor>::Attach(NewDDA<SHPExtractor>());
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    const Case cases[] = {
        {u"NAME", u"NAME"},
        {u"NAME", u"NAME1"},                  // try 1: the first 8 characters and "1"
        {u"NAME", u"NAME2"},
        {u"LONGFIELDNAME", u"LONGFIELDN"},
        {u"LONGFIELDNAMEX", u"LONGFIEL1"},
        {u"LONGFIELDNAMEY", u"LONGFIE2"},     // try 2: 7 characters and "2"
        {u"name", u"name"},                   // names compare case-sensitively
    };
    for (const Case& c : cases) EXPECT_EQ(extractor->UniqueName(c.in), std::u16string(c.out));

    // Try 10 and beyond: 8 characters and two digits, never more than 10.
    auto fresh = DDAPtr<SHPExtractor>::Attach(NewDDA<SHPExtractor>());
    std::vector<std::u16string> names;
    // Call i ends at try i, because the earlier tries are taken: the first call gives ABCDEFGHIJ,
    // the second ABCDEFGH1 and the third ABCDEFG2.
    for (int i = 0; i < 25; ++i) names.push_back(fresh->UniqueName(u"ABCDEFGHIJKL"));
    EXPECT_EQ(names[10], u"ABCDEFGH10");
    EXPECT_EQ(names[20], u"ABCDEFGH20");
    for (const auto& n : names) EXPECT_LE(n.size(), 10u);
    std::sort(names.begin(), names.end());
    // Sorting puts equal names side by side, so finding no equal neighbours proves all 25
    // different.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

TEST_F(ShpRun, WideLayerSplitsOverTablesOf1022ColumnsEachWithItsShapes) {
    auto cursor = DDAPtr<ListCursor>::Attach(NewDDA<ListCursor>());
    cursor->AddField(u"Shape", kFieldShape, 0, 0, 0, kGeometryPoint);
    // The columns fill two tables of 1022 and leave 2100 - 2044 = 56 for a third.
    const int columns = 2100;
    for (int i = 0; i < columns; ++i) cursor->AddField((u"F" + std::u16string(FormatInteger(i).w_str())).c_str(), kFieldInteger);
    for (int r = 0; r < 3; ++r) {
        DDAFeatureBase* f = cursor->AddFeature(10 + r);
        f->SetValue(0, PointShape(r, -r));
        // The value names its record and its column: 21022 is column 1022 of record 2. A column
        // that lands in the wrong table shows at once.
        for (int i = 0; i < columns; ++i) f->SetValue(i + 1, gis_variant_t::FromInt32(r * 10000 + i));
    }
    Run(cursor);
    ASSERT_EQ(task->GetStatus(), kSuccessful);
    // k = 0..1021 in layer.dbf, 1022..2043 in layer_1.dbf, 2044..2099 in layer_2.dbf.
    const struct {
        const char* base;
        int fields;
        int firstK;
    } tables[] = {{"layer", 1022, 0}, {"layer_1", 1022, 1022}, {"layer_2", 56, 2044}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.base);
        DBFHandle dbf = DBFOpen((Out(t.base) + ".dbf").c_str(), "rb");
        SHPHandle shp = SHPOpen(Out(t.base).c_str(), "rb");
        ASSERT_TRUE(dbf && shp);
        EXPECT_EQ(DBFGetFieldCount(dbf), t.fields);
        EXPECT_EQ(DBFGetRecordCount(dbf), 3);
        int n = 0;
        SHPGetInfo(shp, &n, nullptr, nullptr, nullptr);
        // The three tables share the features, so the shapes are repeated beside each of them and
        // a part can be used on its own.
        EXPECT_EQ(n, 3);
        char name[16];
        DBFGetFieldInfo(dbf, 0, name, nullptr, nullptr);
        EXPECT_EQ(std::string(name), "F" + std::to_string(t.firstK));
        // Reads the last column of the last record. For layer_1 this is 20000 + 1022 + 1022 - 1 =
        // 22043, which fails if the columns shifted anywhere in the table.
        EXPECT_EQ(DBFReadIntegerAttribute(dbf, 2, t.fields - 1), 20000 + t.firstK + t.fields - 1);
        DBFClose(dbf);
        SHPClose(shp);
    }
    // A fourth table would mean that the split opened a new file with no columns left for it.
    EXPECT_FALSE(fs::exists(Out("layer_3") + ".dbf"));
}

TEST_F(ShpRun, FullPartsContinueInNewFilesWithTheSameColumns) {
    auto cursor = DDAPtr<ListCursor>::Attach(NewDDA<ListCursor>());
    cursor->AddField(u"Shape", kFieldShape, 0, 0, 0, kGeometryPoint);
    cursor->AddField(u"NAME", kFieldString, 4);
    for (int r = 0; r < 3; ++r) {
        DDAFeatureBase* f = cursor->AddFeature(r);
        f->SetValue(0, PointShape(r, r));
        f->SetValue(1, gis_variant_t::FromString(decore::str_t(("p" + std::to_string(r)).c_str())));
    }
    // The extractor is called directly and not through Run, because the size limit has to be set
    // on the instance that does the work.
    bridge.cursor = DDAPtr<IDDAFeatureCursor>(cursor.get());
    auto extractor = DDAPtr<SHPExtractor>::Attach(NewDDA<SHPExtractor>());
    extractor->SetPartSizeLimit(1);  // every feature fills its part
    // Without the task's run the test supplies the object-id map itself, and it must do so before
    // Extract fills it.
    auto map = DDAPtr<IDDAOIDMapEdit>::Attach(CreateRangeOIDMap());
    task->SetOIDMap(map.get());
    // The count runs over all parts and does not start again with a new file.
    EXPECT_EQ(extractor->Extract(task.get(), tracker.get()), 3);
    int r = 0;
    for (const char* base : {"layer", "layer_1", "layer_2"}) {
        SCOPED_TRACE(base);
        DBFHandle dbf = DBFOpen((Out(base) + ".dbf").c_str(), "rb");
        SHPHandle shp = SHPOpen(Out(base).c_str(), "rb");
        ASSERT_TRUE(dbf && shp);
        char name[16];
        DBFGetFieldInfo(dbf, 0, name, nullptr, nullptr);
        EXPECT_STREQ(name, "NAME");  // not a numbered name in the later parts
        ASSERT_EQ(DBFGetRecordCount(dbf), 1);
        // The features go on in order from file to file: layer holds p0, layer_1 holds p1 and
        // layer_2 holds p2.
        EXPECT_EQ(DBFReadStringAttribute(dbf, 0, 0), "p" + std::to_string(r++));
        int n = 0;
        SHPGetInfo(shp, &n, nullptr, nullptr, nullptr);
        EXPECT_EQ(n, 1);
        DBFClose(dbf);
        SHPClose(shp);
    }
    // The last feature fills its part as well, but a new file is not opened until another feature
    // needs it.
    EXPECT_FALSE(fs::exists(Out("layer_3") + ".dbf"));
    // One map serves all three parts and holds one entry per feature.
    EXPECT_EQ(map->GetCount(), 3);
}

TEST_F(ShpRun, NullShapesWriteNothingAndLeaveNoExtraRecord) {
    auto cursor = DDAPtr<ListCursor>::Attach(NewDDA<ListCursor>());
    cursor->AddField(u"FID", kFieldOID);
    cursor->AddField(u"Shape", kFieldShape, 0, 0, 0, kGeometryPoint);
    cursor->AddField(u"NAME", kFieldString, 8);
    // One null lies between two shapes and one at the end. The first would show a gap in the
    // records, the second a record begun and left behind.
    const bool hasShape[] = {true, false, true, false};  // the last shape is null
    for (int r = 0; r < 4; ++r) {
        DDAFeatureBase* f = cursor->AddFeature(100 + r);
        f->SetValue(0, gis_variant_t::FromInt32(100 + r));
        if (hasShape[r]) f->SetValue(1, PointShape(r, r)); else f->SetNull(1, true);
        f->SetValue(2, gis_variant_t::FromString(decore::str_t(("n" + std::to_string(r)).c_str())));
    }
    Run(cursor);
    ASSERT_EQ(task->GetStatus(), kSuccessful);
    // Two of the four features are counted: one without a shape is passed over as a whole, its
    // attributes included.
    EXPECT_EQ(std::string(decore::str_t(task->GetStatusText()).c_str()), "2 feature(s) extracted");
    DBFHandle dbf = DBFOpen((Out("layer") + ".dbf").c_str(), "rb");
    SHPHandle shp = SHPOpen(Out("layer").c_str(), "rb");
    ASSERT_TRUE(dbf && shp);
    int n = 0;
    SHPGetInfo(shp, &n, nullptr, nullptr, nullptr);
    EXPECT_EQ(n, 2);
    // The table and the shapefile must have the same number of records, since a shape and its
    // attributes belong together by position alone.
    ASSERT_EQ(DBFGetRecordCount(dbf), 2);
    // Column 1 is NAME, because the shape column takes no place in the table. Record 1 holds the
    // third feature, n2.
    EXPECT_STREQ(DBFReadStringAttribute(dbf, 0, 1), "n0");
    EXPECT_STREQ(DBFReadStringAttribute(dbf, 1, 1), "n2");
    EXPECT_EQ(DBFReadIntegerAttribute(dbf, 1, 0), 102);
    DBFClose(dbf);
    SHPClose(shp);
    auto map = DDAPtr<IDDAOIDMap>::Attach(task->GetOIDMap());
    ASSERT_EQ(map->GetCount(), 2);
    // The index into the map is the output record, and the value is the object id in the source:
    // record 1 leads back to 102 and not to 101.
    EXPECT_EQ(map->GetSourceOID(0), 100);
    EXPECT_EQ(map->GetSourceOID(1), 102);
}

TEST_F(ShpRun, SourceWithoutShapesWritesItsTableOnce) {
    auto cursor = DDAPtr<ListCursor>::Attach(NewDDA<ListCursor>());
    cursor->AddField(u"CODE", kFieldInteger);
    cursor->AddField(u"WHEN", kFieldDate);
    cursor->AddField(u"VALUE", kFieldDouble, 0, 12, 3);
    // Wide integers and dates: 9-character columns would cut 1e9 and beyond.
    const int codes[] = {1000000000, 2147483647, -2147483647 - 1, 7};
    for (int r = 0; r < 4; ++r) {
        DDAFeatureBase* f = cursor->AddFeature(r);
        f->SetValue(0, gis_variant_t::FromInt32(codes[r]));
        // The date is in milliseconds since 1970 and 13587 days lead to 15 March 2007. The LL
        // suffix is needed, because the product of about 1.17e12 does not fit 32 bits.
        f->SetValue(1, gis_variant_t::FromDateTime((13587LL + r) * 86400000LL));  // 2007-03-15 + r days
        // 0.125 is exact in binary and in three decimals, so the number survives the way through
        // text unchanged.
        f->SetValue(2, gis_variant_t::FromDouble(r + 0.125));
    }
    Run(cursor);
    ASSERT_EQ(task->GetStatus(), kSuccessful);
    EXPECT_EQ(std::string(decore::str_t(task->GetStatusText()).c_str()), "4 feature(s) extracted");
    // Without a shape column only the table is made, and the four records must appear in it once.
    EXPECT_FALSE(fs::exists(Out("layer") + ".shp"));
    DBFHandle dbf = DBFOpen((Out("layer") + ".dbf").c_str(), "rb");
    ASSERT_TRUE(dbf);
    ASSERT_EQ(DBFGetRecordCount(dbf), 4);
    // Read as text and converted to a double, which holds any 32-bit integer exactly.
    for (int r = 0; r < 4; ++r) EXPECT_EQ(std::atof(DBFReadStringAttribute(dbf, r, 0)), codes[r]) << r;
    EXPECT_STREQ(DBFReadStringAttribute(dbf, 0, 1), "20070315");
    EXPECT_STREQ(DBFReadStringAttribute(dbf, 3, 1), "20070318");
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(dbf, 2, 2), 2.125);
    DBFClose(dbf);
}

TEST_F(ShpRun, FailingFilesEndTheTaskWithAnError) {
    // "plain" is a regular file, so no path below it can be created, whatever rights the test runs
    // with.
    std::ofstream(root / "plain") << "not a folder";
    task->SetOutputPath(Win(root / "plain" / "layer").c_str());
    auto cursor = DDAPtr<ListCursor>::Attach(NewDDA<ListCursor>());
    cursor->AddField(u"Shape", kFieldShape, 0, 0, 0, kGeometryPoint);
    cursor->AddField(u"A", kFieldInteger);
    DDAFeatureBase* f = cursor->AddFeature(1);
    f->SetValue(0, PointShape(1, 1));
    f->SetValue(1, gis_variant_t::FromInt32(1));
    Run(cursor);
    EXPECT_EQ(task->GetStatus(), kFailed);
    const std::string text = decore::str_t(task->GetStatusText()).c_str();
    // The status text may say more around the message, so just this part is looked for.
    EXPECT_NE(text.find("Can't create dBASE table"), std::string::npos) << text;
}

TEST_F(ShpRun, AValueTooWideForItsColumnFailsTheTaskNamingIt) {
    auto cursor = DDAPtr<ListCursor>::Attach(NewDDA<ListCursor>());
    cursor->AddField(u"Shape", kFieldShape, 0, 0, 0, kGeometryPoint);
    cursor->AddField(u"AREA", kFieldDouble, 0, 6, 2);
    DDAFeatureBase* f = cursor->AddFeature(42);
    f->SetValue(0, PointShape(1, 1));
    // A value cut to six characters would still look like a valid number, which is why the task
    // has to fail instead.
    f->SetValue(1, gis_variant_t::FromDouble(12345678.5));  // 8 digits in 6 characters
    Run(cursor);
    EXPECT_EQ(task->GetStatus(), kFailed);
    const std::string text = decore::str_t(task->GetStatusText()).c_str();
    // The message names the column and the feature's object id, 42, and not its position 0 in the
    // cursor.
    EXPECT_NE(text.find("Can't write the value of AREA of feature 42"), std::string::npos) << text;
}

// The task writes beside its targets: a run cancelled after some features,
// or one that fails on a feature, leaves the older shapefile as it was; a
// whole run replaces it, and no temporary stays.
TEST_F(ShpRun, TheOlderShapefileStaysUntilTheNewOneIsWhole) {
    auto cursor = DDAPtr<ListCursor>::Attach(NewDDA<ListCursor>());
    cursor->AddField(u"Shape", kFieldShape, 0, 0, 0, kGeometryPoint);
    cursor->AddField(u"A", kFieldDouble, 0, 6, 2);
    for (int r = 0; r < 40; ++r) {
        DDAFeatureBase* f = cursor->AddFeature(r + 1);
        f->SetValue(0, PointShape(r, r));
        f->SetValue(1, gis_variant_t::FromDouble(r));
    }
    Run(cursor);
    ASSERT_EQ(task->GetStatus(), kSuccessful);
    // An index file that the extractor does not write itself but that belongs to the older set by
    // its name.
    std::ofstream(Out("layer.sbn")) << "older spatial index";
    // The snapshot maps file names to contents and is taken after the index file is added.
    // Comparing against it catches a changed byte, a missing file and a temporary left behind.
    const std::map<std::string, std::string> older = testsupport::FolderTree(root / "out");
    ASSERT_TRUE(older.count("layer.shp") && older.count("layer.dbf"));

    // Fewer, other features: the run is cancelled half way.
    auto other = DDAPtr<ListCursor>::Attach(NewDDA<ListCursor>());
    other->AddField(u"Shape", kFieldShape, 0, 0, 0, kGeometryPoint);
    other->AddField(u"A", kFieldDouble, 0, 6, 2);
    for (int r = 0; r < 20; ++r) {
        DDAFeatureBase* f = other->AddFeature(r + 100);
        // The points and ids differ from the first cursor's, so even a partly replaced file would
        // differ from the snapshot.
        f->SetValue(0, PointShape(-r, r));
        f->SetValue(1, gis_variant_t::FromDouble(r));
    }
    // Twelve checks pass and the next one cancels, before the 20 features are through. Writing has
    // begun by then, yet the folder must look untouched.
    tracker->continues = 12;
    other->next = 0;
    Run(other);
    EXPECT_EQ(task->GetStatus(), kCompletedWithErrors);
    EXPECT_EQ(testsupport::FolderTree(root / "out"), older);

    // A value too wide for its column fails the task on the tenth feature.
    dynamic_cast<DDAFeatureBase*>(other->features[9].get())->SetValue(1, gis_variant_t::FromDouble(12345678.5));
    tracker->continues = -1;
    // The cancelled run left the cursor part of the way through; without the reset this run could
    // miss the tenth feature.
    other->next = 0;
    Run(other);
    EXPECT_EQ(task->GetStatus(), kFailed);
    EXPECT_EQ(testsupport::FolderTree(root / "out"), older);

    // Puts back a value that fits, so that the same cursor can now go through to the end.
    dynamic_cast<DDAFeatureBase*>(other->features[9].get())->SetValue(1, gis_variant_t::FromDouble(9));
    other->next = 0;
    Run(other);
    ASSERT_EQ(task->GetStatus(), kSuccessful);
    SHPHandle shp = SHPOpen(Out("layer").c_str(), "rb");
    ASSERT_TRUE(shp);
    // 20 and not 40 or 60: the new set takes the place of the older one and is not appended to it.
    EXPECT_EQ(shp->nRecords, 20);
    SHPClose(shp);
    // The older set's spatial index went with it.
    std::set<std::string> names;
    for (const auto& [name, text] : testsupport::FolderTree(root / "out")) names.insert(name);
    // The whole list is compared, so a leftover temporary fails the test just as the old index
    // would. There is no .prj because this task has no source path.
    EXPECT_EQ(names, (std::set<std::string>{"layer.shp", "layer.shx", "layer.dbf", "layer.cpg"}));
}

TEST_F(ShpRun, CancelBeforeTheFirstFeatureCreatesNothing) {
    auto cursor = DDAPtr<ListCursor>::Attach(NewDDA<ListCursor>());
    cursor->AddField(u"Shape", kFieldShape, 0, 0, 0, kGeometryPoint);
    cursor->AddFeature(1)->SetValue(0, PointShape(1, 1));
    bridge.cursor = DDAPtr<IDDAFeatureCursor>(cursor.get());
    // Extract is called without the task's Run, whose own check of the tracker would use up the
    // one that may pass.
    auto extractor = DDAPtr<IDDAExtractor>::Attach(CreateSHPExtractor());
    tracker->continues = 1;  // the check before the cursor passes, the loop's fails
    EXPECT_EQ(extractor->Extract(task.get(), tracker.get()), 0);
    // The feature has a valid shape, so the files are missing because of the cancel and not for
    // want of something to write.
    EXPECT_FALSE(fs::exists(Out("layer") + ".shp"));
    EXPECT_FALSE(fs::exists(Out("layer") + ".dbf"));
    EXPECT_EQ(tracker->bar->position, 1);
    // The progress bar must be hidden on the way out of a cancelled run too.
    EXPECT_FALSE(tracker->bar->shown);
}

TEST(SHPFactory, FormatShpSelectsTheShapefileExtractor) {
    auto props = DDAPtr<DDAPropertySet>::Attach(DDAPropertySet::Create());
    // The lower-case value shows that the format is matched without regard to case, as the other
    // tests use SHP.
    props->SetProperty(u"FORMAT", u"shp");
    auto extractor = DDAPtr<IDDAExtractor>::Attach(CreateExtractor(props.get()));
    ASSERT_TRUE(extractor);
    EXPECT_NE(dynamic_cast<SHPExtractor*>(extractor.get()), nullptr);
    EXPECT_EQ(std::u16string(extractor->GetFileExtension()), u".shp");
    // A task of another kind: nothing written.
    auto group = DDAPtr<IDDATask>::Attach(nullptr);
    // Both the task and the tracker are null here, and the call must return 0 without needing
    // either.
    EXPECT_EQ(extractor->Extract(group.get(), nullptr), 0);
}

}  // namespace
}  // namespace dda
