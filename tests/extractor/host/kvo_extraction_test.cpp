// The Kvo extraction end to end: map documents over shapefiles extracted
// through the application into Kvo tables, read back through the table
// driver and compared with the source as shapelib reads it and with GEOS.
#include <geos_c.h>
#include <gtest/gtest.h>
#include <shapefil.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "extractor/host/HostBridge.h"
#include "extractor/host/HostMap.h"
#include "extractor/kvo/KvoExtractors.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "platform/host/carto/interfaces.h"
#include "platform/win32/paths.h"
#include "tests/extractor/kvo/KvoTestUtil.h"
#include "tests/extractor/tasks/FakeTracker.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace dda {
namespace {

namespace fs = std::filesystem;
using testing::FakeTracker;

// Binary mode keeps line endings as they are, so two .prj files compare byte for byte. A file that
// cannot be opened gives an empty string rather than an error.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const fs::path kData = fs::path(QUILLON_TEST_DATA_DIR);

// A map document of one frame over shapefile layers (absolute workspaces).
std::string Document(const fs::path& frameprj, const std::string& extent, const std::string& graphics,
                     const std::vector<std::pair<std::string, fs::path>>& layers) {
    // Both extent and graphics go in as raw XML, so callers pass whole elements or an empty
    // string. Nothing is escaped: names and paths must not contain XML special characters.
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mapdocument version=\"1\" activeFrame=\"F\">\n"
                      "<pagelayout><mapframe frame=\"F\" background=\"255,255,255\"/></pagelayout>\n"
                      "<dataframe name=\"F\" viewWidthPx=\"1000\">\n<spatialreference prj=\"" +
                      frameprj.string() + "\"/>\n" + extent + "\n" + graphics + "\n<layers>\n";
    // The path is split into folder and stem: a file ".../ontario/roads.shp" becomes workspace
    // ".../ontario" and dataset "roads". The layers keep the order of the vector.
    for (const auto& [name, shp] : layers)
        doc += "<featurelayer name=\"" + name + "\" visible=\"true\" minScale=\"0\" maxScale=\"0\" transparency=\"0\">"
               "<source kind=\"shapefile\" workspace=\"" + shp.parent_path().string() + "\" dataset=\"" +
               shp.stem().string() + "\"/><renderer kind=\"simple\" label=\"x\"><symbol kind=\"simpleline\" "
               "color=\"0,0,0\" width=\"1\"/></renderer></featurelayer>\n";
    return doc + "</layers>\n</dataframe>\n</mapdocument>\n";
}

// A test calls Open or OpenDocument, then Set for what differs from the defaults, then Execute,
// and only then looks at Tasks and the files in Result. The members are public, so the free
// function CheckBoundary can drive the fixture too.
struct Extraction : ::testing::Test {
    testsupport::TempDir scratch{"garvath_kvox"};
    // Initialised from scratch, which therefore has to be declared before it.
    fs::path out{scratch.Path()};
    DDAPtr<IDDAApplication> app;
    // The application is handed a raw pointer to this tracker. As a fixture member it is still
    // alive when TearDown drops the application.
    DDAPtr<FakeTracker> tracker = DDAPtr<FakeTracker>::Attach(NewDDA<FakeTracker>());
    MapRef map;

    void SetUp() override {
        // A skip here leaves out the test body, but TearDown still runs, with app and map still
        // null.
        if (!fs::exists(kData / "ontario" / "roads.shp")) GTEST_SKIP() << "no Ontario data";
        fs::create_directories(out / "result");
        // The bridge is in place before the application is created, and TearDown takes it away
        // again after the application is gone.
        InstallHostBridge();
        app = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
    }
    void TearDown() override {
        // Released in the reverse order of the set-up: the application, which was given a handle
        // to the map, then the map, and the bridge last.
        app.reset();
        map = MapRef();
        SetHostBridge(nullptr);
    }
    fs::path Result() const { return out / "result"; }

