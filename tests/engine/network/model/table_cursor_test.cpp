// Block cursors of routing Kvo tables: blocks handed out with their columns
// decoded on first use, checked on real tables against shapelib's reading
// of the source shapefile (integer attributes with nulls, shapes on the
// table's grid), and the cursor's and lookups' bookkeeping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/values/FieldValue.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/model/TableBlocks.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/network/weights/coding/TableBlock.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/support/TempDir.h"

namespace {

// Shapefile layers are converted to block tables, opened through a factory and read back along one
// path: a table makes a cursor, the cursor hands out blocks, and a block makes record lookups and
// shape cursors that give values and points. The helpers before the tests do the converting, the
// opening and the flattening of a whole reading into one vector of numbers, so that two readings
// compare with a single equality. An opened table travels as two views of one object: table holds
// the reference, while kvo is a plain pointer that is good only as long as something else keeps
// that object.
struct Opened {
    CMyUnkPtr<CRoutingTableBase> table;
    CRoutingKvoTable* kvo = nullptr;
};

Opened OpenTable(const std::string& path) {
    Opened o;
    CSourceTableFactory factory(ValueSourceMaker());
    CIMErrorInfo error;
    const std::u16string wide = win32::FromHostPath(path);
    // An ASSERT macro returns without a value and so cannot stand in a function that returns one.
    // A failed open is recorded here and the code runs on.
    EXPECT_TRUE(factory.OpenAndRun(wide.c_str(), o.table, &error)) << path << " " << error.Code();
    // The cast is unchecked, so the factory must have made a CRoutingKvoTable. A null pointer
    // stays null through it, which the callers' checks of kvo against nullptr catch.
    o.kvo = static_cast<CRoutingKvoTable*>(o.table.Object());
    return o;
}

std::string Convert(testsupport::TempDir& dir, const char* layer, int blocks) {
    const std::string source = std::string(QUILLON_TEST_DATA_DIR) + "/" + layer;
    auto table = shptable::Load(source, 0x200);
    const std::string out = dir.File(table.name + "_v2");
    // The block count is turned into records per block, rounded up: 103 rows in 5 blocks give (103
    // + 4) / 5 = 21, so four blocks of 21 and one of 19. Rounding up can also give fewer blocks
    // than asked: 6 rows in 4 blocks give 2 per block and so 3 blocks. The maximum with 1 keeps an
    // empty layer from asking for blocks of no records.
    shptable::Write(table, out, 0x200, std::max(1, (table.rows + blocks - 1) / blocks));
    return out + ".kvo";
}

TEST(TableCursor, RealIntegerFieldsAndShapesEqualShapelibs) {
    const char* layers[] = {"streets/ontario_roads/roads", "streets/berlin_adlershof/streets",
                            "streets/west_oakland/streets", "streets/kirchberg/addresses"};
    testsupport::TempDir dir("tablecursor");
    long long ints = 0, nulls = 0, points = 0;
    for (const char* layer : layers) {
        SCOPED_TRACE(layer);
        const std::string source = std::string(QUILLON_TEST_DATA_DIR) + "/" + layer;
        Opened t = OpenTable(Convert(dir, layer, 5));
        ASSERT_NE(t.kvo, nullptr);
        const CFieldDictionary& d = t.kvo->Dictionary();
        DBFHandle dbf = DBFOpen(source.c_str(), "rb");
        SHPHandle shp = SHPOpen(source.c_str(), "rb");
        ASSERT_TRUE(dbf && shp);
        // The integer fields with their dBASE column, and the shape field.
        std::vector<int> fields, dbfColumns;
        int shape = -1;
        for (int i = 0; i < d.GetLogicalFieldCount(); ++i) {
            if (d.IsFixedPoint(i)) shape = i;
            std::string name;
            // Names are UTF-16 and are narrowed one unit at a time, which keeps ASCII names
            // intact. A name the dBASE file does not know gives a column below 0, and the field is
            // left out of the comparison.
            for (const char16_t* p = d.GetName(i).GetString(); *p; ++p) name += static_cast<char>(*p);
            if (d.LogicalAt(i).kind != kValueKindInt) continue;
            const int column = DBFGetFieldIndex(dbf, name.c_str());
            if (column < 0 || DBFGetFieldInfo(dbf, column, nullptr, nullptr, nullptr) != FTInteger) continue;
            fields.push_back(i);
            dbfColumns.push_back(column);
        }
        ASSERT_GE(shape, 0);
        // The shape goes last, so position k in fields matches position k in dbfColumns for the
        // integers and the shape sits at fields.size() - 1. dbfColumns is therefore one shorter,
        // and the value loop has to stop before the last field.
        fields.push_back(shape);
        double origin[2], factor = 0;
        ASSERT_TRUE(d.GetFixedScale(shape, origin, &factor));
        CMyUnkPtr<CTableCursor> cursor;
        ASSERT_TRUE(t.table->CreateCursor(2, cursor));
        // Shapelib numbers records through the whole file while r starts again at 0 in each block,
        // so record runs on over the block borders. With 21 records per block, r = 4 of block 2 is
        // record 46.
        int record = 0;
        for (std::uint32_t b = 0; b < t.kvo->Blocks().GetCount(); ++b) {
            CMyUnkPtr<CTableBlock> block;
            CIMErrorInfo error;
            ASSERT_TRUE(cursor->GetBlock(b, block, &error)) << error.Code();
            // No table here has a block 99, so a number left unwritten by GetBlockNumber fails the
            // comparison. The row count is asked of the table and of the block separately, to
            // check one against the other.
            std::uint32_t rows = 0, number = 99;
            ASSERT_TRUE(t.table->GetBlockRecords(&rows, b));
            EXPECT_EQ(block->GetRowCount(), rows);
            ASSERT_TRUE(block->GetBlockNumber(&number));
            EXPECT_EQ(number, b);
            CMyUnkPtr<CRecordLookup> lookup;
            ASSERT_TRUE(block->CreateRecordLookup(fields.data(), static_cast<int>(fields.size()), lookup, &error));
            for (std::uint32_t r = 0; r < rows; ++r, ++record) {
                const std::string where = "record " + std::to_string(record);
                CRecordValues* values = nullptr;
                ASSERT_TRUE(lookup->Find(r, &values, &error));
                for (std::size_t k = 0; k + 1 < fields.size(); ++k) {
                    // Read takes the position in the lookup's field list, not the field's index in
                    // the dictionary. The cast holds because only fields of kind kValueKindInt
                    // were put in the list before the shape.
                    const auto& v = static_cast<const CIntFieldValue&>(values->Read(static_cast<int>(k)));
                    // The null test has to come first: DBFReadIntegerAttribute gives 0 for a null,
                    // which could not be told from a stored 0.
                    if (DBFIsAttributeNULL(dbf, record, dbfColumns[k])) {
                        EXPECT_TRUE(v.IsNull()) << where;
                        ++nulls;
                        continue;
                    }
                    ASSERT_FALSE(v.IsNull()) << where;
                    ASSERT_EQ(v.GetValue(), DBFReadIntegerAttribute(dbf, record, dbfColumns[k])) << where << " field " << k;
                    ++ints;
                }
                CMyUnkPtr<CShapeCursor> geometry;
                ASSERT_TRUE(values->GetShape(static_cast<int>(fields.size() - 1), geometry)) << where;
                SHPObject* o = SHPReadObject(shp, record);
                ASSERT_NE(o, nullptr);
                // Shapelib reports 0 parts for a point, where the shape cursor gives its single
                // point as one part.
                ASSERT_EQ(geometry->GetPartCount(), std::max(1, o->nParts)) << where;
                // Shapelib keeps the vertices of all parts in one array, so vertex is not reset
                // between parts.
                int vertex = 0;
                // The bounds start at opposite extremes, so the first point sets both of them.
                std::int32_t lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {INT32_MIN, INT32_MIN};
                for (int p = 0; p < geometry->GetPartCount(); ++p) {
                    std::uint32_t n = 0;
                    ASSERT_TRUE(geometry->GetPartSize(p, &n));
                    for (std::uint32_t i = 0; i < n; ++i, ++vertex) {
                        std::int32_t xy[2];
                        ASSERT_TRUE(geometry->GetPoint(p, i, xy));
                        // This must stop the test before the arrays are indexed: a shape with too
                        // many points would otherwise read past the end of padfX and padfY. Too
                        // few points show up in the count compared after the parts.
                        ASSERT_LT(vertex, o->nVertices) << where;
                        // Each point the nearest grid point of shapelib's.
                        EXPECT_LE(std::fabs((o->padfX[vertex] - origin[0]) / factor - xy[0]), 0.5 + 1e-4) << where;
                        // A source coordinate becomes grid units by (value - origin) / factor.
                        // With origin 13 and factor 0.001, 13.0474 is 47.4 units: grid point 47 is
                        // 0.4 away and passes, 48 is 0.6 away and fails. The extra 1e-4 leaves
                        // room for floating-point error near the halfway mark.
                        EXPECT_LE(std::fabs((o->padfY[vertex] - origin[1]) / factor - xy[1]), 0.5 + 1e-4) << where;
                        for (int a = 0; a < 2; ++a) {
                            lo[a] = std::min(lo[a], xy[a]);
                            hi[a] = std::max(hi[a], xy[a]);
                        }
                        ++points;
                    }
                }
                EXPECT_EQ(vertex, o->nVertices) << where;
                std::int32_t box[4];
                ASSERT_TRUE(geometry->GetBox(box));
                // The box's maxima are exclusive: points (3, 5) and (7, 9) give 3, 5, 8, 10. A
                // single point thus still has a box one unit wide and high.
                EXPECT_EQ(std::vector<std::int32_t>(box, box + 4),
                          (std::vector<std::int32_t>{lo[0], lo[1], hi[0] + 1, hi[1] + 1}))
                    << where;
                SHPDestroyObject(o);
            }
        }
        // The blocks together must hold each source record once; a record lost or doubled at a
        // block border changes this total.
        EXPECT_EQ(record, DBFGetRecordCount(dbf));
        DBFClose(dbf);
        SHPClose(shp);
    }
    std::printf("%lld integer values, %lld nulls, %lld points\n", ints, nulls, points);
    // The lower bounds keep the test from passing with little compared, as it would if no integer
    // field had matched a dBASE column.
    EXPECT_GT(ints, 40000);
    EXPECT_GT(points, 24000);
}

// Every block's shapes and integer values as read through a new cursor.
std::vector<std::int64_t> ReadAll(Opened& t, std::uint64_t* hits) {
    const CFieldDictionary& d = t.kvo->Dictionary();
    std::vector<int> fields;
    int shape = -1;
    for (int i = 0; i < d.GetLogicalFieldCount(); ++i) {
        if (d.IsFixedPoint(i)) shape = i;
        else if (d.LogicalAt(i).kind == kValueKindInt) fields.push_back(i);
    }
    std::vector<std::int64_t> out;
    CMyUnkPtr<CTableCursor> cursor;
    // Each failure on the way to the values returns an empty vector, never a partial one, and
    // leaves hits as the caller set it. Callers check the size or emptiness first, since two
    // failed readings would compare equal.
    if (shape < 0 || !t.table->CreateCursor(1, cursor)) return out;
    CIMErrorInfo error;
    for (std::uint32_t b = 0; b < t.kvo->Blocks().GetCount(); ++b) {
        CMyUnkPtr<CTableBlock> block;
        CMyUnkPtr<CRecordLookup> lookup;
        if (!cursor->GetBlock(b, block, &error) ||
            !block->CreateRecordLookup(fields.data(), static_cast<int>(fields.size()), lookup, &error))
            return {};
        for (std::uint32_t r = 0; r < block->GetRowCount(); ++r) {
            CRecordValues* values = nullptr;
            if (!lookup->Find(r, &values, &error)) return {};
            for (std::size_t k = 0; k < fields.size(); ++k) {
                const auto& v = static_cast<const CIntFieldValue&>(values->Read(static_cast<int>(k)));
                // INT64_MIN marks a null, so that it differs from a stored 0.
                out.push_back(v.IsNull() ? INT64_MIN : v.GetValue());
            }
            CMyUnkPtr<CShapeCursor> geometry;
            // Here the shape is asked of the block by its dictionary index, not by a position in
            // the lookup's list. A record without a shape leaves a single -1 so the records after
            // it stay in step.
            if (!block->GetShape(r, shape, geometry)) {
                out.push_back(-1);
                continue;
            }
            std::int32_t box[4];
            geometry->GetBox(box);
            out.insert(out.end(), box, box + 4);
            for (int p = 0; p < geometry->GetPartCount(); ++p) {
                std::uint32_t n = 0;
                geometry->GetPartSize(p, &n);
                std::vector<std::int32_t> xy(2 * n);
                if (n) geometry->GetPartPoints(p, n, xy.data());
                // The size before the points keeps part borders in the comparison: parts of 2 and
                // 3 points differ from one part of the same 5 points.
                out.push_back(n);
                out.insert(out.end(), xy.begin(), xy.end());
            }
        }
        // The cache is reached through a block's columns, so its counter is read while the last
        // block is still held. A block of another type, or one without a cache, gives 0.
        if (b + 1 == t.kvo->Blocks().GetCount()) {
            auto* columns = dynamic_cast<netcoders::CColumnTableBlock*>(block.Object());
            *hits = columns && columns->Columns().Cache() ? columns->Columns().Cache()->Hits() : 0;
        }
    }
    return out;
}

TEST(TableCursor, CursorsOfATableShareItsDecodedColumns) {
    testsupport::TempDir dir("tablecursorshared");
    Opened t = OpenTable(Convert(dir, "streets/ontario_roads/roads", 40));
    ASSERT_NE(t.kvo, nullptr);
    std::uint64_t first = 0, second = 0;
    const std::vector<std::int64_t> fresh = ReadAll(t, &first);
    ASSERT_GT(fresh.size(), 40000u);
    // A second cursor finds every column in the table's cache, equal to
    // what the first decoded (which the test above checks against shapelib).
    const std::vector<std::int64_t> cached = ReadAll(t, &second);
    EXPECT_EQ(cached, fresh);
    // The counter runs on over both readings, so only the difference belongs to the second. Two
    // hits a block are asked for: 40 blocks need at least 80.
    EXPECT_GE(second - first, 2u * t.kvo->Blocks().GetCount());
}

TEST(TableCursor, KeepsTheLimitDroppingTheOldestUnheldBlock) {
    testsupport::TempDir dir("tablecursorlimit");
    Opened t = OpenTable(Convert(dir, "streets/kirchberg/streets", 5));
    ASSERT_GE(t.kvo->Blocks().GetCount(), 4u);
    CMyUnkPtr<CTableCursor> cursor;
    ASSERT_TRUE(t.table->CreateCursor(2, cursor));
    CIMErrorInfo error;
    CMyUnkPtr<CTableBlock> one, two, three;
    ASSERT_TRUE(cursor->GetBlock(1, one, &error));
    ASSERT_TRUE(cursor->GetBlock(2, two, &error));
    // Giving up block 1 leaves it with the cursor alone. Were it still held, loading block 3 could
    // drop nothing and the count would be 3.
    one.Reset();
    ASSERT_TRUE(cursor->GetBlock(3, three, &error));
    EXPECT_EQ(cursor->LoadedCount(), 2u);  // block 1 dropped, 2 is held
    CMyUnkPtr<CTableBlock> again;
    ASSERT_TRUE(cursor->GetBlock(2, again, &error));
    // The pointers are compared to show that the cursor hands out the block it already has, not a
    // second one with the same content.
    EXPECT_EQ(again.Object(), two.Object());
    // Every block held: the list grows beyond the limit.
    ASSERT_TRUE(cursor->GetBlock(0, one, &error));
    // two and again hold block 2, three holds block 3 and one now holds block 0, so nothing can be
    // dropped and the limit of 2 is exceeded by one.
    EXPECT_EQ(cursor->LoadedCount(), 3u);
    // A block past the last is refused.
    CMyUnkPtr<CTableBlock> none;
    EXPECT_FALSE(cursor->GetBlock(t.kvo->Blocks().GetCount(), none, &error));
    EXPECT_EQ(error.Code(), -5);
    // Blocks and cursors keep the table: release it first.
    CTableBlock* held = two.Object();
    // held is a plain pointer and adds no reference; two keeps the block through both releases,
    // and the block must still answer on its own afterwards.
    t.table.Reset();
    cursor.Reset();
    EXPECT_GT(held->GetRowCount(), 0u);
}

TEST(TableCursor, LookupsServeAFourthRecordByATemporaryReader) {
    testsupport::TempDir dir("tablecursorlookup");
    Opened t = OpenTable(Convert(dir, "streets/west_oakland/streets", 1));
    CMyUnkPtr<CTableCursor> cursor;
    ASSERT_TRUE(t.table->CreateCursor(1, cursor));
    CIMErrorInfo error;
    CMyUnkPtr<CTableBlock> block;
    ASSERT_TRUE(cursor->GetBlock(0, block, &error));
    const CFieldDictionary& d = t.kvo->Dictionary();
    int field = -1;
    for (int i = 0; i < d.GetLogicalFieldCount() && field < 0; ++i)
        if (d.LogicalAt(i).kind == kValueKindInt) field = i;
    ASSERT_GE(field, 0);
    // The second entry is one past the last field. It makes the whole list fail, although the
    // first entry is valid.
    const int bad[] = {field, d.GetLogicalFieldCount()};
    CMyUnkPtr<CRecordLookup> lookup;
    EXPECT_FALSE(block->CreateRecordLookup(bad, 2, lookup, &error));
    EXPECT_EQ(error.Code(), -9);
    ASSERT_TRUE(block->CreateRecordLookup(&field, 1, lookup, &error));
    ASSERT_GE(lookup->GetCount(), 4u);
    CRecordValues* seen[4] = {};
    for (std::uint32_t r = 0; r < 4; ++r) ASSERT_TRUE(lookup->Find(r, &seen[r], &error));
    // The records are checked in a loop of their own, after all four calls: this shows that
    // finding a later record did not move a reader handed out before.
    for (std::uint32_t r = 0; r < 4; ++r) EXPECT_EQ(seen[r]->Record(), r);
    // The three readers stay on records 0..2; the fourth was temporary.
    for (std::uint32_t r = 0; r < 3; ++r) {
        CRecordValues* v = nullptr;
        ASSERT_TRUE(lookup->Find(r, &v, &error));
        EXPECT_EQ(v, seen[r]);
        EXPECT_NE(v, seen[3]);
    }
    // Later records all go through the temporary reader, each read right.
    for (std::uint32_t r = 3; r < lookup->GetCount(); ++r) {
        CRecordValues* later = nullptr;
        ASSERT_TRUE(lookup->Find(r, &later, &error));
        EXPECT_EQ(later->Record(), r);
        // This value belongs to the temporary reader, which the next Find on lookup may move. The
        // comparison goes through a separate lookup, so value stays put until both have been read.
        const auto& value = static_cast<const CIntFieldValue&>(later->Read(0));
        // The same record through a reader of a new lookup.
        CMyUnkPtr<CRecordLookup> fresh;
        CRecordValues* first = nullptr;
        ASSERT_TRUE(block->CreateRecordLookup(&field, 1, fresh, &error));
        ASSERT_TRUE(fresh->Find(r, &first, &error));
        const auto& expected = static_cast<const CIntFieldValue&>(first->Read(0));
        ASSERT_EQ(value.IsNull(), expected.IsNull()) << r;
        if (!value.IsNull()) {
            EXPECT_EQ(value.GetValue(), expected.GetValue()) << r;
        }
    }
    // 99 differs from the record asked for, so the check that out is 1 proves it was written.
    std::uint32_t out = 99;
    CRecordValues* v = nullptr;
    EXPECT_TRUE(lookup->FindValue(1, &out, &v, &error));
    EXPECT_EQ(out, 1u);
    EXPECT_FALSE(lookup->Find(lookup->GetCount(), &v, &error));
    EXPECT_EQ(error.Code(), -9);
    // A field's value located in its column: a fixed integer column.
    const BYTE* start = nullptr;
    std::uint32_t length = 0;
    EXPECT_TRUE(block->LocateFieldValue(0, field, &start, &length));
    EXPECT_EQ(length, d.GetValueWidth(field));
    EXPECT_FALSE(block->LocateFieldValue(0, d.GetLogicalFieldCount(), &start, &length));
}

}  // namespace

