// Every field of real tables read through the routing table's block cursor
// and record lookups, in both table versions, against the Kvo reader's
// read-back of the same file: integers, reals, texts and nulls value by
// value, shapes by their parts and points on the table's grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/values/FieldValue.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/model/TableBlocks.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/network/weights/coding/TableBlock.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace {

// Running tallies that CompareWithTheKvoReader adds to, so one object can collect several layers.
// The test checks them at the end, because a comparison that skipped most fields would otherwise
// pass unnoticed.
struct Counts {
    long long ints = 0, reals = 0, texts = 0, nulls = 0, points = 0;
    long long umlauts = 0, ids = 0, cut = 0;
};

// A null name pointer becomes an empty string, because building a u16string from null is
// undefined.
std::string NameOf(const CFieldDictionary& d, int field) {
    const char16_t* p = d.GetName(field).GetString();
    return shptable::Utf8(std::u16string(p ? p : u""));
}

// Compares every field of the table at path with the Kvo reader's read-back;
// with the short-text mode, texts with their first 64 units.
void CompareWithTheKvoReader(const std::string& path, Counts& counts, bool shortTexts = false) {
    const shptable::ReadTableData want = shptable::ReadTable(path);
    std::map<std::string, const shptable::ReadField*> byName;
    // The map points into want.fields, so want must stay unchanged for the whole comparison. If
    // two fields share a name, emplace keeps the first.
    for (const auto& f : want.fields) byName.emplace(f.name, &f);

    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<CRoutingTableBase> table;
    CIMErrorInfo error;
    const std::u16string wide = win32::FromHostPath(path);
    ASSERT_TRUE(factory.OpenAndRun(wide.c_str(), table, &error)) << error.Code();
    const CFieldDictionary& d = *table->GetDictionary();
    int objectId = -1;
    ASSERT_TRUE(d.GetObjectIdField(&objectId));
    ASSERT_EQ(NameOf(d, objectId), "FID");
    // Set before the cursor and the lookups are created, so the whole pass over the blocks runs in
    // one text mode.
    if (shortTexts) table->SetOption(netcoders::kShortTextMode | 1);
    std::vector<int> fields;
    std::vector<const shptable::ReadField*> landed;
    for (int i = 0; i < d.GetLogicalFieldCount(); ++i) {
        auto it = byName.find(NameOf(d, i));
        // Fields that the read-back does not name are skipped, and so are fields of the kept kind,
        // except for the object id. The vectors fields and landed grow together: index k in both
        // is also the value index k in the lookup's records.
        if (it == byName.end() || (d.LogicalAt(i).kind == kValueKindKept && i != objectId)) continue;
        fields.push_back(i);
        landed.push_back(it->second);
    }
    CMyUnkPtr<CTableCursor> cursor;
    ASSERT_TRUE(table->CreateCursor(2, cursor));
    // The block count is found by asking for block after block until one is refused. With five
    // blocks, indexes 0 to 4 succeed, 5 fails, and blocks ends as 5.
    std::uint32_t blocks = 0, rows = 0, record = 0;
    while (table->GetBlockRecords(&rows, blocks)) ++blocks;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        CMyUnkPtr<CTableBlock> block;
        ASSERT_TRUE(cursor->GetBlock(b, block, &error)) << error.Code();
        CMyUnkPtr<CRecordLookup> lookup;
        ASSERT_TRUE(block->CreateRecordLookup(fields.data(), static_cast<int>(fields.size()), lookup, &error));
        // r restarts in each block while record runs on through the table, as the read-back has no
        // blocks. If the first block holds 100 rows, row 0 of the second is record 100.
        for (std::uint32_t r = 0; r < block->GetRowCount(); ++r, ++record) {
            CRecordValues* values = nullptr;
            ASSERT_TRUE(lookup->Find(r, &values, &error));
            for (std::size_t k = 0; k < fields.size(); ++k) {
                const shptable::ReadField& f = *landed[k];
                const std::string where = f.name + " record " + std::to_string(record);
                const int kind = d.LogicalAt(fields[k]).kind;
                const bool isNull = f.nulls[record] != 0;
                if (kind == kValueKindFixedPoint) {
                    CMyUnkPtr<CShapeCursor> shape;
                    const bool has = values->GetShape(static_cast<int>(k), shape);
                    const decore::shp_t& s = f.shapes[record];
                    // An empty shape in the read-back counts as no shape here, even if its null
                    // flag is not set.
                    ASSERT_EQ(has, !isNull && s.GetSize() != 0) << where;
                    if (!has) {
                        ++counts.nulls;
                        continue;
                    }
                    double origin[2], factor = 0;
                    ASSERT_TRUE(d.GetFixedScale(fields[k], origin, &factor));
                    // A shape that lists no parts in the read-back is expected from the cursor as
                    // a single part holding all its points.
                    ASSERT_EQ(shape->GetPartCount(), std::max(1, s.GetPartCount())) << where;
                    std::int32_t vertex = 0;
                    for (int p = 0; p < shape->GetPartCount(); ++p) {
                        std::uint32_t n = 0;
                        ASSERT_TRUE(shape->GetPartSize(p, &n));
                        // The read-back gives part starts and the cursor gives part sizes, so the
                        // points seen so far plus this size must equal the next start. With starts
                        // 0 and 5, part 0 must have 5 points. The last part has no next start; the
                        // total after the loop covers it.
                        if (p + 1 < s.GetPartCount()) {
                            ASSERT_EQ(vertex + static_cast<std::int32_t>(n), decore::LoadInt32(s.GetPart(p + 1))) << where;
                        }
                        for (std::uint32_t i = 0; i < n; ++i, ++vertex) {
                            std::int32_t xy[2];
                            ASSERT_TRUE(shape->GetPoint(p, i, xy));
                            ASSERT_LT(vertex, s.GetPointCount()) << where;
                            const BYTE* at = s.GetPoint(vertex);
                            // Grid coordinates are whole steps of factor from the origin, so
                            // rounding may move a point by half a step at most. With origin 10 and
                            // factor 0.5, 13.2 lies at 6.4 steps and is stored as 6, which is 0.4
                            // off. The extra 1e-4 allows for floating-point error in the division.
                            ASSERT_LE(std::fabs((decore::LoadDouble(at) - origin[0]) / factor - xy[0]), 0.5 + 1e-4) << where;
                            ASSERT_LE(std::fabs((decore::LoadDouble(at + 8) - origin[1]) / factor - xy[1]), 0.5 + 1e-4)
                                << where;
                            ++counts.points;
                        }
                    }
                    ASSERT_EQ(vertex, s.GetPointCount()) << where;
                    continue;
                }
                const CFieldValue* read = nullptr;
                try {
                    read = &values->Read(static_cast<int>(k));
                } catch (CException* e) {
                    // The exception is thrown as a pointer, so the handler has to release it
                    // itself. FAIL then leaves the function, and read is not used while null.
                    e->Delete();
                    FAIL() << where << ": the value cannot be read";
                }
                const CFieldValue& v = *read;
                // The object id is compared before the null check and counted apart, so the ids
                // can later be matched against the number of rows.
                if (fields[k] == objectId) {
                    ASSERT_EQ(static_cast<const CIntFieldValue&>(v).GetValue(), f.integers[record]) << where;
                    ++counts.ids;
                    continue;
                }
                ASSERT_EQ(v.IsNull(), isNull) << where;
                if (isNull) {
                    ++counts.nulls;
                    continue;
                }
                switch (kind) {
                    case kValueKindText: {
                        // The value's class shows whether the text mode took effect. Without this
                        // check, short texts that fit either way would compare equal in the wrong
                        // mode.
                        ASSERT_EQ(dynamic_cast<const CStringBufferFieldValue*>(&v) != nullptr, shortTexts) << where;
                        LPCWSTR text = nullptr;
                        ASSERT_TRUE(static_cast<const CTextFieldValue&>(v).GetText(text));
                        const std::u16string got(text ? text : u"");
                        std::u16string expected = f.texts[record];
                        if (shortTexts && expected.size() > CStringBufferFieldValue::kCapacity) {
                            std::size_t keep = CStringBufferFieldValue::kCapacity;
                            // A cut must not split a surrogate pair. If the last unit kept is a
                            // high surrogate, its partner would be lost, so the expected text ends
                            // one unit earlier: 63 units instead of 64.
                            if (expected[keep - 1] >= 0xD800 && expected[keep - 1] < 0xDC00) --keep;
                            expected.resize(keep);
                            ++counts.cut;
                        }
                        ASSERT_EQ(shptable::Utf8(got), shptable::Utf8(expected)) << where;
                        // Counts the German letters that arrived, as proof that the layers really
                        // exercise characters outside ASCII.
                        for (char16_t c : got) counts.umlauts += c == u'ä' || c == u'ö' || c == u'ü' || c == u'ß';
                        ++counts.texts;
                        break;
                    }
                    case kValueKindInt:
                    case kValueKindTextInt:
                        ASSERT_EQ(static_cast<const CIntFieldValue&>(v).GetValue(), f.integers[record]) << where;
                        ++counts.ints;
                        break;
                    case kValueKindDouble:
                    case kValueKindTextDecimal: {
                        const double got = static_cast<const CDoubleFieldValue&>(v).GetValue();
                        const double expected = f.doubles[record];
                        // The tolerance is relative above 1 and absolute below it: 2000000 may
                        // differ by 0.002, but 0.5 only by 1e-9.
                        ASSERT_LE(std::fabs(got - expected), 1e-9 * std::max(1.0, std::fabs(expected))) << where;
                        ++counts.reals;
                        break;
                    }
                    // Values of other kinds have only had their null state compared, and they are
                    // not counted.
                    default: break;
                }
            }
        }
    }
    // Rows missing at the end of the table would escape the checks above, which look only at rows
    // that the blocks deliver.
    EXPECT_EQ(record, static_cast<std::uint32_t>(want.rows));
}