    // Hands the document's focus map and the tracker to the application and sets the properties
    // the tests share. The ASSERT macros return from the function they stand in, so this one has
    // to stay void.
    void Open(const fs::path& dyx) {
        auto document = hostcarto::NewMapDocument();
        ASSERT_EQ(document->Open(win32::FromHostPath(dyx.string())), S_OK) << hostgp::ToUtf8(document->LastError());
        map = document->FocusMap();
        ASSERT_TRUE(map);
        // A second interface of the same object, not a new reference: the pointer is good only
        // while app holds the application.
        auto* admin2 = dynamic_cast<IDDAApplicationAdmin2*>(app.get());
        auto source = DDAPtr<IDDAMap>::Attach(CreateMapHandle(map));
        admin2->SetSourceMap(source.get());
        admin2->SetTrackCancel(tracker.get());
        // Defaults for the tests. A test overrides them, or adds to them, by calling Set between
        // Open and Execute.
        Set(u"FORMAT", u"KVO");
        Set(u"KVOTYPE", u"CLIPBLOCKS");
        Set(u"OUTPUT_PATH", win32::FromHostPath(Result().string()).c_str());
    }
    void OpenDocument(const std::string& text) {
        // The stream is a temporary that is closed at the end of this statement, so the whole text
        // is on disk before Open reads it.
        std::ofstream(out / "doc.dyx") << text;
        Open(out / "doc.dyx");
    }
    // Writes one property of the project. The set is handed out through its reading interface and
    // cast to the editing one, whose result is used unchecked, so the set must implement both.
    void Set(const char16_t* key, const char16_t* value) {
        auto project = DDAPtr<IDDAProject>::Attach(app->GetProject());
        auto props = DDAPtr<IDDAPropertySet>::Attach(project->GetProperties());
        dynamic_cast<IDDAPropertySetEdit*>(props.get())->SetProperty(key, value);
    }
    // Tasks come into being in CreateTasks, from the map and properties set until then, and Run
    // works through them. Tasks() is meant for the time after this call.
    void Execute() {
        auto* admin = dynamic_cast<IDDAApplicationAdmin*>(app.get());
        admin->CreateTasks();
        admin->Run();
    }
    // The extraction tasks by output file title.
    std::map<std::string, IDDAExtractionTask*> Tasks() {
        // The pointers are borrowed: each owning DDAPtr in the walk ends with its statement. They
        // hold as long as the project keeps its tasks, so they must not be used after app is
        // reset.
        std::map<std::string, IDDAExtractionTask*> found;
        auto project = DDAPtr<IDDAProject>::Attach(app->GetProject());
        // A std::function rather than auto, because the lambda calls itself to go down into groups
        // nested to whatever depth.
        std::function<void(IDDATask*)> walk = [&](IDDATask* task) {
            // The key is the last part of the output path. Two tasks with the same file name would
            // share one entry and the later one would win, so the layers of a test need different
            // dataset names.
            if (auto* e = dynamic_cast<IDDAExtractionTask*>(task))
                found[fs::path(win32::HostPath(e->GetOutputPath())).filename().string()] = e;
            if (auto* g = dynamic_cast<IDDAGroupTask*>(task))
                for (int i = 0; i < g->GetTaskCount(); ++i) walk(DDAPtr<IDDATask>::Attach(g->GetTask(i)).get());
        };
        for (int i = 0; i < project->GetTaskCount(); ++i) walk(DDAPtr<IDDATask>::Attach(project->GetTask(i)).get());
        return found;
    }
    // Number, space, text. One test looks at the first character alone, another searches the text
    // for a property name.
    std::string Status(IDDAExtractionTask* t) {
        return std::to_string(t->GetStatus()) + " " + decore::str_t(t->GetStatusText()).c_str();
    }
};

// ---- Shapes to GEOS ---------------------------------------------------------------------

GEOSContextHandle_t Geos() {
    // One context for the whole process, created on the first call and kept to the end, so that
    // geometries made in one helper can be used and destroyed in another.
    static GEOSContextHandle_t h = GEOS_init_r();
    return h;
}

// Builds a new geometry that the caller has to destroy with the same context. The shape must not
// be empty: a point reads vertex 0, and a polygon starts from its first ring.
GEOSGeometry* ToGeos(const decore::shp_t& s) {
    GEOSContextHandle_t h = Geos();
    std::uint32_t type = s.GetType();
    // A type that is not basic carries its geometry kind in the low byte. The kind is mapped to
    // the plain shapefile numbers 1, 3 and 5, and whatever is left is treated as 8, multipoint.
    if (!decore::IsBasicType(type)) {
        const std::uint32_t kind = type & 0xFF;
        type = kind == decore::kGeometryPoint ? 1 : kind == decore::kGeometryPolyline ? 3 : kind == decore::kGeometryPolygon ? 5 : 8;
    }
    const int n = s.GetPointCount();
    // Copies the vertices from up to but not including to into a new x/y sequence. The geometry
    // created from the sequence takes ownership, so it is not destroyed here.
    auto seq = [&](int from, int to) {
        GEOSCoordSequence* q = GEOSCoordSeq_create_r(h, static_cast<unsigned>(to - from), 2);
        for (int i = from; i < to; ++i) {
            GEOSCoordSeq_setX_r(h, q, static_cast<unsigned>(i - from), decore::LoadDouble(s.GetPoint(i)));
            GEOSCoordSeq_setY_r(h, q, static_cast<unsigned>(i - from), decore::LoadDouble(s.GetPointY(i)));
        }
        return q;
    };
    if (type == 1) return GEOSGeom_createPoint_r(h, seq(0, 1));
    std::vector<GEOSGeometry*> parts;
    if (type == 8) {
        // Each vertex becomes a point of its own. The collection takes over the points but not the
        // array, which the vector frees.
        for (int i = 0; i < n; ++i) parts.push_back(GEOSGeom_createPoint_r(h, seq(i, i + 1)));
        return GEOSGeom_createCollection_r(h, GEOS_MULTIPOINT, parts.data(), static_cast<unsigned>(parts.size()));
    }
    const int p = s.GetPartCount();
    for (int k = 0; k < p; ++k) {
        // A part ends where the next one starts, and the last one ends at the point count. With
        // starts 0 and 5 and 9 points, the parts are 0 to 4 and 5 to 8.
        const int from = decore::LoadInt32(s.GetPart(k)), to = k + 1 < p ? decore::LoadInt32(s.GetPart(k + 1)) : n;
        // Every ring first becomes a polygon without holes, whichever way it turns. GEOS accepts a
        // linear ring only when its last point repeats the first.
        if (type == 3) parts.push_back(GEOSGeom_createLineString_r(h, seq(from, to)));
        else parts.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq(from, to)), nullptr, 0));
    }
    if (type == 3)
        return GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, parts.data(), static_cast<unsigned>(parts.size()));
    // Rings as shapefiles store them: outer rings and holes by orientation;
    // the symmetric difference of all rings rebuilds the area.
    GEOSGeometry* area = parts[0];
    // A 100 by 100 ring with a 20 by 20 ring inside gives 10000 - 400 = 9600, while a ring lying
    // apart is added. The result is a new geometry, so both inputs are destroyed at each step.
    // With a single ring the loop does not run and that polygon is returned.
    for (size_t k = 1; k < parts.size(); ++k) {
        GEOSGeometry* next = GEOSSymDifference_r(h, area, parts[k]);
        GEOSGeom_destroy_r(h, area);
        GEOSGeom_destroy_r(h, parts[k]);
        area = next;
    }
    return area;
}

