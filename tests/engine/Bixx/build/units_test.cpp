// The sorts of key records and the values taken out of decoded columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "engine/Bixx/build/BlockValues.h"
#include "engine/Bixx/build/KeySort.h"
#include "tests/support/TempDir.h"

namespace {

using namespace kvo2x0ixx;
using decore::ValueKind;

TEST(IxxBuildSort, OrdersByHighThenLowKeepingBufferOrderAgainstAStableSort) {
    std::mt19937_64 rng(7);
    // The sort makes one pass for each byte needed by the largest high and the largest low value,
    // and none for a part that is zero throughout. 255 fits one byte and 256 needs two; ~0 with
    // 65535 takes 8 + 2 = 10, and 3 with ~0 takes 1 + 8 = 9.
    const struct {
        std::uint64_t highMax, lowMax;
        int passes;
    } shapes[] = {{255, 0, 1}, {0, 0, 0}, {256, 0, 2}, {1, 1, 2}, {~0ull, 65535, 10}, {3, ~0ull, 9}};
    for (const auto& s : shapes) {
        std::vector<KeyRecord> records, scratch;
        for (std::uint32_t i = 0; i < 3000; ++i) {
            // For the full 64-bit range the maximum plus one would wrap to 0 and the remainder
            // would divide by zero, so that case uses the maximum itself.
            KeyRecord k{s.highMax == 0 ? 0 : rng() % (s.highMax == ~0ull ? ~0ull : s.highMax + 1),
                        s.lowMax == 0 ? 0 : rng() % (s.lowMax == ~0ull ? ~0ull : s.lowMax + 1), i};
            // Repeats the key before it under a new id. Random 64-bit keys would hardly ever be
            // equal, and without equal keys the sort's stability would go untested.
            if (i % 3 == 0 && i > 0) k = {records.back().high, records.back().low, i};  // equal keys
            records.push_back(k);
        }
        // Puts the maximum into the first record, so the expected number of passes does not hang
        // on what the generator drew.
        records.front().high = s.highMax;
        records.front().low = s.lowMax;
        std::vector<KeyRecord> model = records;
        // The id is left out of the comparison; equal keys keep the order in which they were
        // added, which is what the ids then show.
        std::stable_sort(model.begin(), model.end(), [](const KeyRecord& a, const KeyRecord& b) {
            return a.high != b.high ? a.high < b.high : a.low < b.low;
        });
        EXPECT_EQ(RadixSortKeyRecords(records, scratch), s.passes);
        ASSERT_EQ(records.size(), model.size());
        for (std::size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(records[i].high, model[i].high) << i;
            ASSERT_EQ(records[i].low, model[i].low) << i;
            ASSERT_EQ(records[i].id, model[i].id) << i;
        }
    }
}

TEST(IxxBuildSort, SpilledRunsMergeAsOneStableSortEveryTimeTheyAreRead) {
    testsupport::TempDir dir("key_sort");
    std::mt19937_64 rng(11);
    // Records that fit one run stay in memory, even when they fill it exactly (4 of 4). Beyond
    // that everything is spilled, the last short run included: 5 / 4 gives 2 runs, 3001 / 250
    // gives 13 and 20000 / 64 gives 313.
    const struct {
        std::size_t records, runRecords, spilled;
    } shapes[] = {{0, 4, 0}, {4, 4, 0}, {5, 4, 2}, {3001, 250, 13}, {20000, 64, 313}};
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.records);
        std::vector<KeyRecord> model;
        {
            KeyRecordSort sort(dir.Win("t.btr"), s.runRecords);
            for (std::uint32_t i = 0; i < s.records; ++i) {
                // Few distinct keys, so that equal keys span runs; some 64-bit.
                const KeyRecord k{rng() % 5 == 0 ? ~0ull - rng() % 3 : rng() % 7, rng() % 4, i};
                model.push_back(k);
                ASSERT_TRUE(sort.Add(k));
            }
            // The order of calls is Add for all records, then Finish, then Rewind before each pass
            // of Next.
            ASSERT_TRUE(sort.Finish());
            EXPECT_EQ(sort.SpilledRuns(), s.spilled);
            EXPECT_EQ(sort.Count(), s.records);
            EXPECT_EQ(std::filesystem::exists(dir.File("t.btr")), s.spilled > 0);
            std::stable_sort(model.begin(), model.end(), [](const KeyRecord& a, const KeyRecord& b) {
                return a.high != b.high ? a.high < b.high : a.low < b.low;
            });
            // A first pass left half way, then whole passes: one merging,
            // the others following the order it recorded.
            for (int pass = 0; pass < 4; ++pass) {
                ASSERT_TRUE(sort.Rewind());
                KeyRecord k;
                const std::size_t read = pass == 0 ? model.size() / 2 : model.size();
                for (std::size_t i = 0; i < read; ++i) {
                    ASSERT_TRUE(sort.Next(&k)) << i;
                    ASSERT_EQ(k.high, model[i].high) << i;
                    ASSERT_EQ(k.low, model[i].low) << i;
                    ASSERT_EQ(k.id, model[i].id) << i;
                }
                // Next answers false at the end of the records, which the half pass does not
                // reach. ReadFailed below tells that end apart from a read error.
                if (pass > 0) {
                    EXPECT_FALSE(sort.Next(&k));
                }
                EXPECT_FALSE(sort.ReadFailed());
            }
        }
        // The sort has been destroyed at the closing brace above, and its spill file must be gone
        // with it.
        EXPECT_FALSE(std::filesystem::exists(dir.File("t.btr")));
    }
}

