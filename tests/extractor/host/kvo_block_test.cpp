// Kvo source tables through the block extractors: the Ontario roads written
// as a Kvo table, extracted with BLOCKS (stored blocks copied byte for byte)
// and with CLIPBLOCKS under each clip mode (features checked against GEOS),
// damaged sources, and the rebuild of the source's attribute indexes on the
// output.
#include <geos_c.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <set>

#include "engine/Bixx/encoders/Encoders.h"
#include "extractor/dda/Geometry.h"
#include "extractor/host/HostBridge.h"
#include "extractor/host/HostFeatures.h"
#include "extractor/kvo/KvoExtractors.h"
#include "extractor/kvo/Released.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "extractor/tasks/Application.h"
#include "extractor/tasks/ExtractionTask.h"
#include "extractor/tasks/GroupTask.h"
#include "extractor/tasks/OIDMap.h"
#include "extractor/tasks/PropertySet.h"
#include "platform/win32/paths.h"
#include "tests/engine/Bixx/build/BuildFixture.h"
#include "tests/extractor/tasks/FakeTracker.h"
#include "tests/support/TempDir.h"

namespace dda {
namespace {

namespace fs = std::filesystem;
using testing::FakeTracker;
using kvodb_utils::CBlockExtent;
using kvodb_utils::CFieldExtent;
using kvodb_utils::CTableDriver;

// Corners are in the source table's coordinates. Task turns them into the clip polygon, and the
// tests compare against them directly.
struct Rect {
    double xmin, ymin, xmax, ymax;
};

// Reads a table's blocks: record counts, and per block and physical field
// the stored bytes.
struct StoredTable {
    // The three vectors run in parallel: entry b of each belongs to block b, in the table's own
    // block order.
    std::vector<int> rows;
    std::vector<std::vector<std::vector<BYTE>>> bytes;  // [block][field]
    std::vector<CBlockExtent> extents;                  // of the shape field
    // Cell size and origin that turn the integer extents above into coordinates; Map does that for
    // the source table.
    CFieldExtent grid;
};

// Two kinds of field number are in play here. The shape field is found by its logical number,
// which the extent calls take, while the mini blocks are read by physical number. The tests run
// this on the source and again on the output, so that both sides are compared in the same form.
StoredTable ReadStored(const fs::path& path) {
    StoredTable t;
    Ref<CTableDriver> d(kvodb_utils::CreateTableDriver());
    const std::u16string wide = win32::FromHostPath(path.string());
    d->Open(wide.c_str(), nullptr, nullptr);
    d->LoadBlocks();
    kvodb_utils::CIndexParamSet info;
    d->GetTableInfo(&info);
    int shape = -1;
    // The search stops at the first shape field, so the extents and the grid belong to that one.
    for (int l = 0; l < info.logicalFieldCount && shape < 0; ++l)
        if (d->GetLogicalFieldType(l) == kvodb_utils::kFieldShape) shape = l;
    d->GetFieldExtent(shape, &t.grid);
    for (int b = 0; b < info.blockCount; ++b) {
        kvodb_utils::CBlockDescriptor bd;
        d->GetBlock(b, &bd);
        t.rows.push_back(bd.rowCount);
        CBlockExtent e;
        d->GetBlockExtent(shape, b, &e);
        t.extents.push_back(e);
        t.bytes.emplace_back();
        for (int p = 0; p < info.physicalFieldCount; ++p) {
            // The size is signed. Without the clamp to zero, a negative one would turn into a huge
            // std::size_t and the allocation below would fail.
            const std::size_t size = static_cast<std::size_t>(std::max<std::int64_t>(0, d->GetMiniBlockSize(p, b)));
            // The buffer is 20 bytes longer than the stored size, and the driver is told the full
            // length. The resize after the read cuts the surplus off, so byte comparisons see only
            // what is stored.
            std::vector<BYTE> data(size + 20);
            kvodb_utils::CMiniBlockBuffer buffer{static_cast<std::int32_t>(data.size()), data.data()};
            // A field with no bytes in this block is not read but still gets an empty entry, which
            // keeps the index p in step with the physical field number.
            if (size > 0) d->ReadMiniBlock(p, b, &buffer);
            data.resize(size);
            t.bytes.back().push_back(std::move(data));
        }
    }
    return t;
}

// The context is made on the first call and then shared by all GEOS calls in these tests. It stays
// alive until the process ends.
GEOSContextHandle_t Geos() {
    static GEOSContextHandle_t h = GEOS_init_r();
    return h;
}

// A polyline shape (the roads) as GEOS lines.
GEOSGeometry* Lines(const decore::shp_t& s) {
    // The result belongs to the caller, who must free it with GEOSGeom_destroy_r using the same
    // context.
    GEOSContextHandle_t h = Geos();
    const int n = s.GetPointCount(), parts = s.GetPartCount();
    std::vector<GEOSGeometry*> lines;
    for (int k = 0; k < parts; ++k) {
        // A part ends where the next one starts, and the last one ends at the point count. With 10
        // points and parts starting at 0 and 4, the ranges are 0 to 3 and 4 to 9.
        const int from = decore::LoadInt32(s.GetPart(k)), to = k + 1 < parts ? decore::LoadInt32(s.GetPart(k + 1)) : n;
        GEOSCoordSequence* q = GEOSCoordSeq_create_r(h, static_cast<unsigned>(to - from), 2);
        for (int i = from; i < to; ++i) {
            GEOSCoordSeq_setX_r(h, q, static_cast<unsigned>(i - from), decore::LoadDouble(s.GetPoint(i)));
            GEOSCoordSeq_setY_r(h, q, static_cast<unsigned>(i - from), decore::LoadDouble(s.GetPointY(i)));
        }
        // The line string takes over the coordinate sequence, and the collection below takes over
        // the lines. Freeing either one separately would free it twice.
        lines.push_back(GEOSGeom_createLineString_r(h, q));
    }
    return GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(), static_cast<unsigned>(lines.size()));
}

// The source table is written and read once for the whole suite and kept in static members that
// the tests only read. The application, the tracker and the output folder are fresh for each test.
// A test that needs a changed source writes its own file or copy under folder_ and leaves
// roads.kvo alone.
class KvoBlocks : public ::testing::Test {
protected:
    // The order matters: stored_ needs the written file, and rect_ needs stored_, because Map
    // reads the grid from it.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<testsupport::TempDir>("kvoblocks");
        folder_ = dir_->Path();
        // The table must come out with more than one block, since the BLOCKS test requires that
        // rect_ selects some blocks but not all of them.
        shptable::Write(shptable::Load(std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads", 0x900), folder_ + "/roads",
                        0x900, 250);
        source_ = shptable::ReadTable(folder_ + "/roads.kvo");
        stored_ = ReadStored(folder_ + "/roads.kvo");
        // The middle of the roads' extent, as a grid-free rectangle.
        const auto& e = stored_.extents;
        // The limits start inside out, so the first block's box replaces all four.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const CBlockExtent& b : e) {
            x0 = std::min(x0, Map(b.xmin, true)), x1 = std::max(x1, Map(b.xmax, true));
            y0 = std::min(y0, Map(b.ymin, false)), y1 = std::max(y1, Map(b.ymax, false));
        }
        // The rectangle spans 30 to 70 percent of the extent on each axis, with both edges shifted
        // by 0.37. An extent from 0 to 1000 gives 300.37 to 700.37.
        rect_ = {x0 + (x1 - x0) * 0.3 + 0.37, y0 + (y1 - y0) * 0.3 + 0.37, x0 + (x1 - x0) * 0.7 + 0.37,
                 y0 + (y1 - y0) * 0.7 + 0.37};
    }
    static void TearDownTestSuite() { dir_.reset(); }
    // Both axes share one cell size but have their own origin. With a cell size of 0.5 and an
    // origin of 100, grid value 500 maps to 350.
    static double Map(std::int64_t g, bool x) {
        return static_cast<double>(g) * stored_.grid.gridSize + (x ? stored_.grid.originX : stored_.grid.originY);
    }

