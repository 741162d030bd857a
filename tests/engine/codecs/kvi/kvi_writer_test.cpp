/*
 * Writes small tables with CKviWriter into a temporary folder and reads them back with ReadTable,
 * covering text, integer, number and shape fields, nulls, rounding, streaming and failures. A
 * writer is driven in a fixed order: AddItem with the field count, RegisterItem for each field,
 * then BeginRecord, AddToIndex for the cells and EndRecord for each block, and Write at the end.
 * SetTarget, called before the first block, switches from holding blocks to streaming them.
 * Several tests also count the files in the folder, because a failed write must leave neither a
 * table nor a temporary behind.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/kvi/KviWriter.h"
#include "engine/codecs/sections/Sections.h"
#include "extractor/kvowriter/TableReadBack.h"

using namespace kvcodec;
using coordsys::CShapeRecord;

namespace {

namespace fs = std::filesystem;

// Makes a folder of its own for a test and removes it with all its contents. Tests declare it
// before their writers, so a writer is destroyed first, while the folder still exists.
struct TempDir {
    fs::path path;
    TempDir() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char t[] = "/tmp/kviwriterXXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Fills in what the tests share; callers set parameter or resolution on the result where a type
// needs it. Width is passed for text fields.
SKviFieldDesc Field(const char16_t* name, int type, std::uint32_t width = 0) {
    SKviFieldDesc d;
    d.name = name;
    d.type = type;
    d.width = width;
    return d;
}

}  // namespace

TEST(KviWriter, TextIntegerAndNumberFieldsReadBack) {
    TempDir dir;
    CKviWriter w;
    ASSERT_TRUE(w.AddItem(3));
    ASSERT_TRUE(w.RegisterItem(0, Field(u"CODE", 4)));
    ASSERT_TRUE(w.RegisterItem(1, Field(u"NAME", 3, 12)));
    SKviFieldDesc len = Field(u"LEN", 5);
    // For a number field this is the count of decimals kept.
    len.parameter = 2;
    ASSERT_TRUE(w.RegisterItem(2, len));
    const std::vector<std::u16string> names = {u"Qu\u00e9bec", u"*", u"", u"Ontario"};
    // Two blocks with the same names but shifted numbers, so rows from the wrong block show up as
    // wrong values. CODE runs from -3 to 0 in the first and from 7 to 10 in the second.
    for (int b = 0; b < 2; ++b) {
        ASSERT_TRUE(w.BeginRecord(4));
        for (int r = 0; r < 4; ++r) {
            ASSERT_TRUE(w.AddToIndex(0, r, std::int32_t{b * 10 + r - 3}));
            ASSERT_TRUE(w.AddToIndex(1, r, names[static_cast<std::size_t>(r)]));
            ASSERT_TRUE(w.AddToIndex(2, r, -1.25 * r + b));
        }
        ASSERT_TRUE(w.EndRecord());
    }
    const fs::path table = dir.path / "codes.kvo";
    ASSERT_TRUE(w.Write(table.string())) << w.Error();
    EXPECT_FALSE(fs::exists(dir.path / "codes.kvi"));  // no shape field
    // Exactly one entry: the table itself, with no temporary left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

    const shptable::ReadTableData t = shptable::ReadTable(table.string());
    ASSERT_EQ(t.rows, 8);
    ASSERT_EQ(t.blocks, 2);
    ASSERT_EQ(t.fields.size(), 3u);
    EXPECT_EQ(t.fields[0].name, "CODE");
    EXPECT_EQ(t.fields[1].name, "NAME");
    for (int b = 0; b < 2; ++b)
        for (int r = 0; r < 4; ++r) {
            // The reader numbers rows across blocks, so row 2 of block 1 is row 6.
            const std::size_t i = static_cast<std::size_t>(4 * b + r);
            EXPECT_EQ(t.fields[0].integers[i], b * 10 + r - 3);
            EXPECT_EQ(t.fields[1].texts[i], names[static_cast<std::size_t>(r)]);
            // The expected value is rounded to hundredths, as the field stores it. The inputs are
            // multiples of 0.25, so nothing is lost: -3.75 becomes -375 and comes back as -3.75.
            EXPECT_DOUBLE_EQ(t.fields[2].doubles[i], std::floor((-1.25 * r + b) * 100 + 0.5) / 100);
        }
}

TEST(KviWriter, RefusalsLeaveNothing) {
    TempDir dir;
    CKviWriter w;
    ASSERT_TRUE(w.AddItem(1));
    // 9 is not a field type, so registration itself refuses.
    EXPECT_FALSE(w.RegisterItem(0, Field(u"X", 9)));

    CKviWriter v;
    ASSERT_TRUE(v.AddItem(1));
    ASSERT_TRUE(v.RegisterItem(0, Field(u"NAME", 3, 3)));
    ASSERT_TRUE(v.BeginRecord(1));
    // The text fits the width of 3, so the field index is the one reason for the refusal.
    EXPECT_FALSE(v.AddToIndex(1, 0, std::u16string(u"abc")));  // i = n touches no column
    CKviWriter u;
    ASSERT_TRUE(u.AddItem(1));
    ASSERT_TRUE(u.RegisterItem(0, Field(u"NAME", 3, 3)));
    ASSERT_TRUE(u.BeginRecord(1));
    // Four characters in a field of width 3. The error names the field and the row, and the Write
    // that follows fails without creating a file.
    EXPECT_FALSE(u.AddToIndex(0, 0, std::u16string(u"abcd")));
    EXPECT_NE(u.Error().find("field NAME, row 0"), std::string::npos) << u.Error();
    EXPECT_FALSE(u.Write((dir.path / "t.kvo").string()));
    EXPECT_TRUE(fs::is_empty(dir.path));

    {
        // Blocks streamed to the temporary: a failure leaves nothing.
        CKviWriter big;
        // This writer lives in an inner scope, so it is destroyed before the folder is checked for
        // leftovers.
        ASSERT_TRUE(big.AddItem(1));
        SKviFieldDesc d = Field(u"V", 5);
        ASSERT_TRUE(big.RegisterItem(0, d));
        ASSERT_TRUE(big.SetTarget((dir.path / "t.kvo").string()));
        ASSERT_TRUE(big.BeginRecord(1));
        ASSERT_TRUE(big.AddToIndex(0, 0, 1.0));
        // The first block succeeds, so the failure below comes when part of the table has already
        // been streamed.
        ASSERT_TRUE(big.EndRecord());
        ASSERT_TRUE(big.BeginRecord(2));
        // Neither the differences nor the offsets from any base fit 32 bits.
        ASSERT_TRUE(big.AddToIndex(0, 0, 3e9));
        // The two values are 6e9 apart, more than the 4294967295 that 32 bits can span. AddToIndex
        // still accepts them; the block is coded in EndRecord, which fails and names block 1,
        // counted from 0.
        ASSERT_TRUE(big.AddToIndex(0, 1, -3e9));
        EXPECT_FALSE(big.EndRecord());
        EXPECT_NE(big.Error().find("field V, block 1"), std::string::npos) << big.Error();
    }
    EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(KviWriter, StreamedBlocksReadBack) {
    TempDir dir;
    const std::string table = (dir.path / "s.kvo").string();
    CKviWriter w;
    ASSERT_TRUE(w.AddItem(1));
    ASSERT_TRUE(w.RegisterItem(0, Field(u"N", 4)));
    ASSERT_TRUE(w.SetTarget(table));
    for (int b = 0; b < 3; ++b) {
        ASSERT_TRUE(w.BeginRecord(2));
        ASSERT_TRUE(w.AddToIndex(0, 0, std::int32_t{b}));
        ASSERT_TRUE(w.AddToIndex(0, 1, std::int32_t{-b}));
        ASSERT_TRUE(w.EndRecord());
    }
    // Streamed blocks belong to the path given to SetTarget, so Write accepts no other.
    EXPECT_FALSE(w.Write((dir.path / "other.kvo").string()));  // not the streamed target
    CKviWriter v;
    ASSERT_TRUE(v.AddItem(1));
    ASSERT_TRUE(v.RegisterItem(0, Field(u"N", 4)));
    // The second writer streams to the same path while the first is alive and unfinished.
    ASSERT_TRUE(v.SetTarget(table));
    ASSERT_TRUE(v.BeginRecord(1));
    ASSERT_TRUE(v.AddToIndex(0, 0, std::int32_t{7}));
    ASSERT_TRUE(v.EndRecord());
    ASSERT_TRUE(v.Write(table)) << v.Error();
    const shptable::ReadTableData t = shptable::ReadTable(table);
    // One row, the second writer's own; none of the first writer's six rows got into the table.
    ASSERT_EQ(t.rows, 1);
    EXPECT_EQ(t.fields[0].integers[0], 7);
}

// Nulls of every column kind are written as their coder codes them (the
// text and integer null values, the fixed-point null value, the shape null
// flag) and read back as nulls beside values; a value that is a column's
// null value and a shape whose parts do not start at 0 and rise are refused
// naming the field.
TEST(KviWriter, NullsReadBackAsNulls) {
    TempDir dir;
    CKviWriter w;
    ASSERT_TRUE(w.AddItem(4));
    ASSERT_TRUE(w.RegisterItem(0, Field(u"NAME", 3, 12)));
    ASSERT_TRUE(w.RegisterItem(1, Field(u"LANES", 4)));
    SKviFieldDesc len = Field(u"LEN", 5);
    len.parameter = 1;
    ASSERT_TRUE(w.RegisterItem(2, len));
    SKviFieldDesc shape = Field(u"SHAPE", 1);
    // Steps of 0.5 hold the coordinates 1 and 4 exactly.
    shape.resolution = 0.5;
    ASSERT_TRUE(w.RegisterItem(3, shape));
    CShapeRecord line(3, 1, false, 2, 2);
    line.partStarts[0] = 0;
    line.x[0] = line.y[0] = 1;
    line.x[1] = line.y[1] = 4;
    // A default-constructed KviValue stands for null in a field of any type.
    const KviValue null;
    // Rows: values, all null, values; the second block only nulls.
    const std::vector<std::vector<KviValue>> rows = {
        {std::u16string(u"Hauptstra\u00dfe"), std::int32_t{2}, 21.7, static_cast<const CShapeRecord*>(&line)},
        {null, null, null, null},
        {std::u16string(u""), std::int32_t{0}, 20.5, static_cast<const CShapeRecord*>(&line)},
    };
    ASSERT_TRUE(w.BeginRecord(3));
    for (int r = 0; r < 3; ++r)
        for (int f = 0; f < 4; ++f) ASSERT_TRUE(w.AddToIndex(f, r, rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(f)])) << w.Error();
    ASSERT_TRUE(w.EndRecord()) << w.Error();
    // A block without a single value checks that a column can be coded from nulls alone.
    ASSERT_TRUE(w.BeginRecord(2));
    for (int r = 0; r < 2; ++r)
        for (int f = 0; f < 4; ++f) ASSERT_TRUE(w.AddToIndex(f, r, null));
    ASSERT_TRUE(w.EndRecord()) << w.Error();
    const fs::path table = dir.path / "nulls.kvo";
    ASSERT_TRUE(w.Write(table.string())) << w.Error();
    const shptable::ReadTableData t = shptable::ReadTable(table.string());
    ASSERT_EQ(t.rows, 5);
    // Rows 3 and 4 are the second block; row 1 is the null row in the middle of the first.
    const std::vector<int> nullRows = {0, 1, 0, 1, 1};
    for (std::size_t f = 0; f < 4; ++f)
        for (std::size_t r = 0; r < 5; ++r) {
            // Shapes are checked by emptiness, the other fields by their null flags.
            const bool isNull = f == 3 ? t.fields[f].shapes[r].IsEmpty() : t.fields[f].nulls[r] != 0;
            EXPECT_EQ(isNull, nullRows[r] != 0) << t.fields[f].name << " row " << r;
        }
    EXPECT_EQ(t.fields[0].texts[0], u"Hauptstra\u00dfe");
    // An empty text is a value and not a null, and so is the integer 0 below.
    EXPECT_EQ(t.fields[0].texts[2], u"");
    EXPECT_EQ(t.fields[1].integers[0], 2);
    EXPECT_EQ(t.fields[1].integers[2], 0);
    // Compared exactly: 21.7 has to come back as the same double, with no tolerance.
    EXPECT_EQ(t.fields[2].doubles[0], 21.7);
    EXPECT_EQ(t.fields[2].doubles[2], 20.5);

    // Refusals, each by a writer of its own (a refusal ends a writer).
    const struct {
        SKviFieldDesc field;
        KviValue value;
        const char* error;
    } refused[] = {
        {Field(u"NAME", 3, 8), std::u16string(u"\u0001"), "field NAME, row 0: the text U+0001 is the column's null value"},
        {Field(u"LANES", 4), std::int32_t{2147483647}, "field LANES, row 0: the value 2147483647 is the column's null value"},
        {shape, nullptr, "field SHAPE, row 0: the shape's part 0 starts at point 1, not 0"},
    };
    // A shape whose single part starts at point 1, leaving point 0 in no part.
    CShapeRecord late(3, 1, false, 3, 2);
    late.partStarts[0] = 1;
    late.x[0] = late.y[0] = late.x[1] = late.y[1] = late.x[2] = late.y[2] = 1;
    for (const auto& c : refused) {
        CKviWriter v;
        ASSERT_TRUE(v.AddItem(1));
        ASSERT_TRUE(v.RegisterItem(0, c.field));
        ASSERT_TRUE(v.BeginRecord(1));
        // The table above holds nullptr for the shape case, because late is declared after it; the
        // real pointer is put in here.
        const KviValue value = c.field.type == 1 ? KviValue(static_cast<const CShapeRecord*>(&late)) : c.value;
        EXPECT_FALSE(v.AddToIndex(0, 0, value));
        // The expected text may be just a part of the message, so a search is used instead of
        // equality.
        EXPECT_NE(v.Error().find(c.error), std::string::npos) << v.Error();
    }
}

// Number columns read back bit for bit with the reader's arithmetic (the
// unit a product of 0.1s) where some decimals up to the field's give the
// values back: a block codes at the fewest such decimals.
TEST(KviWriter, NumberColumnsReadBackBitForBit) {
    // In the first case 120 at the field's eight decimals would be 12000000000 units, more than 32
    // bits hold, while at no decimals it is simply 120. The second needs one decimal and the third
    // six.
    const struct {
        std::int32_t decimals;
        std::vector<double> values;
    } cases[] = {{8, {10, 20, 120, 0}}, {1, {21.7, 20.5, 22}}, {6, {4.069397, 4.069398, 4.1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decimals);
        TempDir dir;
        CKviWriter w;
        ASSERT_TRUE(w.AddItem(1));
        SKviFieldDesc d = Field(u"V", 5);
        d.parameter = c.decimals;
        ASSERT_TRUE(w.RegisterItem(0, d));
        ASSERT_TRUE(w.BeginRecord(static_cast<int>(c.values.size())));
        for (std::size_t r = 0; r < c.values.size(); ++r) ASSERT_TRUE(w.AddToIndex(0, static_cast<int>(r), c.values[r]));
        ASSERT_TRUE(w.EndRecord());
        ASSERT_TRUE(w.Write((dir.path / "v.kvo").string())) << w.Error();
        const shptable::ReadTableData t = shptable::ReadTable((dir.path / "v.kvo").string());
        // EXPECT_EQ and not EXPECT_DOUBLE_EQ, which would let the last bits differ.
        for (std::size_t r = 0; r < c.values.size(); ++r) EXPECT_EQ(t.fields[0].doubles[r], c.values[r]) << r;
    }
}

// A folder where the table or its index goes fails the write naming it; the
// folder stays and no table is left beside it (with or without a shape
// field, streamed or held).
TEST(KviWriter, AFolderInPlaceOfTheTableOrIndexFailsNamingIt) {
    struct Case {
        const char* folder;
        bool withShape, streamed;
    };
    // A folder named t.kvi fails the write even without a shape field, although such a table gets
    // no index file.
    for (const Case c : {Case{"t.kvi", true, false}, Case{"t.kvi", false, false}, Case{"t.kvi", false, true},
                         Case{"t.kvi", true, true}, Case{"t.kvo", true, false}}) {
        SCOPED_TRACE(std::string(c.folder) + (c.withShape ? " shape" : "") + (c.streamed ? " streamed" : ""));
        TempDir dir;
        const fs::path folder = dir.path / c.folder;
        fs::create_directory(folder);
        const std::string table = (dir.path / "t.kvo").string();
        // Held by pointer so that the test can destroy the writer before it looks at the folder.
        auto w = std::make_unique<CKviWriter>();
        ASSERT_TRUE(w->AddItem(c.withShape ? 2 : 1));
        ASSERT_TRUE(w->RegisterItem(0, Field(u"N", 4)));
        CShapeRecord line(3, 1, false, 2, 2);
        line.partStarts[0] = 0;
        line.x[0] = line.y[0] = 1;
        line.x[1] = line.y[1] = 4;
        if (c.withShape) {
            SKviFieldDesc shape = Field(u"SHAPE", 1);
            shape.resolution = 0.5;
            ASSERT_TRUE(w->RegisterItem(1, shape));
        }
        if (c.streamed) {
            // Choosing the target succeeds with the folder already in place; the failure is
            // reported by Write.
            ASSERT_TRUE(w->SetTarget(table)) << w->Error();
        }
        ASSERT_TRUE(w->BeginRecord(1));
        ASSERT_TRUE(w->AddToIndex(0, 0, std::int32_t{7}));
        if (c.withShape) {
            ASSERT_TRUE(w->AddToIndex(1, 0, static_cast<const CShapeRecord*>(&line)));
        }
        ASSERT_TRUE(w->EndRecord()) << w->Error();
        EXPECT_FALSE(w->Write(table));
        // The message names the path in the way, which for t.kvi is not the path passed to Write.
        EXPECT_EQ(w->Error(), folder.string() + ": is a folder");
        w.reset();  // a streamed table's temporary goes with its writer
        EXPECT_TRUE(fs::is_directory(folder));
        // The one entry left is the folder created at the start.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
    }
}