// Makes a column from raw bytes. They are not checked against rows and stride, so a test can hand
// over too few on purpose.
CDecodedColumn Column(int type, int rows, int stride, std::uint32_t flags, const std::vector<std::uint8_t>& bytes) {
    CDecodedColumn c;
    c.valueKind = type;
    c.rowCount = rows;
    c.stride = stride;
    c.flags = flags;
    decore::block_t b(static_cast<std::uint32_t>(bytes.size()));
    if (!bytes.empty()) {
        std::memcpy(b.GetWritableData(), bytes.data(), bytes.size());
        b.EndWrite();
    }
    c.values = b;
    return c;
}

TEST(IxxBuildValues, EachColumnTypeGivesItsValueKindAndNullsStayEmpty) {
    // Three rows each; int32 with null bytes (row 1 null), text slots of
    // 6 bytes, a column with flag 2, and unknown types 8 and 16.
    std::vector<CDecodedColumn> cols;
    // Twelve bytes of values come first, then one null byte per row, as flag 1 demands. Row 1
    // holds a 2 that must not appear.
    cols.push_back(Column(2, 3, 4, 1, {1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0}));
    // A slot has room for three UTF-16 units. "Ab" ends at its zero, while "xyz" fills the slot
    // and has no zero to stop at.
    cols.push_back(Column(7, 3, 6, 0, {'A', 0, 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 'x', 0, 'y', 0, 'z', 0}));
    cols.push_back(Column(3, 3, 8, 2, std::vector<std::uint8_t>(24, 7)));
    cols.push_back(Column(8, 3, 4, 0, std::vector<std::uint8_t>(12, 1)));
    cols.push_back(Column(16, 3, 4, 0, std::vector<std::uint8_t>(12, 1)));
    cols.push_back(Column(1, 3, 2, 0, {0xFE, 0xFF, 5, 0, 6, 0}));
    std::vector<decore::gis_variant_t> v;
    // Each call appends one value per column, so row p and column c are found at 6 * p + c: v[13]
    // is row 2 of the text column.
    for (int p = 0; p < 3; ++p) ExtractRecordValues(cols.data(), p, static_cast<int>(cols.size()), &v);
    ASSERT_EQ(v.size(), 18u);
    EXPECT_EQ(v[0].GetInt32(), 1);
    EXPECT_TRUE(v[6].IsEmpty());  // null byte of row 1
    EXPECT_EQ(v[12].GetInt32(), -1);
    EXPECT_STREQ(v[1].GetString().c_str(), "Ab");
    EXPECT_STREQ(v[7].GetString().c_str(), "");
    EXPECT_STREQ(v[13].GetString().c_str(), "xyz");  // a slot filled to its end
    for (int p = 0; p < 3; ++p) {
        EXPECT_TRUE(v[static_cast<std::size_t>(6 * p + 2)].IsEmpty());
        EXPECT_TRUE(v[static_cast<std::size_t>(6 * p + 3)].IsEmpty());
        EXPECT_TRUE(v[static_cast<std::size_t>(6 * p + 4)].IsEmpty());
    }
    EXPECT_EQ(v[5].Kind(), ValueKind::Int16);
    EXPECT_EQ(v[5].GetInt16(), -2);

    v.clear();
    ExtractRecordValues(cols.data(), 3, static_cast<int>(cols.size()), &v);  // past the first column's count
    ExtractRecordValues(cols.data(), 0, 0, &v);
    ExtractRecordValues(nullptr, 0, 1, &v);
    EXPECT_TRUE(v.empty());
}

TEST(IxxBuildValues, ShortColumnDataGivesEmptyValuesNotReadsPastTheBlock) {
    std::vector<CDecodedColumn> cols;
    // Two rows of 8 bytes need 16, but only row 0 is there, the bytes of 1.0.
    cols.push_back(Column(6, 2, 8, 0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));  // row 1 missing
    // Row 0 has its full 16 bytes, yet its null byte would lie at offset 2 * 16 = 32, past the
    // end. A value whose null byte cannot be read counts as empty.
    cols.push_back(Column(10, 2, 16, 1, std::vector<std::uint8_t>(16, 0)));  // no null bytes at all
    std::vector<decore::gis_variant_t> v;
    ExtractRecordValues(cols.data(), 0, 2, &v);
    ExtractRecordValues(cols.data(), 1, 2, &v);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].GetDouble(), 1.0);
    EXPECT_TRUE(v[1].IsEmpty());
    EXPECT_TRUE(v[2].IsEmpty());
    EXPECT_TRUE(v[3].IsEmpty());
}

}  // namespace