    // The output folder is emptied first, so a file left by an earlier test can't pass for this
    // one's result. The host bridge is in place before the application is created.
    void SetUp() override {
        fs::remove_all(Out());
        fs::create_directories(Out());
        InstallHostBridge();
        app_ = DDAPtr<IDDAApplication>::Attach(CreateApplicationQO());
    }
    // Undoes SetUp in reverse: the application is released while the bridge is still installed.
    void TearDown() override {
        app_.reset();
        SetHostBridge(nullptr);
        fs::remove_all(Out());
    }
    static fs::path Out() { return fs::path(folder_) / "out"; }

    // Builds the task for one extraction. A null clipType leaves CLIPTYPE unset, which is a case
    // of its own in the clip mode test, and a null boundary leaves the task without a clip
    // geometry. The output path has no extension; the tests look for the result as roads.kvo.
    DDAPtr<IDDAExtractionTaskEdit> Task(const std::string& source, const char16_t* kvoType, const char16_t* clipType,
                                        const Rect* boundary) {
        auto task = DDAPtr<IDDAExtractionTaskEdit>::Attach(CreateEditableExtractionTask());
        task->SetSourcePath(win32::FromHostPath(source).c_str());
        task->SetOutputPath(win32::FromHostPath((Out() / "roads").string()).c_str());
        // The map has to be on the task before the extraction runs, because Oids reads the source
        // record numbers back from it afterwards.
        auto map = DDAPtr<IDDAOIDMapEdit>::Attach(CreateRangeOIDMap());
        dynamic_cast<IDDAExtractionTaskOIDMapEdit*>(task.get())->SetOIDMap(map.get());
        auto props = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
        auto* edit = dynamic_cast<IDDAPropertySetEdit*>(props.get());
        edit->SetProperty(u"KVOTYPE", kvoType);
        if (clipType) edit->SetProperty(u"CLIPTYPE", clipType);
        edit->SetProperty(u"FILE_EXT", u".kvo");
        if (boundary) {
            // A closed ring of five points in one part, clockwise from the lower left corner, with
            // the last point repeating the first. For a rectangle from 0,0 to 2,1 the points are
            // 0,0 then 0,1 then 2,1 then 2,0 then 0,0.
            auto g = DDAPtr<IDDAGeometry>::Attach(CreateGeometry(kGeometryPolygon, 5, 1));
            const double xs[] = {boundary->xmin, boundary->xmin, boundary->xmax, boundary->xmax, boundary->xmin};
            const double ys[] = {boundary->ymin, boundary->ymax, boundary->ymax, boundary->ymin, boundary->ymin};
            for (int i = 0; i < 5; ++i) g->SetPoint(i, xs[i], ys[i]);
            g->SetPartStart(0, 0);
            task->SetClipGeometry(g.get());
        }
        return task;
    }
    // The flag has to agree with the KVOTYPE given to Task: true goes with CLIPBLOCKS, false with
    // BLOCKS. The result is the number of extracted records, and exceptions pass through to the
    // test.
    int Extract(IDDAExtractionTaskEdit* task, bool clip) {
        auto extractor = DDAPtr<IDDAExtractor>::Attach(clip ? CreateKvoBlockClipExtractor() : CreateKvoBlockExtractor());
        return extractor->Extract(task, tracker_.get());
    }
    // Entry r is the source record behind output row r. The tests use this pairing to compare rows
    // of the two tables.
    static std::vector<int> Oids(IDDAExtractionTask* task) {
        auto map = DDAPtr<IDDAOIDMap>::Attach(task->GetOIDMap());
        std::vector<int> oids;
        for (int i = 0; i < map->GetCount(); ++i) oids.push_back(map->GetSourceOID(i));
        return oids;
    }
    // The name must match exactly, and the first match wins. The result is -1 if no field has that
    // name.
    static int FieldIndex(const shptable::ReadTableData& t, const std::string& name) {
        for (std::size_t f = 0; f < t.fields.size(); ++f)
            if (t.fields[f].name == name) return static_cast<int>(f);
        return -1;
    }

