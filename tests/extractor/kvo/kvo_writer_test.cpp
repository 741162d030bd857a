// The Kvo table writer: columns from the first row's fields, blocks of a
// fixed row count, the grid of the table extent, read back through the
// table driver, the decompressors and the formatters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Decompressor/Decompressor.h"
#include "engine/table/Formatters.h"
#include "engine/table/TableDriver.h"
#include "extractor/dda/Fields.h"
#include "extractor/dda/Geometry.h"
#include "extractor/kvo/Kvo2KvoWriter.h"
#include "extractor/kvo/KvoWriter.h"
#include "extractor/kvo/RecordFile.h"
#include "extractor/kvo/Released.h"
#include "extractor/kvo/ValueAccessors.h"
#include "platform/win32/paths.h"
#include "tests/extractor/kvo/KvoTestUtil.h"
#include "tests/support/TempDir.h"

namespace dda {
namespace {

using namespace kvodb_utils;
using decore::gis_variant_t;
namespace fs = std::filesystem;


// Writes small tables through KvoWriter into a scratch folder, reads them back and compares them
// cell by cell. Row derives its values from the row number, so the checks recompute what they
// expect from the same formulas. Fields have to be added before the first row is built, because
// Row walks the fixture's shared field list, and a table is read back only once its writer has
// been destroyed or closed. The extent fixes the coordinate grid that the expected box numbers are
// worked out from. The longest test passes a written table on to Kvo2KvoWriter, with and without
// the records kept while writing it.
decore::shp_t PointShape(double x, double y) {
    decore::shp_t s;
    s.Create(1, 1, 0, 0);
    s.SetPoints(&x, &y);
    return s;
}

// The order of the members matters: folder is built from scratch and table from folder, and
// members are initialised as declared. Destruction runs the other way, so the scratch directory
// goes last.
struct Writer : ::testing::Test {
    testsupport::TempDir scratch{"dda_kvowriter"};
    fs::path folder{scratch.Path()};
    fs::path table = folder / "out.kvo";
    DDAPtr<IDDAFieldsAdmin> fields = DDAPtr<IDDAFieldsAdmin>::Attach(DDAFields::Create());
    CDoubleBox8 extent;

    // The width of 5000 is the larger side, so it sets the scale of both axes. Row 2499, the last
    // that the 2500-row test writes, lies at (5998, 2499), just inside the box.
    void SetUp() override {
        fs::create_directories(folder);
        extent.kind = CDoubleBox8::kBox;
        extent.xmin = 1000;
        extent.xmax = 6000;  // 5000 wide: scale 2147418112 / 5000
        extent.ymin = -500;
        extent.ymax = 2500;
    }
    std::u16string Path() const { return win32::FromHostPath(table.string()); }

    // Row r: OID r, integer 2r (null every 7th), text "n<r>" (null every 11th), double r/8,
    // date 7 March 2008 + r days, point (1000 + 2r, r).
    DDAPtr<IDDARow> Row(int r) {
        // Values are chosen by field type, not by position, so a test may add any fields in any
        // order. The raw pointer owns the new feature until Attach takes it over at the end.
        auto* row = NewDDA<DDAFeatureBase>();
        row->SetFields(fields.get());
        row->SetOID(r);
        for (int i = 0; i < fields->GetFieldCount(); ++i) {
            auto field = DDAPtr<IDDAField>::Attach(fields->GetField(i));
            switch (field->GetType()) {
                case kFieldOID: row->SetValue(i, gis_variant_t::FromInt32(r)); break;
                case kFieldInteger:
                    // The two null patterns have different periods, so rows with one null, the
                    // other, both or neither all occur: row 3 lacks the integer, row 5 the text,
                    // and row 38 is the first to lack both.
                    if (r % 7 == 3) row->SetNull(i, true);
                    else row->SetValue(i, gis_variant_t::FromInt32(2 * r));
                    break;
                case kFieldString:
                    if (r % 11 == 5) row->SetNull(i, true);
                    else row->SetValue(i, gis_variant_t::FromString(decore::str_t(("n" + std::to_string(r)).c_str())));
                    break;
                case kFieldDouble: row->SetValue(i, gis_variant_t::FromDouble(r / 8.0)); break;
                // The ll suffix makes the product 64 bits wide. 13945 days of 86400000 ms are
                // about 1.2e12, which would overflow an int.
                case kFieldDate: row->SetValue(i, gis_variant_t::FromDateTime((13945 + r) * 86400000ll)); break;
                case kFieldShape:
                    row->SetValue(i, ShapeValue(PointShape(1000 + 2 * r, r)));
                    row->SetShapeFieldIndex(i);
                    break;
                // Fields of other types still get a value that is not null, so a column missing
                // from the output was not dropped for want of data.
                default: row->SetValue(i, gis_variant_t::FromInt32(99)); break;
            }
        }
        return DDAPtr<IDDARow>::Attach(row);
    }