const char* const kLayers[] = {"streets/berlin_adlershof/streets", "streets/berlin_adlershof/edges",
                               "streets/ontario_roads/roads",      "streets/west_oakland/streets",
                               "streets/kirchberg/streets",        "streets/kirchberg/addresses",
                               "shapefiles/world",                 "shapefiles/nc",
                               "shapefiles/nybb",                  "shapefiles/storms_xyz"};

class EveryField : public ::testing::TestWithParam<int> {};

TEST_P(EveryField, OfRealTablesEqualsTheKvoReaders) {
    const int version = GetParam();
    testsupport::TempDir dir("everyfield");
    // The two text modes are tallied apart so that their text counts can be compared afterwards.
    Counts counts, shortCounts;
    long long rows = 0;
    for (const char* layer : kLayers) {
        SCOPED_TRACE(layer);
        auto source = shptable::Load(std::string(QUILLON_TEST_DATA_DIR) + "/" + layer, version);
        const std::string out = dir.File(source.name);
        // The last argument is a fifth of the rows, rounded up: 11 rows give 3 and 10 give 2. An
        // empty layer would give 0, which max raises to 1.
        shptable::Write(source, out, version, std::max(1, (source.rows + 4) / 5));
        rows += source.rows;
        CompareWithTheKvoReader(out + ".kvo", counts);
        // A failed ASSERT leaves only the function it stands in, so the test has to stop itself
        // here.
        if (::testing::Test::HasFatalFailure()) return;
        CompareWithTheKvoReader(out + ".kvo", shortCounts, true);
        if (::testing::Test::HasFatalFailure()) return;
    }
    std::printf("version %x: %lld integers, %lld reals, %lld texts (%lld umlauts), %lld nulls, %lld points, "
                "%lld object ids; short texts: %lld texts, %lld cut\n",
                version, counts.ints, counts.reals, counts.texts, counts.umlauts, counts.nulls,
                counts.points, counts.ids, shortCounts.texts, shortCounts.cut);
    EXPECT_EQ(counts.ids, rows);
    // Short mode may shorten a text but must not drop one, so both passes see the same number.
    EXPECT_EQ(shortCounts.texts, counts.texts);
    // The lower bounds guard against a run that passes because hardly anything was compared.
    EXPECT_GT(counts.ints, 40000);
    EXPECT_GT(counts.texts, 20000);
    EXPECT_GT(counts.nulls, 1000);
    EXPECT_GT(counts.umlauts, 100);
    EXPECT_GT(counts.points, 100000);
}

INSTANTIATE_TEST_SUITE_P(TableVersions, EveryField, ::testing::Values(0x200, 0x900));

}  // namespace