    static inline std::unique_ptr<testsupport::TempDir> dir_;
    static inline std::string folder_;
    static inline shptable::ReadTableData source_;
    static inline StoredTable stored_;
    static inline Rect rect_{};
    DDAPtr<IDDAApplication> app_;
    // Each test gets a new tracker, but a test that extracts several times keeps using the same
    // one. Such tests clear or set its state before each pass.
    DDAPtr<FakeTracker> tracker_ = DDAPtr<FakeTracker>::Attach(NewDDA<FakeTracker>());
};

// BLOCKS: the blocks whose stored box meets the boundary's extent come out
// in order, every field's bytes as stored, and the object-id map lists
// their source records.
TEST_F(KvoBlocks, BlocksAreCopiedByteForByte) {
    // The casts give both list entries the same type; without them the type of the list could not
    // be deduced.
    for (const Rect* boundary : {static_cast<const Rect*>(&rect_), static_cast<const Rect*>(nullptr)}) {
        SCOPED_TRACE(boundary ? "boundary" : "no boundary");
        auto task = Task(folder_ + "/roads.kvo", u"BLOCKS", nullptr, boundary);
        std::vector<int> selected, oids;
        // Source number of the current block's first record. It advances over skipped blocks too:
        // with blocks of 250, 250 and 100 rows and only the second one selected, the expected ids
        // are 250 to 499.
        int first = 0;
        for (std::size_t b = 0; b < stored_.rows.size(); ++b) {
            const CBlockExtent& e = stored_.extents[b];
            // The comparisons include equality, so a box that only touches the boundary counts as
            // meeting it. With no boundary the first test short-circuits and selects each block
            // without reading the null pointer.
            const bool meets = !boundary || (Map(e.xmin, true) <= boundary->xmax && boundary->xmin <= Map(e.xmax, true) &&
                                             Map(e.ymin, false) <= boundary->ymax && boundary->ymin <= Map(e.ymax, false));
            if (meets) {
                selected.push_back(static_cast<int>(b));
                for (int r = 0; r < stored_.rows[b]; ++r) oids.push_back(first + r);
            }
            first += stored_.rows[b];
        }
        // Guards against an empty comparison. With no block selected the checks below would have
        // nothing to compare, and with all of them selected the boundary would prove nothing.
        ASSERT_FALSE(selected.empty());
        if (boundary) {
            ASSERT_LT(selected.size(), stored_.rows.size());
        }
        EXPECT_EQ(Extract(task.get(), false), static_cast<int>(oids.size()));
        EXPECT_EQ(Oids(task.get()), oids);
        const StoredTable out = ReadStored(Out() / "roads.kvo");
        ASSERT_EQ(out.rows.size(), selected.size());
        for (std::size_t o = 0; o < selected.size(); ++o) {
            EXPECT_EQ(out.rows[o], stored_.rows[static_cast<std::size_t>(selected[o])]);
            // This compares the whole list of fields at once, so a missing or extra physical field
            // fails as well as a changed byte.
            EXPECT_EQ(out.bytes[o], stored_.bytes[static_cast<std::size_t>(selected[o])]) << "block " << o;
            // The spatial index keeps the stored boxes.
            EXPECT_EQ(out.extents[o].xmin, stored_.extents[static_cast<std::size_t>(selected[o])].xmin);
            EXPECT_EQ(out.extents[o].ymax, stored_.extents[static_cast<std::size_t>(selected[o])].ymax);
        }
        // The output reads back value for value.
        const shptable::ReadTableData t = shptable::ReadTable((Out() / "roads.kvo").string());
        ASSERT_EQ(t.fields.size(), source_.fields.size());
        const int name = FieldIndex(t, "NAME");
        ASSERT_GE(name, 0);
        // A sample of rows 0, 37, 74 and so on is enough here, as the stored bytes were already
        // compared in full.
        for (std::size_t r = 0; r < oids.size(); r += 37)
            EXPECT_EQ(t.fields[static_cast<std::size_t>(name)].texts[r],
                      source_.fields[static_cast<std::size_t>(name)].texts[static_cast<std::size_t>(oids[r])]);
        EXPECT_EQ(tracker_->dialogText, std::to_string(oids.size()) + " feature(s) extracted");
        // The second pass writes to the same path and must not find the first pass's table there.
        fs::remove_all(Out());
        fs::create_directories(Out());
    }
}