decore::shp_t ShapeOfShapelib(const SHPObject* o) {
    decore::shp_t s;
    // The last digit is the kind whether or not the type has Z or M: 3, 13 and 23 are all
    // polylines. Only x and y are copied below, so the plain type number fits the result.
    const int base = o->nSHPType % 10 == 1 ? 1 : o->nSHPType % 10 == 3 ? 3 : o->nSHPType % 10 == 5 ? 5 : 8;
    // Points and multipoints are created with no parts. Only lines and polygons have part starts
    // to fill in.
    s.Create(static_cast<std::uint32_t>(base), o->nVertices, base == 1 || base == 8 ? 0 : o->nParts, 0);
    if (base == 3 || base == 5)
        for (int k = 0; k < o->nParts; ++k) decore::StoreInt32(s.GetParts() + 4 * k, o->panPartStart[k]);
    s.SetPoints(o->padfX, o->padfY);
    // Comes after SetPoints, so that the extent is taken from the coordinates just stored.
    s.RecomputeExtent();
    return s;
}

// The shapes are indexed by record number from 0, which is also the source object id: the feature
// with id f is shapes[f].
struct Source {
    int count = 0;
    std::vector<decore::shp_t> shapes;
};

Source ReadShapes(const fs::path& shp) {
    Source src;
    SHPHandle h = SHPOpen(shp.string().c_str(), "rb");
    // A file that cannot be opened gives a count of 0 and no shapes.
    if (!h) return src;
    int type = 0;
    SHPGetInfo(h, &src.count, &type, nullptr, nullptr);
    for (int i = 0; i < src.count; ++i) {
        SHPObject* o = SHPReadObject(h, i);
        // A missing or empty record still takes its place as a default shape. Leaving it out would
        // shift every later record away from its object id.
        src.shapes.push_back(o && o->nVertices > 0 ? ShapeOfShapelib(o) : decore::shp_t());
        if (o) SHPDestroyObject(o);
    }
    SHPClose(h);
    return src;
}