namespace {

TEST(TableCursor, TheNetworksFactoryOpensTablesWithCursors) {
    testsupport::TempDir dir("tablecursorfactory");
    const std::string path = Convert(dir, "streets/kirchberg/streets", 2);
    CMyUnkPtr<CCountedSourceTableFactory> factory;
    ASSERT_TRUE(CreateSourceTableFactory(factory));
    CMyUnkPtr<CRoutingTableBase> table;
    CIMErrorInfo error;
    const std::u16string wide = win32::FromHostPath(path);
    ASSERT_TRUE(factory->OpenAndRun(wide.c_str(), table, &error)) << error.Code();
    CMyUnkPtr<CTableCursor> cursor;
    ASSERT_TRUE(table->CreateCursor(4, cursor));
    CMyUnkPtr<CTableBlock> block;
    ASSERT_TRUE(cursor->GetBlock(0, block, &error));
    EXPECT_GT(block->GetRowCount(), 0u);
    // A table read with a maker without block decoders has no cursors.
    class CNoBlocks final : public CFieldSourceMaker {
    public:
        // The three overrides pass their work on to the usual maker, so tables open as before.
        // Whatever else the base class offers keeps its default, and that difference is what the
        // refused cursor shows.
        std::unique_ptr<CFieldSource> Create(int kind, std::uint32_t codePage) const override {
            return ValueSourceMaker().Create(kind, codePage);
        }
        void ReadFieldLink(std::uint32_t codePage, CBitStream& stream, CFieldLink* link) const override {
            ValueSourceMaker().ReadFieldLink(codePage, stream, link);
        }
        void SkipFieldLink(CBitStream& stream) const override { ValueSourceMaker().SkipFieldLink(stream); }
    } plain;
    // plain is declared before this factory and the table it opens, and so is destroyed after
    // both.
    CSourceTableFactory without(plain);
    CMyUnkPtr<CRoutingTableBase> other;
    ASSERT_TRUE(without.OpenAndRun(wide.c_str(), other, &error));
    CMyUnkPtr<CTableCursor> none;
    EXPECT_FALSE(other->CreateCursor(4, none));
}

}  // namespace