// BLOCKS into another spatial reference: the shape field is coded again
// with the projected shapes on the output grid, every other field is copied
// as stored, and the spatial index holds the projected blocks' boxes.
TEST_F(KvoBlocks, ReprojectedShapesAreCodedAgain) {
    const char16_t* wgs84 = u"GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
                            u"PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
    auto task = Task(folder_ + "/roads.kvo", u"BLOCKS", nullptr, &rect_);
    auto source = DDAPtr<IDDASpatialReference>::Attach(
        SpatialReferenceFromFile(win32::FromHostPath(std::string(QUILLON_TEST_DATA_DIR) + "/ontario/roads.prj").c_str()));
    auto output = DDAPtr<IDDASpatialReference>::Attach(SpatialReferenceFromText(wgs84));
    ASSERT_TRUE(source && output);
    // The rectangle is in the source's coordinates, so the clip geometry carries the source
    // reference. OUTPRJSTRING alone names the reference of the output.
    auto clip = DDAPtr<IDDAGeometry>::Attach(task->GetClipGeometry());
    dynamic_cast<IDDAGeometry2*>(clip.get())->SetSpatialReference(source.get());
    auto props = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
    dynamic_cast<IDDAPropertySetEdit*>(props.get())->SetProperty(u"OUTPRJSTRING", wgs84);
    const int n = Extract(task.get(), false);
    ASSERT_GT(n, 0);
    const std::vector<int> oids = Oids(task.get());
    const StoredTable out = ReadStored(Out() / "roads.kvo");
    const shptable::ReadTableData t = shptable::ReadTable((Out() / "roads.kvo").string());
    ASSERT_EQ(t.rows, n);
    int shapeField = -1;
    // This index serves three purposes below: the output's fields, the source's fields and the
    // physical field number in the stored bytes. It relies on the shape field having the same
    // position in all of them.
    for (std::size_t f = 0; f < t.fields.size(); ++f)
        if (t.fields[f].type == kvodb_utils::kFieldShape) shapeField = static_cast<int>(f);
    ASSERT_GE(shapeField, 0);
    // Degrees now: the grid is a millionth of a degree.
    EXPECT_NEAR(out.grid.gridSize, 1e-6, 1e-9);
    // Ontario lies roughly between 95 and 74 degrees west, so the origin of a grid in degrees has
    // to fall in this window.
    EXPECT_LT(out.grid.originX, -70);
    EXPECT_GT(out.grid.originX, -100);
    int first = 0;
    std::size_t o = 0;
    // Walks the source blocks to find the one behind output block o. The increment must add the
    // block's rows to first before b moves on, and it runs after a continue as well.
    for (std::size_t b = 0; b < stored_.rows.size() && o < out.rows.size(); first += stored_.rows[b], ++b) {
        // The sum is the first output row of block o, and its object id is a source record. If
        // that is 500 and the source blocks hold 250 rows each, the blocks starting at 0 and 250
        // are skipped and the third one matches.
        if (oids[static_cast<std::size_t>(std::accumulate(out.rows.begin(), out.rows.begin() + static_cast<long>(o), 0))] != first) continue;
        for (std::size_t p = 0; p < stored_.bytes[b].size(); ++p) {
            if (static_cast<int>(p) != shapeField) {
                EXPECT_EQ(out.bytes[o][p], stored_.bytes[b][p]) << "block " << o << " field " << p;
            }
        }
        ++o;
    }
    // If an output block had found no source block, the byte comparison would have been skipped
    // silently. This makes it fail.
    EXPECT_EQ(o, out.rows.size());
    const auto& shapes = t.fields[static_cast<std::size_t>(shapeField)].shapes;
    const auto& originals = source_.fields[static_cast<std::size_t>(shapeField)].shapes;
    for (int r = 0; r < n; r += 17) {
        // A copy, because ProjectShape takes a pointer to a shape that is not const and source_ is
        // shared by the whole suite.
        decore::shp_t original = originals[static_cast<std::size_t>(oids[static_cast<std::size_t>(r)])];
        decore::shp_t projected;
        output->ProjectShape(&original, source.get(), &projected);
        const decore::shp_t& written = shapes[static_cast<std::size_t>(r)];
        // An assertion rather than an expectation, because the loop below reads both shapes up to
        // the same point number.
        ASSERT_EQ(written.GetPointCount(), projected.GetPointCount()) << r;
        for (int i = 0; i < written.GetPointCount(); ++i) {
            // Written coordinates sit on the output grid, so they may be off by up to a cell of
            // 1e-6. The tolerance is just above that.
            EXPECT_NEAR(decore::LoadDouble(written.GetPoint(i)), decore::LoadDouble(projected.GetPoint(i)), 1.1e-6) << r;
            EXPECT_NEAR(decore::LoadDouble(written.GetPointY(i)), decore::LoadDouble(projected.GetPointY(i)), 1.1e-6) << r;
        }
    }
    // Each block's box in the spatial index covers its projected shapes (to
    // the grid cell the box's truncation may lose).
    for (std::size_t b = 0, r = 0; b < out.rows.size(); r += static_cast<std::size_t>(out.rows[b]), ++b) {
        ASSERT_EQ(out.extents[b].kind, 2);
        for (std::size_t k = r; k < r + static_cast<std::size_t>(out.rows[b]); ++k) {
            CDoubleBox8 e;
            const_cast<decore::shp_t&>(shapes[k]).GetEnvelope(e);
            EXPECT_LE(static_cast<double>(out.extents[b].xmin) * out.grid.gridSize + out.grid.originX, e.xmin + 2e-6);
            EXPECT_GE(static_cast<double>(out.extents[b].xmax) * out.grid.gridSize + out.grid.originX, e.xmax - 2e-6);
        }
    }
}