// Row r of the table: the FID column's value (every output carries it).
int ColumnIndex(const Table& t, const std::u16string& name) {
    // The match is exact, including case. If a name occurs twice the first column is taken; -1
    // means there is none.
    for (size_t c = 0; c < t.columns.size(); ++c)
        if (t.columns[c].name == name) return static_cast<int>(c);
    return -1;
}

// Finds the first column by its type, so the tests need not know its name; -1 if the table has no
// shape column.
int ShapeColumn(const Table& t) {
    for (size_t c = 0; c < t.columns.size(); ++c)
        if (t.columns[c].type == kvodb_utils::kFieldShape) return static_cast<int>(c);
    return -1;
}

// Every point of a within half a grid cell (plus rounding) of b's.
::testing::AssertionResult SameOnGrid(const decore::shp_t& a, const decore::shp_t& b, double cell) {
    // Points are compared by index, so the counts have to agree before the loop reads both shapes.
    if (a.GetPointCount() != b.GetPointCount() || a.GetPartCount() != b.GetPartCount())
        return ::testing::AssertionFailure() << "points " << a.GetPointCount() << " vs " << b.GetPointCount() << ", parts "
                                             << a.GetPartCount() << " vs " << b.GetPartCount();
    for (int i = 0; i < a.GetPointCount(); ++i) {
        const double dx = decore::LoadDouble(a.GetPoint(i)) - decore::LoadDouble(b.GetPoint(i));
        const double dy = decore::LoadDouble(a.GetPointY(i)) - decore::LoadDouble(b.GetPointY(i));
        // Rounding to a grid of step cell moves a coordinate by at most half a step. With a cell
        // of 0.1 the limit is 0.050001 in x and in y, each checked on its own.
        if (std::fabs(dx) > 0.5 * cell + 1e-6 || std::fabs(dy) > 0.5 * cell + 1e-6)
            return ::testing::AssertionFailure() << "point " << i << " off by " << dx << ", " << dy;
    }
    return ::testing::AssertionSuccess();
}

