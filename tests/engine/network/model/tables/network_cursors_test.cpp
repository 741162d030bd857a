// Spatial cursors of network tables: the shape-rectangle relation, and the
// records found in boxes of the berlin_adlershof streets and the Ontario
// roads, written as Kvo tables with their spatial indexes, against what
// ogrinfo -spat finds in the same geometries.
#include <gtest/gtest.h>
#include <shapefil.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/network/model/tables/NetworkCursors.h"
#include "engine/network/model/DbfSourceTable.h"
#include "engine/network/model/expressions/ExpressionTerms.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/network/weights/index/QueryEvaluator.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

namespace {

// Each case is a run of x,y pairs tried against one rectangle, once as a line or point and, for
// some runs, again as a polygon. Edges and corners belong to the rectangle, so the point (10, 10)
// meets it while x = 10.0000001 does not.
TEST(NetworkCursors, ShapeMeetsClosedRectangle) {
    const SGridRect r{0, 10, 10, 0};  // left, top, right, bottom
    const struct {
        // The coordinates lie flat as x0, y0, x1, y1, so the vertex count passed on is half the
        // size of the vector.
        std::vector<double> xy;
        // A polygon has a closing edge and an inside, which a line lacks. For (-5,5), (5,-20),
        // (20,5) the first two edges pass below the rectangle, at y = -7.5 where x is 0 and at
        // about y = -11.7 where x is 10. Only the closing edge from (20,5) back to (-5,5) crosses
        // it, at y = 5.
        bool polygon;
        bool meets;
    } cases[] = {
        {{5, 5}, false, true},                           // a point inside
        {{10, 10}, false, true},                         // a point on the corner
        {{10.0000001, 5}, false, false},                 // just outside
        {{-5, 5, 15, 5}, false, true},                   // a segment across
        {{-5, 20, 20, -5}, false, true},                 // a diagonal through it
        {{-5, 15, 5, 25}, false, false},                 // passes by
        {{10, 12, 12, 10}, false, false},                // passes the corner outside
        {{0, 20, 0, 15, 0, 10}, false, true},            // ends on the top edge
        {{11, 5, 12, 5}, false, false},                  // beside the right edge
        {{-5, -5, 20, -5, 20, 20, -5, 20}, true, true},  // a polygon holding it
        {{-5, -5, 20, -5, 20, 20, -5, 20}, false, false},  // the same ring as a line
        {{20, 20, 30, 20, 30, 30}, true, false},
        {{-5, 5, 5, -20, 20, 5}, true, true},    // only the ring's closing edge crosses it
        {{-5, 5, 5, -20, 20, 5}, false, false},  // as a line it has no such edge
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShapeMeetsRect(c.xy.data(), static_cast<std::uint32_t>(c.xy.size() / 2), c.polygon, r), c.meets)
            << c.xy[0] << "," << c.xy[1];
}

// Seventeen significant digits bring a double back unchanged from its text. Some boxes touch a
// shape at exactly one vertex, so ogrinfo must be given the same edges as the cursor, and a
// shorter form could move an edge off the vertex.
std::string Number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The feature ids ogrinfo finds in the box.
std::set<std::uint32_t> OgrFound(const std::string& shp, const SGridRect& r) {
    // The -spat option takes xmin, ymin, xmax, ymax, so the rectangle's left, top, right, bottom
    // order is rearranged here.
    std::istringstream in(testsupport::CommandOutput("ogrinfo -ro -q -al -spat " + Number(r.left) + " " + Number(r.bottom) + " " +
                                     Number(r.right) + " " + Number(r.top) + " '" + shp + "' 2>&1"));
    std::set<std::uint32_t> out;
    std::string line;
    // A feature starts with a line such as "OGRFeature(decoded):12", from which the text after
    // "):" gives 12. Other lines, such as attributes and geometry, are passed over. The id is the
    // zero-based position in the shapefile, which equals the table's record number because
    // WriteDecoded appends one shape per record in order.
    while (std::getline(in, line))
        if (line.rfind("OGRFeature(", 0) == 0) out.insert(static_cast<std::uint32_t>(std::stoul(line.substr(line.find("):") + 2))));
    return out;
}

// An opened table with what the tests need to turn a cursor's block and offset into a record
// number: firstRecord[block] + offset.
struct Table {
    CMyUnkPtr<CRoutingTableBase> table;
    int shapeField = -1;
    // Shape points are stored as integers; multiplied by the grid's cell and added to its origin
    // they become map coordinates.
    SBlockGrid grid;
    std::vector<std::uint32_t> firstRecord;  // per block
    std::uint32_t records = 0;
};

// The ASSERT macros return from this function only, so a caller has to look at HasFatalFailure
// before it uses the table.
void OpenTable(const testsupport::TempDir& dir, const std::string& source, Table& t) {
    shptable::Write(shptable::Load(source, 0x200), dir.File("t"), 0x200, 64);
    CSourceTableFactory factory(ValueSourceMaker());
    CIMErrorInfo error;
    ASSERT_TRUE(factory.OpenAndRun(win32::FromHostPath(dir.File("t.kvo")).c_str(), t.table, &error)) << error.Code();
    for (int i = 0; i < t.table->GetFieldCount(); ++i) {
        CMyUnkPtr<CFieldEntry> f;
        ASSERT_TRUE(t.table->GetField(i, f));
        // The shape field is recognised by its fixed-point kind, and the field's own number is
        // kept instead of the loop index. If several fields had that kind, the last one would win.
        if (f->Kind() == kValueKindFixedPoint) t.shapeField = f->Number();
    }
    ASSERT_GE(t.shapeField, 0);
    ASSERT_TRUE(GetFieldGrid(*t.table, t.shapeField, t.grid));
    std::uint32_t rows = 0;
    // The loop ends at the first block number for which GetBlockRecords fails. Blocks of 3, 5 and
    // 2 rows would give firstRecord 0, 3, 8 and records 10.
    for (std::uint32_t b = 0; t.table->GetBlockRecords(&rows, b); ++b) {
        t.firstRecord.push_back(t.records);
        t.records += rows;
    }
    // The tests need enough blocks for the index to have some to leave out, and the walking test
    // names blocks up to 7.
    ASSERT_GT(t.firstRecord.size(), 10u);
}

// Every record's shape as the table gives it, written as a shapefile for
// ogrinfo; also the record's points, for boxes touching a vertex.
void WriteDecoded(Table& t, const std::string& base, std::vector<std::vector<CDoublePoint>>& shapes) {
    // A newly created selection is expected to hold all blocks; the check of the record order
    // below depends on it.
    CMyUnkPtr<CBitSetSelection> all;
    ASSERT_TRUE(t.table->CreateSelection(all));
    CMyUnkPtr<ISelectionStream> stream;
    stream.AssignFrom(all);
    CNetworkTableCursor cursor;
    ASSERT_TRUE(cursor.Init(stream, t.table));
    ASSERT_TRUE(cursor.First());
    // The table cursor gives only block and offset, so a second cursor fetches the block itself by
    // its number.
    CMyUnkPtr<CTableCursor> blocks;
    ASSERT_TRUE(t.table->CreateCursor(2, blocks));
    SHPHandle shp = SHPCreate(base.c_str(), SHPT_ARC);
    DBFHandle dbf = DBFCreate(base.c_str());
    DBFAddField(dbf, "id", FTInteger, 9, 0);
    shapes.assign(t.records, {});
    std::uint32_t block = 0, offset = 0, expected = 0;
    while (cursor.Next(&block, &offset)) {
        const std::uint32_t record = t.firstRecord[block] + offset;
        ASSERT_EQ(record, expected++);  // every record, in order
        CMyUnkPtr<CTableBlock> b;
        ASSERT_TRUE(blocks->GetBlock(block, b, nullptr));
        CMyUnkPtr<CShapeCursor> shape;
        std::vector<double> xs, ys;
        std::vector<int> starts;
        // A record without a shape still gets an entry, written below as a null shape. Leaving it
        // out would shift the ids of the records after it away from the table's record numbers.
        if (b->GetShape(offset, t.shapeField, shape)) {
            for (int part = 0; part < shape->GetPartCount(); ++part) {
                std::uint32_t n = 0;
                ASSERT_TRUE(shape->GetPartSize(part, &n));
                std::vector<std::int32_t> p(2 * n);
                // An empty part has no points to fetch, and its buffer may be a null pointer, so
                // the call is left out for it.
                ASSERT_TRUE(n == 0 || shape->GetPartPoints(part, n, p.data()));
                // The start is taken before the part's points are appended: parts of 3 and 2
                // points give the starts 0 and 3, as shapelib wants them.
                starts.push_back(static_cast<int>(xs.size()));
                for (std::uint32_t i = 0; i < n; ++i) {
                    xs.push_back(p[2 * i] * t.grid.cell + t.grid.originX);
                    ys.push_back(p[2 * i + 1] * t.grid.cell + t.grid.originY);
                    shapes[record].push_back({xs.back(), ys.back()});
                }
            }
        }
        // The null arguments are the part types and the Z and M values, none of which these lines
        // have.
        SHPObject* o = SHPCreateObject(xs.empty() ? SHPT_NULL : SHPT_ARC, -1, static_cast<int>(starts.size()),
                                       starts.data(), nullptr, static_cast<int>(xs.size()), xs.data(), ys.data(),
                                       nullptr, nullptr);
        // Shape number -1 appends to the file, so the position follows from the order of the loop.
        // The object stays with the caller, which destroys it after writing.
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        DBFWriteIntegerAttribute(dbf, static_cast<int>(record), 0, static_cast<int>(record));
    }
    EXPECT_EQ(expected, t.records);
    // Closing finishes the headers on disk; ogrinfo reads the files only after this function has
    // returned.
    SHPClose(shp);
    DBFClose(dbf);
}

// Runs one box query in two passes over the same stream: the first counts the blocks the index
// offers, the second filters their records by geometry. The result holds record numbers, ready to
// be compared with ogrinfo's ids.
std::set<std::uint32_t> CursorFound(Table& t, const SGridRect& r, std::size_t* blocksRead) {
    std::set<std::uint32_t> out;
    CMyUnkPtr<ISelectionStream> stream;
    EXPECT_TRUE(SpatialQuery(*t.table, t.shapeField, r, stream));
    // On this early return blocksRead is left unwritten, so callers set it to 0 beforehand.
    if (!stream) return out;
    stream->First();
    *blocksRead = 0;
    CMyUnkPtr<ISelection> s;
    while (stream->GetNext(s)) ++*blocksRead;
    // The counting above has left the stream at its end, so the cursor's First has to start it
    // over; otherwise no record would be found.
    CGeometryFilterCursor cursor;
    EXPECT_TRUE(cursor.InitRect(stream, t.table, r, t.shapeField));
    EXPECT_TRUE(cursor.First());
    CMyUnkPtr<CTableBlock> given;
    EXPECT_FALSE(cursor.GetBlock(given));  // no record given yet
    std::uint32_t block = 0, offset = 0;
    while (cursor.Next(&block, &offset)) {
        // A set would hide a record given twice, so the result of the insertion is checked as
        // well.
        EXPECT_TRUE(out.insert(t.firstRecord[block] + offset).second);
        // The block of the record given, also when the cursor has gone on
        // to the next block.
        std::uint32_t number = UINT32_MAX;
        CMyUnkPtr<CShapeCursor> shape;
        EXPECT_TRUE(cursor.GetBlock(given) && given->GetBlockNumber(&number) && number == block &&
                    given->GetShape(offset, t.shapeField, shape));
    }
    return out;
}

// The decoded shapes, not the source file, are the common ground of both sides: storing the points
// on a grid may move them slightly, and then boxes that touch a single vertex would give different
// answers.
void CompareWithOgr(const char* tag, const char* name) {
    testsupport::TempDir dir(std::string("cursors_") + tag);
    Table t;
    OpenTable(dir, std::string(QUILLON_TEST_DATA_DIR) + "/streets/" + name, t);
    // A fatal failure in a helper ends only that helper, so the test has to stop here itself.
    if (::testing::Test::HasFatalFailure()) return;
    std::vector<std::vector<CDoublePoint>> shapes;
    WriteDecoded(t, dir.File("decoded"), shapes);
    if (::testing::Test::HasFatalFailure()) return;
    const SGridRect extent = GridExtent(t.grid);
    const double w = extent.right - extent.left, h = extent.top - extent.bottom;
    // The fixed seed makes a failing box come back on the next run.
    std::mt19937 random(46);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<SGridRect> boxes;
    for (int i = 0; i < 12; ++i) {  // seeded boxes of 0.5 % to 20 % of the extent
        const double bw = w * (0.005 + 0.2 * unit(random)), bh = h * (0.005 + 0.2 * unit(random));
        // The start is drawn from the extent less the box's own size, which keeps these boxes
        // inside the extent.
        const double x = extent.left + (w - bw) * unit(random), y = extent.bottom + (h - bh) * unit(random);
        boxes.push_back({x, y + bh, x + bw, y});
    }
    // Boxes whose edges lie on cell edges through a vertex: each touches a
    // shape only at its easternmost, westernmost or northernmost vertex.
    std::uniform_int_distribution<std::size_t> pick(0, shapes.size() - 1);
    for (int i = 0; i < 9; ++i) {
        // Records without points have no vertex to touch, so another one is drawn. This ends only
        // if some record has a shape.
        std::size_t r = pick(random);
        while (shapes[r].empty()) r = pick(random);
        CDoublePoint east = shapes[r][0], west = east, north = east;
        for (const CDoublePoint& p : shapes[r]) {
            if (p.x > east.x) east = p;
            if (p.x < west.x) west = p;
            if (p.y > north.y) north = p;
        }
        // The side is small against the extent, and the box lies outward from the vertex: with i =
        // 0 its left edge is east.x, and since no point of the shape has a larger x, only the
        // closed edge lets the two meet.
        const double s = 0.002 * w;
        if (i % 3 == 0) boxes.push_back({east.x, east.y + s, east.x + s, east.y - s});
        if (i % 3 == 1) boxes.push_back({west.x - s, west.y + s, west.x, west.y - s});
        if (i % 3 == 2) boxes.push_back({north.x - s, north.y + s, north.x + s, north.y});
    }
    // The records on the grid's last cell row and column: boxes from the
    // northernmost and the easternmost vertex outward.
    CDoublePoint top = shapes[0].empty() ? CDoublePoint{} : shapes[0][0], right = top;
    for (const auto& shape : shapes)
        for (const CDoublePoint& p : shape) {
            if (p.y > top.y) top = p;
            if (p.x > right.x) right = p;
        }
    // These two boxes reach a whole extent height or width beyond the outermost vertex, so they
    // also try queries that run past the grid.
    boxes.push_back({top.x - w * 0.01, top.y + h, top.x + w * 0.01, top.y});
    boxes.push_back({right.x, right.y + h * 0.01, right.x + w, right.y - h * 0.01});
    boxes.push_back(extent);
    boxes.push_back({extent.right - w * 0.01, extent.top, extent.right, extent.top - h * 0.01});
    std::size_t blocksRead = 0, nonEmpty = 0;
    // Counts the records that have points, each comparison adding 0 or 1.
    for (const auto& shape : shapes) nonEmpty += !shape.empty();
    for (const SGridRect& r : boxes) {
        std::size_t read = 0;
        const std::set<std::uint32_t> got = CursorFound(t, r, &read);
        blocksRead += read;
        const std::set<std::uint32_t> want = OgrFound(dir.File("decoded.shp"), r);
        EXPECT_EQ(got, want) << name << " box " << Number(r.left) << " " << Number(r.bottom) << " " << Number(r.right)
                             << " " << Number(r.top);
    }
    // Again, with the record boxes the index kept from the cursors above:
    // the blocks it passes by them hold none of the records.
    for (const SGridRect& r : boxes) {
        std::size_t read = 0;
        EXPECT_EQ(CursorFound(t, r, &read), OgrFound(dir.File("decoded.shp"), r))
            << name << " again, box " << Number(r.left) << " " << Number(r.bottom);
    }
    std::size_t all = 0;
    // The whole extent must give each record that has a shape, and the index must offer all blocks
    // for it.
    EXPECT_EQ(CursorFound(t, extent, &all).size(), nonEmpty);
    EXPECT_EQ(all, t.firstRecord.size());
    // The index keeps the cursors off blocks that no box meets.
    EXPECT_LT(blocksRead, boxes.size() * all);
}

// Selects the listed offsets of one block. An empty list gives an iterator that is at its end at
// once, the case a cursor has to step over.
CMyUnkPtr<ISelection> Listed(std::uint32_t block, std::vector<std::uint32_t> offsets) {
    CMyUnkPtr<IRecordIterator> it;
    CreateCounted<CIdListIterator>(it, std::move(offsets));
    CMyUnkPtr<ISelection> s;
    CreateCounted<CRecordSelection>(s, block, it);
    return s;
}

// Whole blocks by counting, listed offsets by their iterators, empty
// selections skipped, and seeks into later blocks.
TEST(NetworkCursors, TableCursorWalksAndSeeksSelections) {
    testsupport::TempDir dir("cursors_walk");
    Table t;
    OpenTable(dir, std::string(QUILLON_TEST_DATA_DIR) + "/streets/berlin_adlershof/streets", t);
    if (::testing::Test::HasFatalFailure()) return;
    CMyUnkPtr<CBitSetSelection> bits;
    ASSERT_TRUE(t.table->CreateSelection(bits));
    // The new selection starts with its blocks set, so it is cleared first to leave block 1 as the
    // only one.
    bits->ClearAll();
    bits->Set(1);
    CMyUnkPtr<ISelection> whole;
    bits->First();
    ASSERT_TRUE(bits->GetNext(whole));  // block 1, complete
    CMyUnkPtr<ISelectionStream> stream;
    // The counted pointer holds the list; the plain pointer is there to call Add and is good only
    // while stream keeps the object.
    auto* list = CreateCounted<CSelectionListStream>(stream);
    list->Add(whole);
    list->Add(Listed(2, {}));  // at its end at once
    list->Add(Listed(3, {1, 4, 9}));
    list->Add(Listed(5, {2, 6, 30}));
    list->Add(Listed(7, {0}));
    // The rows of block 1 are the distance between its first record and that of block 2.
    const std::uint32_t rows = t.firstRecord[2] - t.firstRecord[1];
    CNetworkTableCursor cursor;
    EXPECT_FALSE(cursor.Next(nullptr, nullptr));  // nothing before First
    ASSERT_TRUE(cursor.Init(stream, t.table));
    ASSERT_TRUE(cursor.First());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> got, want;
    for (std::uint32_t o = 0; o < rows; ++o) want.push_back({1, o});
    for (std::uint32_t o : {1, 4, 9}) want.push_back({3, o});
    for (std::uint32_t o : {2, 6, 30}) want.push_back({5, o});
    want.push_back({7, 0});
    std::uint32_t b = 0, o = 0;
    while (cursor.Next(&b, &o)) got.push_back({b, o});
    // Block 2 must be missing from the result: its empty list may neither give a record nor end
    // the walk early.
    EXPECT_EQ(got, want);
    EXPECT_TRUE(cursor.IsAtEnd());

    // First must also bring back a cursor that has run to its end.
    ASSERT_TRUE(cursor.First());
    ASSERT_TRUE(cursor.SeekTo(5, 5, &b, &o));  // from block 1 to the first offset >= 5 of block 5
    EXPECT_EQ(b, 5u);
    EXPECT_EQ(o, 6u);
    // The seek has already given offset 6, so Next goes on with 30 and does not repeat it.
    ASSERT_TRUE(cursor.Next(&b, &o));
    EXPECT_EQ(o, 30u);
    ASSERT_TRUE(cursor.First());
    // Block 4 is not in the list, so the seek lands on the first listed offset of block 5, which
    // is 2.
    ASSERT_TRUE(cursor.SeekTo(4, 0, &b, &o));  // a block not selected: the next one
    EXPECT_EQ(b, 5u);
    EXPECT_EQ(o, 2u);

    // A filter cursor that was not initialised has to refuse the seek.
    CGeometryFilterCursor filter;
    EXPECT_FALSE(filter.SeekTo(5, 5, &b, &o));
}

// Filter cursors: the records the filter selects, by block, alone and within
// a spatial query's blocks, against the dBASE table's values.
TEST(NetworkCursors, FilterCursorsGiveTheFiltersRecords) {
    testsupport::TempDir dir("cursors_filter");
    const std::string source = std::string(QUILLON_TEST_DATA_DIR) + "/streets/berlin_adlershof/streets";
    Table t;
    OpenTable(dir, source, t);
    if (::testing::Test::HasFatalFailure()) return;
    CMyUnkPtr<CQueryEvaluator> evaluator;
    ASSERT_TRUE(t.table->GetQueryEvaluator(evaluator));
    // The expected values come from the source's own dBASE file, whose record r is compared with
    // record r of the table.
    CDbfSourceTable dbf;
    ASSERT_TRUE(dbf.Open(win32::FromHostPath(source + ".dbf").c_str(), 0));
    int lanes = -1, car = -1;
    for (int j = 0; j < dbf.GetFieldCount(); ++j) {
        CMyUnkPtr<CSourceField> g;
        ASSERT_TRUE(dbf.GetField(j, g));
        if (g->Name() == u"lanes") lanes = j;
        if (g->Name() == u"car") car = j;
    }
    // The order here fixes the columns of the row read below: 0 is lanes, 1 is car.
    const int wanted[] = {lanes, car};
    std::vector<std::pair<double, double>> values;
    for (std::uint32_t r = 0; r < dbf.GetRecordCount(); ++r) {
        CMyUnkPtr<CValueRecord> row;
        CFieldValuePtr a, b;
        ASSERT_TRUE(dbf.GetRecord(r, wanted, 2, row) && row->GetValue(0, a) && row->GetValue(1, b));
        // Both start at -1, a value that none of the conditions below accepts.
        double x = -1, y = -1;
        netexpr::ValueAsNumber(*a, x);
        netexpr::ValueAsNumber(*b, y);
        values.push_back({x, y});
    }
    const SGridRect extent = GridExtent(t.grid);
    const SGridRect west{extent.left, extent.top, (extent.left + extent.right) / 2, extent.bottom};
    const struct {
        const char16_t* filter;
        // The same condition as the filter text, in C++, so that the expected records do not
        // depend on the evaluator.
        bool (*holds)(double lanes, double car);
    } cases[] = {
        {u"lanes = \"2\"", [](double l, double) { return l == 2; }},
        {u"lanes > \"1\" AND car = \"1\"", [](double l, double c) { return l > 1 && c == 1; }},
        {u"car = \"0\"", [](double, double c) { return c == 0; }},
    };
    for (const auto& c : cases) {
        CMyUnkPtr<IRecordIterator> records;
        bool exact = false;
        CIMErrorInfo error;
        ASSERT_TRUE(evaluator->Evaluate(c.filter, true, records, &exact, &error)) << error.Code();
        // The records are compared for equality below, so an answer that is not exact would be of
        // no use here.
        ASSERT_TRUE(exact);
        CMyUnkPtr<ISelectionStream> spatial;
        ASSERT_TRUE(SpatialQuery(*t.table, t.shapeField, west, spatial));
        std::set<std::uint32_t> westBlocks;
        spatial->First();
        CMyUnkPtr<ISelection> s;
        // Only the block numbers are collected. This leaves the stream at its end, and it is
        // handed on in that state below.
        while (spatial->GetNext(s)) {
            std::uint32_t key = 0;
            s->GetKey(&key);
            westBlocks.insert(key);
        }
        // Without a stream the filter stands alone. With one, it is limited to the query's blocks
        // and not to the rectangle itself, so a matching record outside the western half still
        // counts if its block was selected. The same records iterator serves both passes.
        for (ISelectionStream* within : {static_cast<ISelectionStream*>(nullptr), spatial.Object()}) {
            CMyUnkPtr<ISelectionStream> stream;
            ASSERT_TRUE(RecordsToSelections(*t.table, *records, within, stream));
            CNetworkTableCursor cursor;
            ASSERT_TRUE(cursor.Init(stream, t.table));
            ASSERT_TRUE(cursor.First());
            std::vector<std::uint32_t> got, want;
            std::uint32_t b = 0, o = 0;
            while (cursor.Next(&b, &o)) got.push_back(t.firstRecord[b] + o);
            for (std::uint32_t r = 0; r < values.size(); ++r) {
                // upper_bound finds the first block that starts after r, and the one before it
                // holds r. With starts 0, 3, 8 and r = 5 it points at index 2, giving block 1.
                const auto block = static_cast<std::uint32_t>(
                    std::upper_bound(t.firstRecord.begin(), t.firstRecord.end(), r) - t.firstRecord.begin() - 1);
                if (c.holds(values[r].first, values[r].second) && (!within || westBlocks.count(block))) want.push_back(r);
            }
            // Both are vectors, so the ascending order of the records is checked too.
            EXPECT_EQ(got, want);
            // Two empty lists would be equal and prove nothing.
            EXPECT_FALSE(want.empty());
        }
    }
}

// The index's blocks for seeded grid boxes (some a single cell, some
// beyond the grid) are exactly those whose own block boxes meet them.
TEST(NetworkCursors, IndexQueryGivesTheBlocksWhoseBoxesMeetTheBox) {
    testsupport::TempDir dir("cursors_index");
    Table t;
    OpenTable(dir, std::string(QUILLON_TEST_DATA_DIR) + "/streets/ontario_roads/roads", t);
    if (::testing::Test::HasFatalFailure()) return;
    CMyUnkPtr<CBoundFieldView> view;
    CMyUnkPtr<CSpatialFieldIndex> index;
    // The index is reached through the field's bound view.
    ASSERT_TRUE(t.table->GetBoundField(t.shapeField, view) && view->GetFieldIndex(index));
    const std::uint32_t blocks = static_cast<std::uint32_t>(t.firstRecord.size());
    std::vector<CGridBox> own(blocks);
    std::vector<int> kinds(blocks);
    for (std::uint32_t b = 0; b < blocks; ++b) ASSERT_TRUE(index->GetBlockBox(b, &own[b], &kinds[b]));
    std::mt19937 random(46);
    const std::int64_t c0 = t.grid.firstColumn, r0 = t.grid.firstRow, w = t.grid.endColumn - c0,
                       h = t.grid.endRow - r0;
    // Boxes start up to a tenth of the grid before its first cell and as far as its end, so some
    // lie partly or wholly outside.
    std::uniform_int_distribution<std::int64_t> x(c0 - w / 10, c0 + w), y(r0 - h / 10, r0 + h);
    std::size_t hits = 0;
    for (int i = 0; i < 300; ++i) {
        CGridBox q;
        q.v[0] = x(random);
        q.v[1] = y(random);
        // A third of the boxes have size 0, where both corners are the same cell. With w + h =
        // 1000 the others would measure 20 and 125.
        const std::int64_t size = i % 3 == 0 ? 0 : (w + h) / (i % 3 == 1 ? 50 : 8);
        q.v[2] = q.v[0] + size;
        q.v[3] = q.v[1] + size;
        CMyUnkPtr<CBitSetSelection> got;
        ASSERT_TRUE(index->Query(q, got, nullptr));
        for (std::uint32_t b = 0; b < blocks; ++b) {
            const CGridBox& o = own[b];
            // Kind 1 must be found by each query whatever its box, kind 2 only if the boxes
            // overlap, and another kind not at all. The limits are inclusive cells, hence >=, and
            // a query of a single cell can still meet a box.
            const bool want = kinds[b] == 1 || (kinds[b] == 2 && o.v[2] >= q.v[0] && q.v[2] >= o.v[0] &&
                                                o.v[3] >= q.v[1] && q.v[3] >= o.v[1]);
            EXPECT_EQ(got->Bits().Test(b), want) << "box " << i << " block " << b;
            hits += want;
        }
    }
    // More than one hit per query on average, so that agreement on blocks left out alone cannot
    // pass the test.
    EXPECT_GT(hits, 300u);
}

// The tag only names the temporary folder; the second argument is the path below the streets test
// data, without an extension.
TEST(NetworkCursors, BerlinStreetsInBoxesAsOgrFindsThem) { CompareWithOgr("berlin", "berlin_adlershof/streets"); }

TEST(NetworkCursors, OntarioRoadsInBoxesAsOgrFindsThem) { CompareWithOgr("ontario", "ontario_roads/roads"); }

}  // namespace