// CLIPBLOCKS: each clip mode keeps exactly the roads its rule names (judged
// by GEOS on the source shapes), and clip mode 1 cuts the crossing ones.
TEST_F(KvoBlocks, ClipModesKeepTheirFeatures) {
    GEOSContextHandle_t h = Geos();
    GEOSGeometry* box = GEOSGeom_createRectangle_r(h, rect_.xmin, rect_.ymin, rect_.xmax, rect_.ymax);
    const int shape = FieldIndex(source_, "");
    int shapeField = -1;
    for (std::size_t f = 0; f < source_.fields.size(); ++f)
        if (source_.fields[f].type == kvodb_utils::kFieldShape) shapeField = static_cast<int>(f);
    ASSERT_GE(shapeField, 0) << shape;
    const auto& shapes = source_.fields[static_cast<std::size_t>(shapeField)].shapes;
    // The three expected selections. A road that only touches the box at a point is in meets but
    // not in cut, since its intersection has dimension 0; a road with some length inside the box
    // is in both.
    std::set<int> meets, inside, cut;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        // Empty shapes enter none of the sets, so no clip mode is expected to keep them.
        if (shapes[i].GetPointCount() == 0) continue;
        GEOSGeometry* g = Lines(shapes[i]);
        // GEOS predicates return 2 on an error, so the results are compared with 1 and 0
        // explicitly. Used as plain truth values, an error would count as true.
        if (GEOSContains_r(h, box, g) == 1) inside.insert(static_cast<int>(i));
        if (GEOSDisjoint_r(h, box, g) == 0) meets.insert(static_cast<int>(i));
        GEOSGeometry* part = GEOSIntersection_r(h, box, g);
        // The intersection is null if GEOS fails. Dimension 1 means that a piece of line remains,
        // not just points.
        if (part && GEOSisEmpty_r(h, part) == 0 && GEOSGeom_getDimensions_r(h, part) == 1) cut.insert(static_cast<int>(i));
        if (part) GEOSGeom_destroy_r(h, part);
        GEOSGeom_destroy_r(h, g);
    }
    // There must be roads that cross the edge of the box, otherwise the cutting modes would have
    // nothing to cut.
    ASSERT_LT(inside.size(), cut.size());
    // The value is case sensitive: lower case noclipping behaves like an unset CLIPTYPE and cuts
    // the roads, while NOCLIPPING keeps them whole. SKIP drops the roads that cross the edge.
    const struct {
        const char16_t* clipType;
        const std::set<int>* kept;
        bool whole;  // kept shapes stored unclipped
    } modes[] = {{u"NOCLIPPING", &meets, true}, {nullptr, &cut, false}, {u"noclipping", &cut, false}, {u"SKIP", &inside, true}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.clipType ? decore::str_t(m.clipType).c_str() : "unset");
        auto task = Task(folder_ + "/roads.kvo", u"CLIPBLOCKS", m.clipType, &rect_);
        const int n = Extract(task.get(), true);
        const std::vector<int> oids = Oids(task.get());
        EXPECT_EQ(n, static_cast<int>(m.kept->size()));
        // The set comparison hides duplicates: ids 3, 3, 5 would equal the set of 3 and 5. The
        // size check after it catches them.
        EXPECT_EQ(std::set<int>(oids.begin(), oids.end()), *m.kept);
        EXPECT_EQ(oids.size(), m.kept->size()) << "an object id twice";
        const shptable::ReadTableData t = shptable::ReadTable((Out() / "roads.kvo").string());
        ASSERT_EQ(t.rows, n);
        const auto& outShapes = t.fields[static_cast<std::size_t>(shapeField)].shapes;
        const int road = FieldIndex(t, "ROAD_");
        // Cut points are stored on the grid and can land slightly outside the box, so the box is
        // widened by two cells. The 8 is the number of segments per quarter circle at the rounded
        // corners.
        GEOSGeometry* grown = GEOSBuffer_r(h, box, stored_.grid.gridSize * 2, 8);
        int clipped = 0;
        for (int r = 0; r < n; ++r) {
            const decore::shp_t& original = shapes[static_cast<std::size_t>(oids[static_cast<std::size_t>(r)])];
            const decore::shp_t& written = outShapes[static_cast<std::size_t>(r)];
            // Roads wholly inside the box must come out unchanged in the cutting modes too.
            if (m.whole || inside.count(oids[static_cast<std::size_t>(r)])) {
                EXPECT_TRUE(written == original) << "row " << r;
            } else {
                GEOSGeometry* g = Lines(written);
                EXPECT_EQ(GEOSCovers_r(h, grown, g), 1) << "row " << r;
                GEOSGeom_destroy_r(h, g);
                // Adds 1 for each road whose shape changed. One road left as it was is no failure;
                // the check after the loop only asks that some were cut.
                clipped += !(written == original);
            }
            EXPECT_EQ(t.fields[static_cast<std::size_t>(road)].texts[static_cast<std::size_t>(r)],
                      source_.fields[static_cast<std::size_t>(road)].texts[static_cast<std::size_t>(oids[static_cast<std::size_t>(r)])]);
        }
        if (!m.whole) {
            EXPECT_GT(clipped, 0);
        }
        GEOSGeom_destroy_r(h, grown);
        fs::remove_all(Out());
        fs::create_directories(Out());
    }
    GEOSGeom_destroy_r(h, box);
}