// Compares a table with the shapefile it was extracted from: the DBF values
// as shapelib reads them, the shapes on the table's grid, and the object-id
// map against the FID column. Returns the number of rows.
int CompareWithSource(const fs::path& kvo, const fs::path& shp, IDDAOIDMap* oids) {
    const Table t = ReadTable(kvo, 1);
    const Source src = ReadShapes(shp);
    // Shapelib replaces the extension itself, so the .shp path opens the .dbf beside it.
    DBFHandle dbf = DBFOpen(shp.string().c_str(), "rb");
    // The function returns a value, so the fatal ASSERT macros cannot be used in it. The failure
    // is recorded here and the next line leaves by hand.
    EXPECT_TRUE(dbf);
    if (!dbf) return 0;
    const int fid = ColumnIndex(t, u"FID_0");
    const int shape = ShapeColumn(t);
    // The lambda runs only when the check fails and then lists the columns the table does have.
    EXPECT_GE(fid, 0) << [&] {
        std::string names;
        for (const Column& c : t.columns) names += decore::str_t(c.name.c_str()).c_str() + std::string(" ");
        return names;
    }();
    EXPECT_GE(shape, 0);
    const int rows = t.info.rowCount;
    // The object-id map is optional: with a null pointer the row count is compared with itself,
    // and the check per row is left out.
    EXPECT_EQ(oids ? oids->GetCount() : rows, rows);
    // If one of the two columns is missing, the failure is already recorded and the loop is
    // skipped, so that -1 never serves as an index.
    for (int r = 0; r < rows && fid >= 0 && shape >= 0; ++r) {
        // Rows may be fewer than the source records and in another order. Shapes and attributes
        // are therefore looked up by this id and not by the row number r.
        const int f = static_cast<int>(t.columns[static_cast<size_t>(fid)].cells[static_cast<size_t>(r)].i);
        if (oids) {
            EXPECT_EQ(oids->GetSourceOID(r), f) << "row " << r;
        }
        EXPECT_TRUE(SameOnGrid(t.columns[static_cast<size_t>(shape)].cells[static_cast<size_t>(r)].shape,
                               src.shapes[static_cast<size_t>(f)], t.extent.gridSize))
            << kvo << " row " << r << (t.columns[static_cast<size_t>(shape)].cells[static_cast<size_t>(r)].null ? " null" : "");
        for (int d = 0; d < DBFGetFieldCount(dbf); ++d) {
            // Room for the 11 characters shapelib can return for a field name, plus the
            // terminating zero.
            char name[12] = {};
            int width = 0, decimals = 0;
            const DBFFieldType type = DBFGetFieldInfo(dbf, d, name, &width, &decimals);
            const std::string n(name);
            const int c = ColumnIndex(t, testsupport::Wide(n));
            if (c < 0) {
                ADD_FAILURE() << "no column " << n;
                continue;
            }
            const Cell& cell = t.columns[static_cast<size_t>(c)].cells[static_cast<size_t>(r)];
            // A null in the source must come back as a null cell. There is no value to compare
            // then.
            if (DBFIsAttributeNULL(dbf, f, d)) {
                EXPECT_TRUE(cell.null) << n << " row " << r;
                continue;
            }
            // Nine digits fit a 32-bit integer (999,999,999 is below 2,147,483,647), ten may not.
            // Wider integer fields are therefore compared as doubles in the next branch.
            if (type == FTInteger && width <= 9) {
                EXPECT_EQ(cell.i, DBFReadIntegerAttribute(dbf, f, d)) << n;
            } else if (type == FTInteger || type == FTDouble) {
                // Compared without a tolerance: attribute values, unlike coordinates, are not put
                // on a grid.
                EXPECT_EQ(cell.d, DBFReadDoubleAttribute(dbf, f, d)) << n;
            } else if (type == FTString) {
                // The DBF text is taken as UTF-8 and converted before it is compared with the
                // cell.
                EXPECT_EQ(cell.text, hostgp::FromUtf8(DBFReadStringAttribute(dbf, f, d))) << n << " row " << r;
            }
        }
    }
    DBFClose(dbf);
    return rows;
}

// ---- Tests --------------------------------------------------------------------------------

TEST_F(Extraction, OntarioLayersReadBackValueForValue) {
    Open(kData / "mapdocs" / "ontario.dyx");
    std::ofstream(Result() / "keep.txt") << "not the run's";
    Execute();
    auto tasks = Tasks();
    ASSERT_FALSE(tasks.empty());
    for (const auto& [title, task] : tasks) {
        SCOPED_TRACE(title);
        EXPECT_EQ(Status(task).substr(0, 1), "3") << Status(task);
        auto props = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
        // The shapefile source fell back to the full extraction.
        EXPECT_EQ(PropertyText(props.get(), u"KVOTYPE"), u"FULL");
        // The title carries no extension, so each file of the output set is named by appending
        // one.
        const fs::path kvo = Result() / (title + ".kvo");
        ASSERT_TRUE(fs::exists(kvo));
        EXPECT_TRUE(fs::exists(Result() / (title + ".kvi")));
        // No OUTPRJSTRING is set in this test, so the output stays in the source's reference and
        // its .prj must be a byte-for-byte copy.
        EXPECT_EQ(ReadText(Result() / (title + ".prj")), ReadText(fs::path(win32::HostPath(task->GetSourcePath())).replace_extension(".prj")));
        const fs::path shp = fs::path(win32::HostPath(task->GetSourcePath()));
        auto oids = DDAPtr<IDDAOIDMap>::Attach(task->GetOIDMap());
        const int rows = CompareWithSource(kvo, shp, oids.get());
        // No boundary: every feature of the layer.
        EXPECT_EQ(rows, ReadShapes(shp).count);
    }
    // Nothing of the run's private folders is left, and nothing else goes.
    EXPECT_TRUE(fs::exists(Result() / "keep.txt"));
    // Looks at the names directly in the result folder, without going into subfolders.
    for (const auto& entry : fs::directory_iterator(Result()))
        EXPECT_EQ(entry.path().filename().string().find(".kvo_extract_"), std::string::npos) << entry.path();
}