namespace {

// A shape as numbers: box, then per part its size and points.
std::vector<std::int64_t> ShapeNumbers(CShapeCursor& s) {
    std::int32_t box[4];
    s.GetBox(box);
    // The layout is that of a shape in ReadAll. A line from (1, 2) to (4, 6) gives 1, 2, 5, 7 for
    // the box, then 2 for the size, then 1, 2, 4, 6.
    std::vector<std::int64_t> out(box, box + 4);
    for (int p = 0; p < s.GetPartCount(); ++p) {
        std::uint32_t n = 0;
        s.GetPartSize(p, &n);
        std::vector<std::int32_t> xy(2 * n);
        if (n) s.GetPartPoints(p, n, xy.data());
        out.push_back(n);
        out.insert(out.end(), xy.begin(), xy.end());
    }
    return out;
}

TEST(TableCursor, ShapesHeldStayWhileBlocksComeAndGo) {
    // Blocks of a cursor of one block are made again and again, and take the
    // decoders and shape stores their predecessors left. A shape cursor
    // still held must keep its record: another handle on it, a block
    // dropped by the cursor, a handle asked for the next record.
    testsupport::TempDir dir("tablecursorheld");
    const std::string path = Convert(dir, "streets/ontario_roads/roads", 40);
    Opened t = OpenTable(path);
    ASSERT_NE(t.kvo, nullptr);
    int shape = -1;
    for (int i = 0; i < t.kvo->Dictionary().GetLogicalFieldCount(); ++i)
        if (t.kvo->Dictionary().IsFixedPoint(i)) shape = i;
    ASSERT_GE(shape, 0);
    std::uint64_t hits = 0;
    const std::vector<std::int64_t> all = ReadAll(t, &hits);
    ASSERT_FALSE(all.empty());
    CIMErrorInfo error;
    // Each record's shape as a fresh cursor of a fresh table reads it.
    const auto expected = [&](std::uint32_t b, std::uint32_t r) {
        Opened fresh = OpenTable(path);
        CMyUnkPtr<CTableCursor> c;
        CMyUnkPtr<CTableBlock> block;
        CMyUnkPtr<CShapeCursor> s;
        EXPECT_TRUE(fresh.table->CreateCursor(1, c) && c->GetBlock(b, block, &error) && block->GetShape(r, shape, s));
        // A shape that could not be read gives an empty vector, which equals no real shape, since
        // those have at least the four box numbers. The table is opened anew for each call so that
        // nothing cached or reused in t can affect the expected numbers.
        return s ? ShapeNumbers(*s) : std::vector<std::int64_t>{};
    };
    CMyUnkPtr<CTableCursor> cursor;
    ASSERT_TRUE(t.table->CreateCursor(1, cursor));
    CMyUnkPtr<CShapeCursor> held, copy, walking;
    {
        // The block handle ends with this scope while the three shape cursors live on. Block 3
        // must have at least 12 records for the calls below.
        CMyUnkPtr<CTableBlock> block;
        ASSERT_TRUE(cursor->GetBlock(3, block, &error));
        ASSERT_TRUE(block->GetShape(5, shape, held));
        // From here one cursor on record 5 has two handles. If the next call moved it in place,
        // copy would change to record 6 as well.
        copy = held;
        // held shared with copy: the next record comes in another cursor.
        ASSERT_TRUE(block->GetShape(6, shape, held));
        ASSERT_TRUE(block->GetShape(7, shape, walking));
        // walking alone: moved to the next records in place, each right.
        for (std::uint32_t r = 8; r < 12; ++r) {
            ASSERT_TRUE(block->GetShape(r, shape, walking));
            EXPECT_EQ(ShapeNumbers(*walking), expected(3, r)) << r;
        }
    }
    EXPECT_NE(held.Object(), copy.Object());
    // Every other block made, dropped and made again while the three are held.
    for (int round = 0; round < 2; ++round)
        for (std::uint32_t b = 0; b < t.kvo->Blocks().GetCount(); ++b) {
            // The cursor keeps one block, so loading any other lets block 3 go and leaves the held
            // shapes to keep what they need. Block 3 itself is left out of the rounds.
            if (b == 3) continue;
            CMyUnkPtr<CTableBlock> block;
            CMyUnkPtr<CShapeCursor> s;
            ASSERT_TRUE(cursor->GetBlock(b, block, &error));
            // Asking for a shape makes each new block use a shape store. A store taken over while
            // a held cursor still reads from it would show as wrong numbers below.
            ASSERT_TRUE(block->GetShape(0, shape, s));
        }
    // copy stayed on record 5, held went on to 6, and walking ended on 11, the last value of r in
    // its loop.
    EXPECT_EQ(ShapeNumbers(*copy), expected(3, 5));
    EXPECT_EQ(ShapeNumbers(*held), expected(3, 6));
    EXPECT_EQ(ShapeNumbers(*walking), expected(3, 11));
    // And the table reads as before.
    EXPECT_EQ(ReadAll(t, &hits), all);
}

}  // namespace