// A source that is no readable Kvo table is an invalid source, {12200,
// path}, with no output and no fallback to the full extraction.
TEST_F(KvoBlocks, ADamagedSourceIsAnInvalidSourceKvo) {
    // The undamaged table is read whole, so that two of the cases can be cut from its beginning.
    std::ifstream in(folder_ + "/roads.kvo", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"garbage.kvo", std::string(64, '\x7f')},
        {"empty.kvo", ""},
        {"header.kvo", bytes.substr(0, 36)},
        {"truncated.kvo", bytes.substr(0, bytes.size() / 2)},
    };
    for (const auto& c : cases) {
        const std::string path = folder_ + "/" + c.name;
        // The temporary stream is closed at the end of this statement, so the content is on file
        // before the extractor opens it.
        std::ofstream(path, std::ios::binary) << c.content;
        for (bool clip : {false, true}) {
            auto task = Task(path, clip ? u"CLIPBLOCKS" : u"BLOCKS", nullptr, &rect_);
            // The error arrives as a pair of message id and path, not as a std::exception, so the
            // handler has to name this exact type. Any other exception fails the test.
            try {
                Extract(task.get(), clip);
                ADD_FAILURE() << c.name << " extracted";
            } catch (const std::pair<int, decore::str_t>& e) {
                EXPECT_EQ(e.first, kMsgInvalidSourceKvo) << c.name;
                EXPECT_EQ(std::u16string(e.second.w_str()), win32::FromHostPath(path));
            }
            auto props = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
            // A fallback would show up as KVOTYPE changed to FULL on the task, even if it had left
            // no file.
            EXPECT_NE(PropertyText(props.get(), u"KVOTYPE"), u"FULL") << c.name;
            EXPECT_FALSE(fs::exists(Out() / "roads.kvo")) << c.name;
        }
    }
}