// 2,500 points: 1000 in the north-west, 1000 in the north-east and 500 in the
// south-west quarter, interleaved in the file. Blocks come out in grid
// order, each in source order, and the object-id map names every row.
TEST_F(Extraction, BlocksFollowTheGrid) {
    const fs::path shp = out / "grid" / "pts.shp";
    fs::create_directories(shp.parent_path());
    // The frame below uses the same .prj, so layer and frame share one reference.
    fs::copy_file(kData / "ontario" / "roads.prj", out / "grid" / "pts.prj");
    SHPHandle h = SHPCreate(shp.string().c_str(), SHPT_POINT);
    DBFHandle d = DBFCreate(shp.string().c_str());
    ASSERT_TRUE(h && d);
    DBFAddField(d, "CODE", FTInteger, 9, 0);
    std::vector<int> quarter(2500);
    for (int i = 0; i < 2500; ++i) {
        // Out of every five points two go to quarter 0, two to quarter 1 and one to quarter 2.
        // Over 2500 points that makes 1000, 1000 and 500.
        quarter[static_cast<size_t>(i)] = i % 5 < 2 ? 0 : i % 5 < 4 ? 1 : 2;
        // In kilometres, quarter 1 has x from 60 to 96 and the others from 0 to 40; the next line
        // gives quarter 2 y from 0 to 38 and the others from 60 to 90. Every point thus stays
        // clear of the middle lines at 50.
        const double x = quarter[static_cast<size_t>(i)] == 1 ? 60 + (i % 37) : (i % 41);
        const double y = quarter[static_cast<size_t>(i)] == 2 ? (i % 39) : 60 + (i % 31);
        double px = 1000000 + 1000 * x, py = 1000 * y;
        // Points 0, 2 and 4 belong to quarters 0, 1 and 2 and move to the outer corner of their
        // own quarter. This fixes the extent without changing the counts.
        if (i == 0) px = 1000000, py = 100000;  // the extent: 0..100 km both ways
        if (i == 2) px = 1100000, py = 100000;
        if (i == 4) px = 1000000, py = 0;
        SHPObject* o = SHPCreateSimpleObject(SHPT_POINT, 1, &px, &py, nullptr);
        // The index -1 appends, so shape i and DBF row i describe the same feature.
        SHPWriteObject(h, -1, o);
        SHPDestroyObject(o);
        // A value that follows from the record number but differs from it: record 3 holds 21. A
        // row joined to the wrong attributes shows up at once.
        DBFWriteIntegerAttribute(d, i, 0, 7 * i);
    }
    // Shapelib brings the file headers up to date on closing, so both files are closed before the
    // extraction opens them.
    SHPClose(h);
    DBFClose(d);
    OpenDocument(Document(kData / "ontario" / "roads.prj", "", "", {{"Points", shp}}));
    Execute();
    auto tasks = Tasks();
    ASSERT_EQ(tasks.size(), 1u);
    IDDAExtractionTask* task = tasks.begin()->second;
    ASSERT_EQ(task->GetStatus(), kSuccessful) << Status(task);
    const Table t = ReadTable(Result() / "pts.kvo", 1);
    // North-west, north-east, south-west. The south-east quarter has no points and gives no entry.
    EXPECT_EQ(t.blockRows, (std::vector<int>{1000, 1000, 500}));
    auto oids = DDAPtr<IDDAOIDMap>::Attach(task->GetOIDMap());
    ASSERT_EQ(oids->GetCount(), 2500);
    const int code = ColumnIndex(t, u"CODE");
    ASSERT_GE(code, 0);
    int previous = -1;
    for (int r = 0; r < 2500; ++r) {
        const int f = oids->GetSourceOID(r);
        const int block = r < 1000 ? 0 : r < 2000 ? 1 : 2;
        EXPECT_EQ(quarter[static_cast<size_t>(f)], block) << "row " << r;
        // Ids rise within a block but start low again in the next: the first block ends with id
        // 2496 and the second begins with 2. The first rows of the later blocks are therefore
        // exempt.
        if (r != 1000 && r != 2000) {
            EXPECT_GT(f, previous) << "row " << r;
        }
        previous = f;
        EXPECT_EQ(t.columns[static_cast<size_t>(code)].cells[static_cast<size_t>(r)].i, 7 * f);
    }
    EXPECT_EQ(CompareWithSource(Result() / "pts.kvo", shp, oids.get()), 2500);
}

