// The network level table: items through the registry or as plain fields,
// the kept reader of the last query, and item values over real streets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/model/tables/NetworkLevelTable.h"
#include "engine/network/model/tables/SourceTableList.h"
#include "engine/network/weights/ValueSources.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

using namespace netexpr;

namespace {

const std::string kStreets = std::string(QUILLON_TEST_DATA_DIR) + "/streets/berlin_adlershof/streets.dbf";

// Starts from NaN: when v is null or has no numeric reading, the expectation fails here, and as
// NaN equals nothing, the caller's own comparison fails as well instead of matching some default
// by chance.
double Number(CFieldValuePtr& v) {
    double d = std::nan("");
    EXPECT_TRUE(v && ValueAsNumber(*v, d));
    return d;
}

// Builds a level table step by step: the source is opened and handed over as ISourceTable, then
// the registry is set up for the number of tables that will share it, and last the table is opened
// on both. The constructor uses EXPECT because gtest's ASSERT macros do not compile in one, so a
// failed open is recorded and the test body still runs.
struct Level {
    explicit Level(const std::string& path, std::uint32_t blockSize, int tables = 1) {
        CMyUnkPtr<CDbfSourceTable> dbf;
        CreateCounted<CDbfSourceTable>(dbf);
        EXPECT_TRUE(dbf->Open(win32::FromHostPath(path).c_str(), blockSize));
        source.AssignFrom(dbf);
        CreateCounted<CAttributeExpressionRegistry>(registry);
        registry->Init(tables);
        chain = MakeMainChain({}, {});
        CreateCounted<CNetworkLevelTable>(table);
        // Four different numbers, so that a frame stored in another order would show when
        // Frame()[3] is read back as 4.
        const std::int32_t frame[4] = {1, 2, 3, 4};
        EXPECT_TRUE(table->Open(0, source, u"streets", frame, 0, registry, chain));
    }
    CMyUnkPtr<ISourceTable> source;
    CMyUnkPtr<CAttributeExpressionRegistry> registry;
    CMyUnkPtr<CTermParserChain> chain;
    CMyUnkPtr<CNetworkLevelTable> table;
};

class CCountingListener final : public CLevelListenerI {
public:
    void Notify() override { ++told; }
    int told = 0;
};

TEST(NetworkLevelTable, ItemsAndTheKeptReader) {
    Level level(kStreets, 100);
    CNetworkLevelTable& t = *level.table;
    CIMErrorInfo error;
    // Items are numbered in the order they are added: miles becomes item 0 and len item 1, and the
    // index lists given to Query below refer to these numbers.
    ASSERT_TRUE(t.AddItem(u"miles", 2, u"streets.len_m / 1609.344"));
    ASSERT_TRUE(t.AddItem(u"len", 0, u"LEN_M"));  // a plain field, any case
    // A refused item must leave the list as it was. Both failed calls report -16 and the count
    // stays at 2, so the later indexes still mean miles and len.
    EXPECT_FALSE(t.AddItem(u"bad", 2, u"streets.nosuch * 2", nullptr, &error));
    EXPECT_EQ(error.Code(), -16);
    EXPECT_FALSE(t.AddItem(u"bad", 0, u"nosuch", nullptr, &error));
    EXPECT_EQ(error.Code(), -16);
    ASSERT_EQ(t.GetItemCount(), 2);

    SLevelItem item;
    ASSERT_TRUE(t.GetItem(1, item));
    EXPECT_EQ(item.number, 1);
    // A plain field item carries an index of zero or more in blockValue and no expression. An
    // expression item is the reverse: blockValue is -1 and the expression is set.
    EXPECT_GE(item.blockValue, 0);
    EXPECT_FALSE(item.expression);
    ASSERT_TRUE(t.GetItem(0, item));
    EXPECT_EQ(item.blockValue, -1);
    EXPECT_TRUE(item.expression);
    EXPECT_FALSE(t.GetItem(2, item));  // the index equal to the count
    EXPECT_FALSE(t.GetItem(-1, item));

    // Lists of item numbers for Query. The first two hold the same items in opposite order; the
    // third names item 2, which equals the count and so is out of range.
    const int order[] = {0, 1}, other[] = {1, 0}, bad[] = {2};
    CMyUnkPtr<CLevelReader> a, b, c, d, e;
    // The readers stay in their own variables on purpose. While a is held its address cannot be
    // given to a new object, so unequal pointers below really mean that a new reader was built.
    ASSERT_TRUE(t.Query(3, order, 2, a));
    ASSERT_TRUE(t.Query(3, order, 2, b));
    EXPECT_EQ(a.Object(), b.Object());  // same key, same items in the same order
    ASSERT_TRUE(t.Query(3, other, 2, c));
    EXPECT_NE(a.Object(), c.Object());  // another order builds anew
    ASSERT_TRUE(t.Query(4, other, 2, d));
    EXPECT_NE(c.Object(), d.Object());
    EXPECT_FALSE(t.Query(4, bad, 1, e));
    // 1422 records in blocks of 100 make 15 blocks, numbered 0 to 14, so block 1000 does not
    // exist.
    EXPECT_FALSE(t.Query(1000, order, 2, e));  // past the last block

    // A change of a source drops the kept reader and reaches the listeners.
    CCountingListener listener;
    t.AddListener(&listener);
    CMyUnkPtr<CLevelReader> f;
    ASSERT_TRUE(t.Query(4, other, 2, e));  // the failed queries emptied the cache
    EXPECT_NE(e.Object(), d.Object());
    ASSERT_TRUE(t.Query(4, other, 2, f));
    EXPECT_EQ(e.Object(), f.Object());
    // Notify is called directly, in place of a change in the source. It must both pass the call
    // on, once per listener, and drop the kept reader: the next query with the same block and
    // items gives an object other than e, which is still held.
    t.Notify();
    EXPECT_EQ(listener.told, 1);
    ASSERT_TRUE(t.Query(4, other, 2, f));
    EXPECT_NE(e.Object(), f.Object());
    EXPECT_EQ(t.LevelIndex(), 0);
    EXPECT_EQ(t.Frame()[3], 4);
}

// Every record of every block: the expression item equals len_m / 1609.344
// and the field item len_m, both as shapelib reads the file.
TEST(NetworkLevelTable, ItemValuesOverEveryBlockEqualTheDbaseFile) {
    Level level(kStreets, 100);
    CNetworkLevelTable& t = *level.table;
    ASSERT_TRUE(t.AddItem(u"len", 0, u"len_m"));
    ASSERT_TRUE(t.AddItem(u"miles", 3, u"streets.len_m / 1609.344"));
    DBFHandle dbf = DBFOpen(kStreets.c_str(), "rb");
    ASSERT_NE(dbf, nullptr);
    const int field = DBFGetFieldIndex(dbf, "len_m");
    ASSERT_GE(field, 0);
    // The reader numbers its values by position in this list, not by item number. Here value 0 is
    // item 1 (miles) and value 1 is item 0 (len); mixing the two up would be off by the factor
    // 1609.344.
    const int items[] = {1, 0};
    // Runs on across the blocks without a reset, so it is also the row number in the dBASE file.
    // This holds because the blocks follow the file's order without gaps.
    int records = 0;
    for (std::uint32_t block = 0; block < level.source->GetBlockCount(); ++block) {
        CMyUnkPtr<CLevelReader> reader;
        ASSERT_TRUE(t.Query(block, items, 2, reader));
        for (std::uint32_t o = 0; o < reader->GetRecordCount(); ++o, ++records) {
            const double want = DBFReadDoubleAttribute(dbf, records, field);
            CFieldValuePtr miles, len;
            ASSERT_TRUE(reader->GetValue(o, 0, miles));
            ASSERT_TRUE(reader->GetValue(o, 1, len));
            // The 1 in the tolerance keeps it above zero for a length of 0; for long streets the
            // bound is in effect relative.
            EXPECT_NEAR(Number(miles), want / 1609.344, 1e-9 * (1 + want)) << records;
            EXPECT_NEAR(Number(len), want, 1e-9 * (1 + want)) << records;
        }
        CFieldValuePtr none;
        // Both bounds are exclusive: the offset equal to the record count is refused, and so is
        // value 2 of a reader built over two items.
        EXPECT_FALSE(reader->GetValue(reader->GetRecordCount(), 0, none));
        EXPECT_FALSE(reader->GetValue(0, 2, none));
    }
    EXPECT_EQ(records, DBFGetRecordCount(dbf));
    // The fixed count guards against both sides agreeing on too few records. It also means that
    // the last block is a short one, with 22 records.
    EXPECT_EQ(records, 1422);
    DBFClose(dbf);
}

// Two level tables of one name and like fields share the registry's
// compiled expression; each reader still gives its own table's values.
TEST(NetworkLevelTable, SharedExpressionsGiveEachTableItsOwnValues) {
    testsupport::TempDir dir("leveltable");
    auto write = [&](const std::string& name, double scale) {
        DBFHandle out = DBFCreate(dir.File(name).c_str());
        DBFAddField(out, "len", FTDouble, 12, 3);
        // Row r holds scale * (r + 1): 1 to 5 in a.dbf and 100 to 500 in b.dbf, so a value shows
        // at once which table it came from. In blocks of 2 the rows fall as 0-1, 2-3 and 4.
        for (int r = 0; r < 5; ++r) DBFWriteDoubleAttribute(out, r, 0, scale * (r + 1));
        DBFClose(out);
    };
    write("a.dbf", 1);
    write("b.dbf", 100);
    // The last argument prepares the registry for two tables, since the second one is opened below
    // as index 1 on this same registry and parser chain.
    Level a(dir.File("a.dbf"), 2, 2);
    CMyUnkPtr<CNetworkLevelTable> second;
    CreateCounted<CNetworkLevelTable>(second);
    CMyUnkPtr<CDbfSourceTable> dbf;
    CreateCounted<CDbfSourceTable>(dbf);
    ASSERT_TRUE(dbf->Open(win32::FromHostPath(dir.File("b.dbf")).c_str(), 2));
    CMyUnkPtr<ISourceTable> source;
    source.AssignFrom(dbf);
    const std::int32_t frame[4] = {};
    ASSERT_TRUE(second->Open(1, source, u"streets", frame, 1, a.registry, a.chain));
    ASSERT_TRUE(a.table->AddItem(u"x", 2, u"streets.len * 2"));
    ASSERT_TRUE(second->AddItem(u"x", 2, u"streets.len * 2"));
    SLevelItem i0, i1;
    a.table->GetItem(0, i0);
    second->GetItem(0, i1);
    EXPECT_EQ(i0.expression.Object(), i1.expression.Object());
    const int items[] = {0};
    CMyUnkPtr<CLevelReader> ra, rb;
    ASSERT_TRUE(a.table->Query(1, items, 1, ra));
    ASSERT_TRUE(second->Query(2, items, 1, rb));
    CFieldValuePtr va, vb;
    ASSERT_TRUE(ra->GetValue(1, 0, va));
    ASSERT_TRUE(rb->GetValue(0, 0, vb));
    EXPECT_EQ(Number(va), 8);    // record 3: 4 * 2
    EXPECT_EQ(Number(vb), 1000); // record 4: 500 * 2
    // Read after the other table was evaluated through the same expression. Block 1, offset 0 is
    // record 2, so 3 * 2 = 6; values left over from b.dbf would be a hundred times larger.
    ASSERT_TRUE(ra->GetValue(0, 0, va));
    EXPECT_EQ(Number(va), 6);
}

std::string Text(double v) {
    char text[40];
    // 17 significant digits bring a double back exactly, so ogrinfo filters with the very same
    // edges as the cursor. The longest such text has 24 characters, well within the 40.
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The shape item's extent holds the source's extent as ogrinfo reads it,
// reaching at most a cell and the rounding past it; plain fields and
// expressions have none. Extent cursors give every record of the blocks
// whose cells meet the rectangle: every record ogrinfo finds in it, and
// the northernmost record from a rectangle whose bottom is its top edge.
TEST(NetworkLevelTable, ShapeItemExtentAndExtentCursorsOnARealLevel) {
    testsupport::TempDir dir("level_extent");
    const std::string shp = std::string(QUILLON_TEST_DATA_DIR) + "/streets/berlin_adlershof/streets";
    shptable::Write(shptable::Load(shp, 0x200), dir.File("t"), 0x200, 64);
    CMyUnkPtr<ISourceTable> source;
    OpenKvoSourceTable(win32::FromHostPath(dir.File("t.kvo")), ValueSourceMaker(), source);
    ASSERT_TRUE(source);
    CMyUnkPtr<CAttributeExpressionRegistry> registry;
    CreateCounted<CAttributeExpressionRegistry>(registry);
    registry->Init(1);
    CMyUnkPtr<CNetworkLevelTable> level;
    CreateCounted<CNetworkLevelTable>(level);
    const std::int32_t frame[4] = {};
    ASSERT_TRUE(level->Open(0, source, u"streets", frame, 0, registry, MakeMainChain({}, {})));
    // Added before the fields, this takes item 0, so source field f becomes item f + 1. The call
    // to GetRoutingField below relies on that when it subtracts 1.
    ASSERT_TRUE(level->AddItem(u"miles", 2, u"streets.len_m / 1609.344"));
    int shapeItem = -1;
    SGridRect extent;
    for (int f = 0; f < source->GetFieldCount(); ++f) {
        CMyUnkPtr<CSourceField> field;
        ASSERT_TRUE(source->GetField(f, field));
        ASSERT_TRUE(level->AddItem(field->Name(), 0, field->Name()));
        SGridRect r{1, 2, 3, 4};
        int kind = 0;
        // The shape field is found by behaviour, not by name: it is the one item for which the
        // extent call succeeds. Both r and kind are set afresh in each round, so nothing carries
        // over from the field before.
        if (!level->GetItemExtent(level->GetItemCount() - 1, r, &kind)) continue;
        EXPECT_EQ(shapeItem, -1) << "one shape field";
        EXPECT_EQ(kind, 2);
        shapeItem = level->GetItemCount() - 1;
        extent = r;
    }
    ASSERT_GE(shapeItem, 0);
    // Recognisable values, to show that a refused call leaves the caller's rectangle alone. The
    // kind pointer may be null.
    SGridRect untouched{1, 2, 3, 4};
    EXPECT_FALSE(level->GetItemExtent(0, untouched, nullptr));  // an expression
    EXPECT_FALSE(level->GetItemExtent(level->GetItemCount(), untouched, nullptr));
    EXPECT_EQ(untouched.left, 1);

    // The source's extent and its easternmost record, by shapelib.
    SHPHandle handle = SHPOpen((shp + ".shp").c_str(), "rb");
    ASSERT_TRUE(handle);
    int count = 0, type = 0, east = -1;
    // shapelib writes four bounds to each array (x, y, z and m), even for flat shapes; two entries
    // would be overrun.
    double lo[4], hi[4];
    SHPGetInfo(handle, &count, &type, lo, hi);
    for (int r = 0; r < count; ++r) {
        SHPObject* o = SHPReadObject(handle, r);
        // Exact equality works because the file's bounds come from the vertices themselves. If
        // several records reach the edge, the last one is kept.
        if (o && o->dfXMax == hi[0]) east = r;
        SHPDestroyObject(o);
    }
    SHPClose(handle);
    ASSERT_GE(east, 0);
    const double x0 = lo[0], y0 = lo[1], x1 = hi[0], y1 = hi[1];
    CMyUnkPtr<CRoutingTableBase> table;
    int number = -1;
    SBlockGrid grid;
    ASSERT_TRUE(source->GetRoutingField(shapeItem - 1, table, &number) && GetFieldGrid(*table, number, grid));
    // The grid is square over the longer side, which it passes by the far
    // edge of the cell holding the last vertex.
    const double c = grid.cell, eps = 1e-12;
    EXPECT_NEAR(extent.left, x0, eps);
    EXPECT_NEAR(extent.bottom, y0, eps);
    EXPECT_NEAR(extent.right - extent.left, extent.top - extent.bottom, eps);
    // The checks on the right and top edges need a source wider than it is high. Then the longer
    // side is x, whose far edge lies one cell past the last vertex, while the top has slack to
    // spare.
    ASSERT_GT(x1 - x0, y1 - y0);
    EXPECT_GE(extent.top, y1);
    EXPECT_NEAR(extent.right, x1 + c, c / 100);

    // Collects the record numbers a cursor gives for a rectangle. First must come before Next, and
    // each block and offset pair is turned into a record number so that it can be compared with
    // ogrinfo's feature ids.
    const auto found = [&](const SGridRect& r) {
        std::set<std::uint32_t> out;
        CMyUnkPtr<CNetworkTableCursor> cursor;
        level->QueryByExtent(shapeItem, r, cursor);
        EXPECT_TRUE(cursor && cursor->First());
        std::uint32_t b = 0, o = 0, record = 0;
        while (cursor->Next(&b, &o)) {
            EXPECT_TRUE(source->ToRecordNumber(b, o, &record));
            out.insert(record);
        }
        return out;
    };
    std::uint32_t records = 0;
    for (std::uint32_t b = 0; b < source->GetBlockCount(); ++b) {
        CMyUnkPtr<CSourceBlock> block;
        const int fields[] = {0};
        ASSERT_TRUE(source->ReadBlock(b, fields, 1, block));
        records += block->GetRecordCount();
    }
    EXPECT_EQ(found(extent).size(), records);
    // SGridRect lists left, top, right, bottom. This one starts a unit beyond both the right and
    // the top edge, so no cell meets it and the cursor is empty but still valid.
    EXPECT_TRUE(found({extent.right + 1, extent.top + 2, extent.right + 2, extent.top + 1}).empty());

    std::mt19937 random(46);
    std::uniform_real_distribution<double> unit(0, 1);
    const double w = x1 - x0, h = y1 - y0;
    std::size_t inBoxes = 0;
    for (int i = 0; i < 8; ++i) {
        // Each side is 2 to 22 percent of the extent, and the corner is drawn from what is left
        // over, (w - bw) and (h - bh), so the box stays inside the source.
        const double bw = w * (0.02 + 0.2 * unit(random)), bh = h * (0.02 + 0.2 * unit(random));
        const double x = x0 + (w - bw) * unit(random), y = y0 + (h - bh) * unit(random);
        const SGridRect r{x, y + bh, x + bw, y};
        // The -spat option takes xmin, ymin, xmax, ymax, thus the lower left corner first, unlike
        // the SGridRect above.
        std::istringstream in(testsupport::CommandOutput("ogrinfo -ro -q -al -spat " + Text(x) + " " + Text(y) + " " + Text(x + bw) +
                                         " " + Text(y + bh) + " '" + shp + ".shp' 2>&1"));
        const std::set<std::uint32_t> got = found(r);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("OGRFeature(", 0) == 0) {
                ++inBoxes;
                // A feature line has the form "OGRFeature(name):17"; the number after "):" is the
                // zero-based record. Only inclusion is checked, as the cursor gives whole blocks
                // and may return records outside the box.
                const auto fid = static_cast<std::uint32_t>(std::stoul(line.substr(line.find("):") + 2)));
                EXPECT_TRUE(got.count(fid)) << "box " << i << " record " << fid;
            }
    }
    // Without this the loop could pass with no feature found at all, for example if ogrinfo were
    // not installed.
    EXPECT_GT(inBoxes, 20u);

    // A rectangle inside the last cell column, past the last vertex: the
    // column's cells meet it, so the easternmost record's block is given.
    const SGridRect lastColumn{x1 + c / 4, y1, x1 + c * 3 / 4, y0};
    EXPECT_TRUE(found(lastColumn).count(static_cast<std::uint32_t>(east)));
    // The grid ends at about x1 + c, so a rectangle from x1 + 2c to x1 + 3c lies wholly outside
    // it.
    EXPECT_TRUE(found({x1 + c * 2, y1, x1 + c * 3, y0}).empty());
}
TEST(NetworkLevelTable, OpenWithoutATableFails) {
    CMyUnkPtr<CNetworkLevelTable> t;
    CreateCounted<CNetworkLevelTable>(t);
    const std::int32_t frame[4] = {};
    CIMErrorInfo error;
    // No source, registry or chain is given. The calls after the failed open must return false as
    // well, not reach for the source that was never set.
    EXPECT_FALSE(t->Open(0, {}, u"net", frame, 0, {}, {}, &error));
    EXPECT_FALSE(t->AddItem(u"x", 0, u"len"));
    const int items[] = {0};
    CMyUnkPtr<CLevelReader> r;
    EXPECT_FALSE(t->Query(0, items, 1, r));
}

}  // namespace