// A cancel after the first block drops the output and rebuilds no index;
// the result counts the first block's records.
TEST_F(KvoBlocks, ACancelAfterTheFirstBlockDropsTheOutput) {
    // The table is copied to its own folder because an index descriptor is placed next to it.
    // Beside the shared source it would affect the other tests.
    const std::string src = folder_ + "/cancel";
    fs::create_directories(src);
    for (const char* ext : {".kvo", ".kvi"})
        fs::copy_file(folder_ + "/roads" + ext, src + "/roads" + ext, fs::copy_options::overwrite_existing);
    // The descriptor gives the extractor something to rebuild from. Without it, the check for no
    // posted index message would prove nothing.
    std::ofstream(src + "/roads.idi") << "<KVOINDEXDESCRIPTORFILE><ATTRIBUTEINDEXES/></KVOINDEXDESCRIPTORFILE>";
    for (bool clip : {false, true}) {
        auto task = Task(src + "/roads.kvo", clip ? u"CLIPBLOCKS" : u"BLOCKS", nullptr, nullptr);
        // Both passes share the tracker, so the allowance and the posted messages are set again
        // before each.
        tracker_->continues = 1;  // the start, then no more
        tracker_->posted.clear();
        // With no boundary the source's first block is also the first one extracted, so the count
        // must be that block's rows.
        EXPECT_EQ(Extract(task.get(), clip), stored_.rows[0]);
        EXPECT_EQ(tracker_->dialogText, std::to_string(stored_.rows[0]) + " feature(s) extracted");
        EXPECT_FALSE(fs::exists(Out() / "roads.kvo"));
        EXPECT_TRUE(tracker_->posted.empty());
    }
}

// A group of two tasks over a table with one shape field: {12200, source}.
TEST_F(KvoBlocks, MoreTasksThanShapeFieldsIsAnInvalidSource) {
    auto group = DDAPtr<IDDAGroupTask>::Attach(DDAExtractionGroupTask::Create());
    // Both tasks name the same source and output and differ only in the shape field position they
    // ask for.
    for (const char16_t* position : {u"0", u"1"}) {
        auto task = Task(folder_ + "/roads.kvo", u"BLOCKS", nullptr, &rect_);
        auto props = DDAPtr<IDDAPropertySet>::Attach(task->GetProperties());
        dynamic_cast<IDDAPropertySetEdit*>(props.get())->SetProperty(u"SHAPEFIELD", position);
        group->AddTask(task.get());
    }
    auto extractor = DDAPtr<IDDAExtractor>::Attach(CreateKvoBlockExtractor());
    try {
        extractor->Extract(group.get(), tracker_.get());
        ADD_FAILURE() << "extracted";
    } catch (const std::pair<int, decore::str_t>& e) {
        EXPECT_EQ(e.first, kMsgInvalidSourceKvo);
        EXPECT_EQ(std::u16string(e.second.w_str()), win32::FromHostPath(folder_ + "/roads.kvo"));
    }
    // Position 0 exists, yet nothing may be written for it either: the group fails as a whole.
    EXPECT_FALSE(fs::exists(Out() / "roads.kvo"));
}