    // Each call makes one Write over its own buffer, so a test can feed a single writer in several
    // portions by calling this again with the next first row.
    void WriteRows(KvoWriter& writer, int first, int count) {
        RowCursorEdit buffer;
        for (int r = first; r < first + count; ++r) buffer.Add(Row(r).get());
        buffer.Reset();
        writer.Write(buffer);
    }

    // CheckAllKinds and the rewriting test address these columns by position (NAME is 2, SHAPE is
    // 5), so a field added or moved here has to be followed there.
    void AddAllKinds(int shapes = kGeometryPoint) {
        fields->AddField(Field(u"OBJECTID", kFieldOID).get());
        fields->AddField(Field(u"COUNT", kFieldInteger, 9).get());
        fields->AddField(Field(u"NAME", kFieldString, 12).get());
        fields->AddField(Field(u"RATIO", kFieldDouble, 0, 12, 3).get());
        fields->AddField(Field(u"SEEN", kFieldDate, 8).get());
        fields->AddField(Field(u"SHAPE", kFieldShape, 0, 0, 0, shapes).get());
    }
};

// A failed ASSERT returns from this function only; the calling test goes on with its own checks.
void CheckAllKinds(const Table& t, int rows) {
    ASSERT_EQ(t.columns.size(), 6u);
    const char16_t* names[] = {u"OBJECTID", u"COUNT", u"NAME", u"RATIO", u"SEEN", u"SHAPE"};
    for (std::size_t c = 0; c < 6; ++c) {
        EXPECT_EQ(t.columns[c].name, names[c]);
        ASSERT_EQ(t.columns[c].cells.size(), static_cast<std::size_t>(rows));
    }
    // One grid unit, about 2.3e-6. Cutting to whole units loses less than that, so it serves as
    // the tolerance for coordinates.
    const double cell = 5000.0 / 2147418112;
    for (int r = 0; r < rows; ++r) {
        const std::size_t i = static_cast<std::size_t>(r);
        ASSERT_EQ(t.columns[0].cells[i].i, r);
        ASSERT_EQ(t.columns[1].cells[i].null, r % 7 == 3) << r;
        if (r % 7 != 3) {
            ASSERT_EQ(t.columns[1].cells[i].i, 2 * r);
        }
        ASSERT_EQ(t.columns[2].cells[i].null, r % 11 == 5) << r;
        ASSERT_EQ(t.columns[2].cells[i].text, r % 11 == 5 ? u"" : win32::FromHostPath("n" + std::to_string(r)));
        // Mirrors rounding to the field's scale of 3. Row 1 holds 0.125: 125 + 0.5 is cut to 125,
        // giving 0.125 again. Eighths never need more than three decimals, so the rounding loses
        // nothing here.
        ASSERT_NEAR(t.columns[3].cells[i].d, std::trunc(r / 8.0 * 1000 + 0.5) / 1000, 1e-9) << r;
        const Cell& s = t.columns[5].cells[i];
        ASSERT_EQ(s.shapeType, 1u) << r;
        ASSERT_NEAR(s.x, 1000 + 2 * r, cell);
        ASSERT_NEAR(s.y, r, cell);
    }
    EXPECT_EQ(t.columns[4].cells[0].text, u"7.3.2008");
    EXPECT_EQ(t.columns[4].cells[25].text, u"1.4.2008");
}

TEST_F(Writer, BlocksOfTheRecordCountInOneCallOrInSeveral) {
    AddAllKinds();
    // Both passes write the same rows to the same path, so the second also has to replace the
    // first's table completely.
    for (int calls : {1, 3}) {
        SCOPED_TRACE(calls);
        {
            KvoWriter writer(Path().c_str(), extent, 1000);
            if (calls == 1) WriteRows(writer, 0, 2500);
            else {
                // The portions end exactly on block boundaries, so the same three blocks are
                // expected as from one call.
                WriteRows(writer, 0, 1000);
                WriteRows(writer, 1000, 1000);
                WriteRows(writer, 2000, 500);
            }
            // Counted while the writer is still alive: the short last block of 500 rows must
            // already be written when Write returns, not held back for the destructor.
            EXPECT_EQ(writer.BlocksWritten(), 3);
        }
        // The second argument is the index of the shape column, 5 here; tables without one are
        // read with -1.
        const Table t = ReadTable(table, 5);
        EXPECT_EQ(t.info.version, 0x200u);
        EXPECT_EQ(t.info.codePage, 0x3FFu);
        EXPECT_EQ(t.blockRows, (std::vector<int>{1000, 1000, 500}));
        CheckAllKinds(t, 2500);
        // Block boxes: trunc((v - origin) * 429483.6224) from the origin (1000, -500).
        ASSERT_TRUE(t.hasExtent);
        EXPECT_EQ(t.extent.originX, 1000);
        EXPECT_EQ(t.extent.originY, -500);
        EXPECT_DOUBLE_EQ(t.extent.gridSize, 5000.0 / 2147418112);
        ASSERT_EQ(t.extents.size(), 3u);
        EXPECT_EQ(t.extents[1].kind, 2);
        // Block 1 holds rows 1000 to 1999. Its lowest x is 1000 + 2 * 1000 = 3000, which is 2000
        // from the origin: 2000 * 429483.6224 = 858967244.8, cut to 858967244.
        EXPECT_EQ(t.extents[1].xmin, 858967244);   // x 3000
        EXPECT_EQ(t.extents[1].ymin, 644225433);   // y 1000
        EXPECT_EQ(t.extents[1].xmax, 1717075522);  // x 4998
        EXPECT_EQ(t.extents[1].ymax, 1073279572);  // y 1999
        EXPECT_EQ(t.extents[2].xmax, 2146559144);  // x 5998
        EXPECT_EQ(t.extents[2].ymax, 1288021383);  // y 2499
    }
}

TEST_F(Writer, FieldsWithoutAColumnCodingAreLeftOut) {
    fields->AddField(Field(u"BLOB", 5).get());
    fields->AddField(Field(u"OBJECTID", kFieldOID).get());
    fields->AddField(Field(u"ODD", kFieldUnsupported).get());
    fields->AddField(Field(u"PATCH", kFieldShape, 0, 0, 0, 2).get());
    fields->AddField(Field(u"NAME", kFieldString, 12).get());
    {
        KvoWriter writer(Path().c_str(), extent, 1000);
        WriteRows(writer, 0, 10);
    }
    const Table t = ReadTable(table, -1);
    ASSERT_EQ(t.columns.size(), 2u);
    EXPECT_EQ(t.columns[0].name, u"OBJECTID");
    // NAME is field 4 but column 1. Its value in row 9 shows that the remaining columns still read
    // from their own fields after others are left out.
    EXPECT_EQ(t.columns[1].name, u"NAME");
    EXPECT_EQ(t.columns[1].cells[9].text, u"n9");
}

TEST_F(Writer, DoubleFieldWithoutPrecisionOrScale) {
    auto ratio = Field(u"RATIO", kFieldDouble, 0, 0, 0);
    fields->AddField(ratio.get());
    {
        KvoWriter writer(Path().c_str(), extent, 1000);
        WriteRows(writer, 0, 3);
    }
    // The test still holds the field object, so these checks show that the writer puts its
    // defaults into the caller's field and not only into the table.
    EXPECT_EQ(ratio->GetLength(), 22);
    EXPECT_EQ(ratio->GetPrecision(), 22);
    EXPECT_EQ(ratio->GetScale(), 10);
    const Table t = ReadTable(table, -1);
    ASSERT_EQ(t.columns.size(), 1u);
    ASSERT_EQ(t.columns[0].cells.size(), 3u);
    EXPECT_EQ(t.columns[0].cells[2].d, 0.25);
}

// The scale is 2147418112 over the larger side, but at most 1000000. A side of 2000 would give
// 1073709 and is capped; 2147.418112 is where both rules meet; 3000000 gives about 715.8. An empty
// extent takes the cap instead of dividing by zero.
TEST(CoordinateScale, FromTheLargerSideOfTheExtent) {
    struct Case {
        double width, height, scale;
    } cases[] = {
        {5000, 3000, 2147418112.0 / 5000},
        {2000, 1000, 1000000},
        {1000, 2000, 1000000},
        {2147.418112, 1, 1000000},
        {3000000, 10, 2147418112.0 / 3000000},
        {0, 0, 1000000},
    };
    for (const Case& c : cases) {
        CDoubleBox8 e;
        e.kind = CDoubleBox8::kBox;
        // The corner lies away from zero, so a scale computed from coordinates instead of side
        // lengths would fail.
        e.xmin = -10;
        e.xmax = -10 + c.width;
        e.ymin = 7;
        e.ymax = 7 + c.height;
        EXPECT_DOUBLE_EQ(ComputeCoordinateScale(e), c.scale) << c.width << " x " << c.height;
    }
}

TEST_F(Writer, AShapeOutsideTheExtentNeverWrapsItsGridValues) {
    fields->AddField(Field(u"SHAPE", kFieldShape, 0, 0, 0, kGeometryPoint).get());
    // Each call builds a new writer on the same path, so the table read below comes from the
    // second call, after the first has thrown.
    auto writePoint = [&](double x, double y) {
        KvoWriter writer(Path().c_str(), extent, 1000);
        RowCursorEdit buffer;
        auto row = Row(0);
        *row->GetValue(0) = ShapeValue(PointShape(x, y));
        buffer.Add(row.get());
        writer.Write(buffer);
    };
    // 3000 units beyond a 5000-unit extent: 3.4e9 grid units from the origin.
    EXPECT_ANY_THROW(writePoint(9000, 0));
    // Just outside: negative grid values.
    writePoint(999.5, -501);
    const Table t = ReadTable(table, 0);
    ASSERT_EQ(t.extents.size(), 1u);
    // Half a unit left of the origin is -0.5 * 429483.6224 = -214741.8. The expected -214741 shows
    // cutting towards zero; rounding down would give -214742.
    EXPECT_EQ(t.extents[0].xmin, -214741);
    EXPECT_EQ(t.extents[0].ymin, -429483);
    EXPECT_NEAR(t.columns[0].cells[0].x, 999.5, 5e-6);
}

TEST_F(Writer, LinesKeepTheirPartsAndTheLargestCountsReachTheShapeFormat) {
    fields->AddField(Field(u"SHAPE", kFieldShape, 0, 0, 0, kGeometryPolyline).get());
    {
        KvoWriter writer(Path().c_str(), extent, 2);
        RowCursorEdit buffer;
        for (int r = 0; r < 3; ++r) {
            // Rows have 1, 2 and 3 parts with 3, 5 and 7 points. With two rows to a block, the
            // largest counts come only in the second block, so the column's shape format cannot be
            // settled by the first.
            const int parts = r + 1, points = 2 * parts + 1;
            decore::shp_t line;
            line.Create(3, points, parts, 0);
            std::vector<double> xs, ys;
            // Part starts are 0, 2, 4 and so on, as 32-bit integers. Each part has two points,
            // except the last, which takes the odd one left over.
            for (int k = 0; k < parts; ++k) decore::StoreInt32(line.GetParts() + 4 * k, 2 * k);
            for (int k = 0; k < points; ++k) {
                xs.push_back(1500 + 100 * r + k);
                ys.push_back(10 * k);
            }
            line.SetPoints(xs.data(), ys.data());
            line.RecomputeExtent();
            auto row = Row(0);
            *row->GetValue(0) = ShapeValue(line);
            buffer.Add(row.get());
        }
        buffer.Reset();
        writer.Write(buffer);
    }
    const Table t = ReadTable(table, 0);
    EXPECT_EQ(t.blockRows, (std::vector<int>{2, 1}));
    ASSERT_EQ(t.columns.size(), 1u);
    const Column& c = t.columns[0];
    EXPECT_EQ(c.shape.count1, 3u);  // parts
    EXPECT_EQ(c.shape.count2, 7u);  // points
    // The column's box spans the whole table extent, unlike the block boxes below, which fit their
    // own rows.
    EXPECT_EQ(c.shape.xmax, 2147418112);
    EXPECT_EQ(c.shape.ymax, 1288450867);  // trunc(3000 * 429483.6224)
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(c.cells[static_cast<std::size_t>(r)].parts, r + 1);
        EXPECT_EQ(c.cells[static_cast<std::size_t>(r)].points, 2 * r + 3);
        EXPECT_NEAR(c.cells[static_cast<std::size_t>(r)].x, 1500 + 100 * r, 5e-6);
    }
    // Block 1 holds row 2 alone: x 1700..1706, y 0..60.
    ASSERT_EQ(t.extents.size(), 2u);
    EXPECT_EQ(t.extents[1].xmin, 300638535);  // trunc(700 * 429483.6224)
    EXPECT_EQ(t.extents[1].ymax, 240510828);  // trunc(560 * 429483.6224)
}

// Records kept while a table is written serve the Kvo-to-Kvo writer as its
// own decoding of the table would: a table of every kind of column, lines
// among them and texts within and beyond the first 256 characters,
// rewritten in blocks of 700 from the kept records, reads back value for
// value as the source. Kept records are used as given (those of
// another table of as many rows show through); records marked not whole,
// or fewer than the rows, are set aside and the table is decoded again.
TEST_F(Writer, KeptRecordsServeTheRewriteAsTheTableItself) {
    AddAllKinds(kGeometryPolyline);
    constexpr int kRows = 2500;
    // Writes rows [first, first + kRows) to path, keeping their records.
    auto write = [&](const fs::path& path, int first) {
        // The writer gets only a plain pointer. Ownership stays here and goes to the caller, so
        // the records outlive the writer that fills them.
        auto kept = std::make_unique<RecordFile>(folder.string());
        KvoWriter writer(win32::FromHostPath(path.string()).c_str(), extent, 1000);
        writer.KeepRecords(kept.get());
        RowCursorEdit buffer;
        for (int r = first; r < first + kRows; ++r) {
            auto row = Row(r);
            // The sizes of the lines vary from row to row, from 2 points in one part to 7 points
            // in three, so records differ in length and a wrong record position would show.
            const int parts = 1 + r % 3, points = 2 * parts + r % 2;
            decore::shp_t line;
            line.Create(3, points, parts, 0);
            std::vector<double> xs, ys;
            for (int k = 0; k < parts; ++k) decore::StoreInt32(line.GetParts() + 4 * k, 2 * k);
            for (int k = 0; k < points; ++k) {
                xs.push_back(1000 + 1.5 * r + 0.25 * k);
                ys.push_back(r * 0.75 - 3.125 * k);
            }
            line.SetPoints(xs.data(), ys.data());
            line.RecomputeExtent();
            *row->GetValue(5) = ShapeValue(line);
            // Names of characters below 0x100 only (kept a byte each) and
            // names beyond.
            if (r % 5 == 1) *row->GetValue(2) = gis_variant_t::FromString(decore::str_t((u"Orl\u00e9ans " + std::u16string(1, u'0' + r % 10)).c_str()));
            if (r % 5 == 2) *row->GetValue(2) = gis_variant_t::FromString(decore::str_t((u"\u0141\u00f3d\u017a " + std::u16string(1, u'0' + r % 10)).c_str()));
            // A character beyond 0x100 past the first few, and in the last.
            if (r % 5 == 3) *row->GetValue(2) = gis_variant_t::FromString(decore::str_t((u"Pozna" + std::u16string(r % 4, u'n') + u"\u0144 Wroc\u0142aw").c_str()));
            buffer.Add(row.get());
        }
        buffer.Reset();
        writer.Write(buffer);
        return kept;
    };
    // The table rewritten in blocks of 700 records in order, given records.
    auto rewrite = [&](const fs::path& out, std::unique_ptr<RecordFile> records) {
        // The last argument is the number of blocks, rounded up: (2500 + 699) / 700 = 4, three of
        // 700 rows and one of 400.
        Kvo2KvoWriter writer(win32::FromHostPath(out.string()).c_str(), extent, 700, (kRows + 699) / 700);
        writer.UseRecords(std::move(records));
        std::vector<std::uint32_t> ids;
        for (int r = 0; r < kRows; ++r) {
            ids.push_back(static_cast<std::uint32_t>(r));
            if (ids.size() == 700 || r + 1 == kRows) {
                // The ids always refer to the fixture's own table, whichever records were handed
                // over. That is what lets foreign records be told apart from a fresh decoding.
                writer.AppendBlock(decore::str_t(Path().c_str()), ids.data(), static_cast<int>(ids.size()));
                ids.clear();
            }
        }
        writer.Close();
        return ReadTable(out, 5);
    };
    auto same = [](const Table& a, const Table& b) {
        ASSERT_EQ(a.columns.size(), b.columns.size());
        for (std::size_t c = 0; c < a.columns.size(); ++c) {
            ASSERT_EQ(a.columns[c].cells.size(), b.columns[c].cells.size());
            for (std::size_t r = 0; r < a.columns[c].cells.size(); ++r) {
                const Cell& x = a.columns[c].cells[r];
                const Cell& y = b.columns[c].cells[r];
                ASSERT_EQ(x.null, y.null) << c << " " << r;
                ASSERT_EQ(x.i, y.i) << c << " " << r;
                // Compares the bits, so 0.0 and -0.0 count as different and equal NaNs as the
                // same.
                ASSERT_EQ(std::memcmp(&x.d, &y.d, sizeof x.d), 0) << c << " " << r;
                ASSERT_EQ(x.text, y.text) << c << " " << r;
                ASSERT_EQ(x.shape, y.shape) << c << " " << r;
            }
        }
    };
    std::unique_ptr<RecordFile> kept = write(table, 0);
    ASSERT_FALSE(kept->Broken());
    ASSERT_EQ(kept->Records(), static_cast<std::size_t>(kRows));
    const Table source = ReadTable(table, 5);
    ASSERT_EQ(source.columns.size(), 6u);
    // Spot checks that the source holds what was meant, since the comparisons that follow only
    // show that two tables agree: row 4 has 1 + 4 % 3 = 2 parts.
    ASSERT_EQ(source.columns[5].cells[4].parts, 2);
    ASSERT_EQ(source.columns[2].cells[12].text, u"\u0141\u00f3d\u017a 2");
    {
        SCOPED_TRACE("kept records");
        same(rewrite(folder / "kept.kvo", std::move(kept)), source);
    }
    {
        SCOPED_TRACE("the table decoded again");
        same(rewrite(folder / "own.kvo", nullptr), source);
    }
    {
        SCOPED_TRACE("another table's records");
        // The records begin at row 1 while the table named to AppendBlock begins at row 0. Object
        // id 1 in the first cell and n10 in the tenth can therefore only come from the records;
        // the table would give 0 and n9.
        const Table other = rewrite(folder / "other.kvo", write(folder / "other_source.kvo", 1));
        ASSERT_EQ(other.columns[0].cells.size(), static_cast<std::size_t>(kRows));
        EXPECT_EQ(other.columns[0].cells[0].i, 1);
        EXPECT_EQ(other.columns[2].cells[9].text, u"n10");
    }
    {
        SCOPED_TRACE("records not whole");
        // These records are also shifted by one row, so if the mark were ignored the comparison
        // with the source would fail.
        std::unique_ptr<RecordFile> broken = write(folder / "again.kvo", 1);
        broken->SetBroken();
        same(rewrite(folder / "broken.kvo", std::move(broken)), source);
    }
    {
        SCOPED_TRACE("fewer records than rows");
        // A record file that was never filled holds no records for the 2500 rows.
        auto fewer = std::make_unique<RecordFile>(folder.string());
        same(rewrite(folder / "fewer.kvo", std::move(fewer)), source);
    }
}

TEST_F(Writer, DestroyedBeforeAnyRowAndUnopenableOutput) {
    AddAllKinds();
    // Columns are taken from the first row, so this writer is destroyed before it has any.
    EXPECT_NO_THROW({ KvoWriter writer(Path().c_str(), extent, 1000); });
    const std::u16string missing = win32::FromHostPath((folder / "no such folder" / "out.kvo").string());
    try {
        KvoWriter writer(missing.c_str(), extent, 1000);
        // Reached only if the constructor returns, so the failure to open has to be raised there
        // and not put off until the first Write.
        ADD_FAILURE() << "opened";
    } catch (int code) {
        EXPECT_EQ(code, kMsgCantCreateKvo);
    }
}

}  // namespace
}  // namespace dda