// Boundaries on the real roads and water: the extent of the frame and a
// polygon, each count checked against a brute-force GEOS filter of the
// source by the same boundary.
struct BoundaryCase {
    const char16_t* boundType;
    // Goes into the document as it stands; empty when the boundary is the frame's extent.
    std::string graphics;
    // Has to describe the same area as the extent or graphics given to the extraction, in the
    // frame's coordinates, because the expected counts come from it.
    std::string boundary;  // WKT
};

void CheckBoundary(Extraction& x, const BoundaryCase& c) {
    const std::vector<std::pair<std::string, fs::path>> layers = {{"Roads", kData / "ontario" / "roads.shp"},
                                                                  {"Water", kData / "ontario" / "ontdrainage.shp"}};
    x.OpenDocument(Document(kData / "ontario" / "roads.prj",
                          "<extent xmin=\"1450000\" ymin=\"-200000\" xmax=\"1650000\" ymax=\"-60000\"/>", c.graphics,
                          layers));
    // Set after OpenDocument, which opens the map and writes the defaults, and before Execute
    // creates the tasks.
    x.Set(u"BOUNDTYPE", c.boundType);
    x.Execute();
    GEOSWKTReader* reader = GEOSWKTReader_create_r(Geos());
    GEOSGeometry* boundary = GEOSWKTReader_read_r(Geos(), reader, c.boundary.c_str());
    GEOSWKTReader_destroy_r(Geos(), reader);
    for (const auto& [name, shp] : layers) {
        const std::string title = shp.stem().string();
        const Source src = ReadShapes(shp);
        int expected = 0;
        for (const decore::shp_t& s : src.shapes) {
            // Records without geometry are passed over, since ToGeos needs at least one point.
            if (s.GetType() == 0) continue;
            GEOSGeometry* g = ToGeos(s);
            GEOSGeometry* cut = GEOSIntersection_r(Geos(), boundary, g);
            // The part of the feature's own dimension.
            const int dim = GEOSGeom_getDimensions_r(Geos(), g);
            bool kept = false;
            // A road that only touches the boundary yields a point, dimension 0 against 1 for the
            // line, and does not count. If GEOS returns no result, the loop does not run and the
            // feature counts as not kept.
            for (int k = 0; cut && k < GEOSGetNumGeometries_r(Geos(), cut); ++k) {
                const GEOSGeometry* part = GEOSGetGeometryN_r(Geos(), cut, k);
                kept = kept || (GEOSGeom_getDimensions_r(Geos(), part) == dim && !GEOSisEmpty_r(Geos(), part));
            }
            expected += kept;
            if (cut) GEOSGeom_destroy_r(Geos(), cut);
            GEOSGeom_destroy_r(Geos(), g);
        }
        const Table t = ReadTable(x.Result() / (title + ".kvo"), 1);
        EXPECT_EQ(t.info.rowCount, expected) << title;
        // Together with the next check this makes sure the boundary really divides the layer: some
        // features stay and some go.
        EXPECT_GT(expected, 0);
        EXPECT_LT(expected, src.count);
        // Every shape kept lies in the boundary (grown by a grid cell).
        GEOSGeometry* grown = GEOSBuffer_r(Geos(), boundary, t.extent.gridSize + 1e-3, 8);
        const int shape = ShapeColumn(t);
        for (const Cell& cell : t.columns[static_cast<size_t>(shape)].cells) {
            GEOSGeometry* g = ToGeos(cell.shape);
            // The answer is 1 for true, 0 for false and 2 for an error, hence the comparison with
            // 1. Covers, unlike contains, also accepts a shape lying wholly on the edge.
            EXPECT_EQ(GEOSCovers_r(Geos(), grown, g), 1) << title;
            GEOSGeom_destroy_r(Geos(), g);
        }
        GEOSGeom_destroy_r(Geos(), grown);
    }
    GEOSGeom_destroy_r(Geos(), boundary);
}

// The first vertex is repeated at the end to close the ring. The graphic element and the WKT both
// take this text, so the two cannot drift apart.
const std::string kRing = "1420000 -240000,1690000 -230000,1600000 -40000,1450000 -90000,1420000 -240000";

TEST_F(Extraction, ExtentBoundaryKeepsWhatIsInside) {
    // The polygon repeats the extent element that CheckBoundary writes into the document. The two
    // have to be changed together.
    CheckBoundary(*this, {u"EXTENT", "", "POLYGON((1450000 -200000,1650000 -200000,1650000 -60000,1450000 -60000,1450000 -200000))"});
}