// A Kvo source with attribute indexes (ROAD_ by character codes, PROV_FR by
// soundex) extracted: the output's indexes are rebuilt, and every key looked
// up gives the rows a scan of the output finds.
TEST_F(KvoBlocks, TheSourceIndexesAreRebuiltOnTheOutput) {
    using namespace build_test;
    // The indexes are built on a copy, so that the source shared with the other tests stays
    // without any.
    const std::string src = folder_ + "/indexed";
    fs::create_directories(src + "/roads.idx");
    for (const char* ext : {".kvo", ".kvi"})
        fs::copy_file(folder_ + "/roads" + ext, src + "/roads" + ext, fs::copy_options::overwrite_existing);
    const struct {
        const char* name;
        const char* field;
        GUID encoder;
        const char* params;
        // Lower limit for the number of distinct keys in the output, so the lookups can't pass on
        // a scan that found hardly any.
        std::size_t keys;  // at least
    } indexes[] = {{"Road", "ROAD_", kvo2x0ixx::CharCodeEncoder::kClassId, "4", 20},
                   {"Province", "PROV_FR", kvo2x0ixx::StrSoundexEncoder::kClassId, nullptr, 2}};
    for (const auto& ix : indexes) {
        Recorder status;
        BuildOne(src + "/roads.kvo", src + "/roads.idx/" + ix.name + ".ixx", kvo2x0ixx::kWidth32 | kvo2x0ixx::kIdTypeFlag,
                 ix.encoder, FieldsText(ix.field, ix.params), &status);
        ASSERT_TRUE(status.Has(kvo2x0ixx::kInfo, "Attribute index created")) << status.Dump();
        auto* b = static_cast<kvo2x0ixx::CIxxBuilder*>(kvo2x0ixx::CreateIxxBuilder());
        // The descriptor names the index by a path relative to itself. The rebuilt files are
        // looked for at the same relative place, in roads.idx next to the output.
        ASSERT_TRUE(b->UpdateDescriptor(W(src + "/roads.idi"), u".\\roads.idx\\" + W(ix.name) + u".ixx", GUID{}, u""));
        b->Release();
    }
    for (bool clip : {false, true}) {
        SCOPED_TRACE(clip ? "CLIPBLOCKS" : "BLOCKS");
        tracker_->posted.clear();
        tracker_->texts[kMsgBuildingIndex] = u"Building '%s' index...";
        auto task = Task(src + "/roads.kvo", clip ? u"CLIPBLOCKS" : u"BLOCKS", nullptr, &rect_);
        const int n = Extract(task.get(), clip);
        ASSERT_GT(n, 0);
        const std::string out = (Out() / "roads").string();
        ASSERT_TRUE(fs::exists(out + ".idi"));
        // One message for two indexes: it is posted once per descriptor, and its text names the
        // source's .idi, not the output's.
        ASSERT_EQ(tracker_->posted.size(), 1u);
        EXPECT_EQ(tracker_->posted[0].id, kMsgBuildingIndex);
        EXPECT_EQ(tracker_->posted[0].level, kInfo);
        EXPECT_EQ(tracker_->posted[0].text, "Building '" + Narrow(W(src + "/roads.idi")) + "' index...");
        const shptable::ReadTableData t = shptable::ReadTable(out + ".kvo");
        ASSERT_EQ(t.rows, n);
        for (const auto& ix : indexes) {
            CIxxFileReader reader;
            ASSERT_TRUE(reader.Open(W(out + ".idx/" + ix.name + ".ixx").c_str())) << ix.name;
            const shptable::ReadField& f = t.fields[static_cast<std::size_t>(FieldIndex(t, ix.field))];
            // Turns a row's value into what the encoder takes, with an empty variant for a null.
            // The scan and the lookups both use it, so they encode the same input.
            auto valueOf = [&](int r) {
                if (f.nulls[static_cast<std::size_t>(r)]) return decore::gis_variant_t();
                return decore::gis_variant_t::FromString(decore::str_t(f.texts[static_cast<std::size_t>(r)].c_str()));
            };
            // The rows of every key of a fresh encoder over a scan.
            kvo2x0ixx::IEncoder* encoder = kvo2x0ixx::CreateKeyEncoder(ix.encoder, 0);
            kvo2x0ixx::FieldDescription d;
            d.name = ix.field;
            d.kind = f.type;
            const std::string params = ix.params ? std::string("<params>") + ix.params + "</params>" : "";
            // Width, flags, encoder and parameters match those the source index was built with;
            // otherwise the scan's keys could not be compared with the rebuilt index.
            encoder->Setup(kvo2x0ixx::kWidth32 | kvo2x0ixx::kIdTypeFlag, decore::str_t(params.c_str()), {d});
            std::map<std::uint64_t, std::set<std::uint32_t>> scan;
            // One row per key, to supply a value to look up. emplace ignores later rows with the
            // same key, so the first one stays.
            std::map<std::uint64_t, int> sample;
            for (int r = 0; r < t.rows; ++r) {
                const decore::gis_variant_t v = valueOf(r);
                std::uint64_t key = 0;
                decore::str_t error;
                // Rows that yield no key are left out of the expected sets, so a lookup that
                // returned one of them would fail.
                if (encoder->Encode(&v, 1, &key, &error) != kvo2x0ixx::kKey) continue;
                scan[key].insert(static_cast<std::uint32_t>(r));
                sample.emplace(key, r);
            }
            encoder->Release();
            ASSERT_GE(scan.size(), ix.keys) << ix.name;
            // Different texts can share a key, as Robert and Rupert do in classic soundex (R163).
            // Looking up the one sample value must therefore return the rows of all texts with
            // that key.
            for (const auto& [key, rows] : scan) EXPECT_EQ(Lookup(reader, valueOf(sample[key])), rows) << ix.name << " " << key;
        }
        fs::remove_all(Out());
        fs::create_directories(Out());
    }
}

}  // namespace
}  // namespace dda