TEST_F(Extraction, PolygonBoundaryKeepsWhatIsInside) {
    CheckBoundary(*this, {u"GRAPHICS", "<graphics><element kind=\"polygon\"><ring>" + kRing + "</ring></element></graphics>", "POLYGON((" + kRing + "))"});
}

// Places reprojected to WGS 84 in a frame in the Lambert system, delivered in
// the frame's system: the grid and the table extent are taken there, and the
// coordinates come back as the Lambert originals.
TEST_F(Extraction, LayerInAnotherSpatialReference) {
    const fs::path wgs = out / "wgs" / "places.shp";
    fs::create_directories(wgs.parent_path());
    // The target comes before the source in this command. The single quotes keep paths with spaces
    // in one piece.
    const std::string command = "ogr2ogr -q -t_srs EPSG:4326 '" + wgs.string() + "' '" +
                                (kData / "ontario" / "popplaces.shp").string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0 || !fs::exists(wgs)) GTEST_SKIP() << "ogr2ogr failed";
    // The same text is requested as the output reference and later expected in the .prj.
    const std::string frame = ReadText(kData / "ontario" / "roads.prj");
    OpenDocument(Document(kData / "ontario" / "roads.prj",
                          "<extent xmin=\"1390000\" ymin=\"-260000\" xmax=\"1720000\" ymax=\"-10000\"/>", "",
                          {{"Places", wgs}}));
    Set(u"BOUNDTYPE", u"EXTENT");
    Set(u"OUTPRJSTRING", testsupport::Wide(frame).c_str());
    Execute();
    auto tasks = Tasks();
    ASSERT_EQ(tasks.size(), 1u);
    IDDAExtractionTask* task = tasks.begin()->second;
    ASSERT_EQ(task->GetStatus(), kSuccessful) << Status(task);
    EXPECT_EQ(ReadText(Result() / "places.prj"), frame);
    const Table t = ReadTable(Result() / "places.kvo", 1);
    // The table's grid spans the frame's extent in metres, not degrees.
    EXPECT_NEAR(t.extent.originX, 1390000 - 0.01 * 330000, 2000);
    // The places before reprojection serve as the reference. They are looked up by the object ids
    // of the reprojected file, so the test relies on both files having the same record order.
    const Source lambert = ReadShapes(kData / "ontario" / "popplaces.shp");
    auto oids = DDAPtr<IDDAOIDMap>::Attach(task->GetOIDMap());
    int inside = 0;
    for (const decore::shp_t& s : lambert.shapes) {
        const double x = decore::LoadDouble(s.GetPoint(0)), y = decore::LoadDouble(s.GetPointY(0));
        // Adds 1 for a place within the frame's extent, edges included.
        inside += x >= 1390000 && x <= 1720000 && y >= -260000 && y <= -10000;
    }
    ASSERT_EQ(t.info.rowCount, inside);
    const int shape = ShapeColumn(t);
    for (int r = 0; r < t.info.rowCount; ++r) {
        const decore::shp_t& original = lambert.shapes[static_cast<size_t>(oids->GetSourceOID(r))];
        // The extra 0.01 on the cell allows another 5 mm per coordinate for the way through
        // degrees and back.
        EXPECT_TRUE(SameOnGrid(t.columns[static_cast<size_t>(shape)].cells[static_cast<size_t>(r)].shape, original,
                               t.extent.gridSize + 0.01))
            << "row " << r;
    }
}

// A cursor that cannot be set up ends the task with an error, never with
// "Nothing to extract".
TEST_F(Extraction, BadOutputSpatialReferenceFailsTheTask) {
    OpenDocument(Document(kData / "ontario" / "roads.prj", "", "", {{"Roads", kData / "ontario" / "roads.shp"}}));
    // The bracket is never closed, so this is not a valid reference definition. The layer itself
    // is the ordinary roads file.
    Set(u"OUTPRJSTRING", u"PROJCS[nonsense");
    Execute();
    auto tasks = Tasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks.begin()->second->GetStatus(), kFailed) << Status(tasks.begin()->second);
    // The status text has to name the property at fault, not merely report an error.
    EXPECT_NE(Status(tasks.begin()->second).find("OUTPRJSTRING"), std::string::npos) << Status(tasks.begin()->second);
    EXPECT_FALSE(fs::exists(Result() / "roads.kvo"));
}

}  // namespace
}  // namespace dda
