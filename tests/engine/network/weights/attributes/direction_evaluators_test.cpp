// "OneWay" from the direction code: the settled direction table (C1 of
// design/routing.md) and berlin_adlershof's one-way streets against the
// source's own one-way field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/network/weights/attributes/DirectionEvaluators.h"
#include "engine/network/weights/attributes/LevelAttributeSets.h"
#include "shapefil.h"
#include "tests/engine/network/weights/ElementValues.h"
#include "tests/engine/network/weights/RealLevel.h"

using weightstest::kNull;
using Codes = weightstest::ValueList;

// The table of C1: for Direction values 0-7 and both directed edges of a
// record (e & 1), whether the traversal runs along the digitised direction
// (e & 1 differs from bit 2) and whether it is passable. The level reader
// reads the along traversal through the direction-0 evaluator and the
// other through the direction-1 one; both must give the table's answer.
// Read as closed flags (the bits' literal meaning), every answer flips.
TEST(DirectionEvaluators, SettledDirectionTable) {
    const struct {
        int value;
        bool along[2];
        bool passable[2];
    } table[] = {
        {0, {false, true}, {false, false}}, {1, {false, true}, {true, false}},
        {2, {false, true}, {false, true}},  {3, {false, true}, {true, true}},
        {4, {true, false}, {false, false}}, {5, {true, false}, {true, false}},
        {6, {true, false}, {false, true}},  {7, {true, false}, {true, true}},
    };
    std::vector<float> codes;
    for (const auto& row : table) codes.push_back(static_cast<float>(row.value));
    CMyUnkPtr<CValueAccessorI> direction;
    CreateCounted<Codes>(direction, codes);
    CMyUnkPtr<CValueAccessorI> forward, backward;
    CreateCounted<CDirectionEvaluator>(forward, direction, 0u);
    CreateCounted<CDirectionEvaluator>(backward, direction, 1u);
    for (const auto& row : table) {
        for (std::uint32_t bit = 0; bit < 2; ++bit) {
            SCOPED_TRACE(std::to_string(row.value) + " e&1=" + std::to_string(bit));
            const auto record = static_cast<std::uint32_t>(row.value);
            const std::uint32_t e = 2 * record + bit;
            // Along the digitised direction exactly when e & 1 differs from bit 2.
            const bool along = (e & 1) != ((record >> 2) & 1);
            EXPECT_EQ(along, row.along[bit]);
            EXPECT_EQ(row.passable[bit], ((record >> bit) & 1) != 0);  // passable = bit (e & 1)
            float v = -1;
            int null = -1;
            CValueAccessorI& evaluator = along ? *forward.Object() : *backward.Object();
            ASSERT_TRUE(evaluator.GetValueEx(e / 2, &v, &null));
            EXPECT_EQ(null, 0);
            EXPECT_EQ(v, row.passable[bit] ? 1.0f : 0.0f);
            v = -1;
            ASSERT_TRUE(evaluator.GetValue(e / 2, &v));
            EXPECT_EQ(v, row.passable[bit] ? 1.0f : 0.0f);
        }
    }
}

// Codes are truncated (2.9 is 2); a null code reports success and leaves
// the value; a failed read or a value that is no code fails.
TEST(DirectionEvaluators, TruncationNullsAndFailures) {
    CMyUnkPtr<CValueAccessorI> direction;
    CreateCounted<Codes>(direction, std::vector<float>{2.9f, kNull, std::numeric_limits<float>::infinity(), 6.0f});
    CMyUnkPtr<CValueAccessorI> d0, d1;
    CreateCounted<CDirectionEvaluator>(d0, direction, 0u);
    CreateCounted<CDirectionEvaluator>(d1, direction, 1u);
    float v = -1;
    int null = -1;
    ASSERT_TRUE(d0->GetValue(0, &v));
    EXPECT_EQ(v, 1.0f);  // code 2, bit 2 clear: direction 0 reads bit 1
    ASSERT_TRUE(d1->GetValue(0, &v));
    EXPECT_EQ(v, 0.0f);
    v = 42;
    ASSERT_TRUE(d0->GetValueEx(1, &v, &null));
    EXPECT_EQ(null, 1);
    EXPECT_EQ(v, 42.0f);
    EXPECT_FALSE(d0->GetValue(1, &v));
    EXPECT_FALSE(d0->GetValueEx(2, &v, &null));
    EXPECT_FALSE(d0->GetValueEx(9, &v, &null));
    EXPECT_EQ(v, 42.0f);

    // The timed form reads its code at the time it is given.
    CMyUnkPtr<CTimedValueI> timed;
    Codes* codes = CreateCounted<Codes>(timed, std::vector<float>{5.0f, kNull});
    CMyUnkPtr<CTimedValueI> t0, t1;
    CreateCounted<CTimedDirectionEvaluator>(t0, timed, 0u);
    CreateCounted<CTimedDirectionEvaluator>(t1, timed, 1u);
    const double at = 46000.5;
    ASSERT_TRUE(t0->Evaluate(0, &at, &v, &null));
    EXPECT_EQ(codes->lastTime, at);
    EXPECT_EQ(null, 0);
    EXPECT_EQ(v, 1.0f);
    ASSERT_TRUE(t1->Evaluate(0, &at, &v, &null));
    EXPECT_EQ(v, 0.0f);
    v = 42;
    ASSERT_TRUE(t1->Evaluate(1, &at, &v, &null));
    EXPECT_EQ(null, 1);
    EXPECT_EQ(v, 42.0f);
    EXPECT_FALSE(t1->Evaluate(2, &at, &v, &null));
}

// berlin_adlershof: every street's "OneWay" along and against its
// digitised direction, read through the level's "Direction", equals what
// its source record's "oneway" field says (1 open along, 2 against, 3 both,
// 0 neither). The build turns about half of the records around, so both
// values of bit 2 occur.
TEST(DirectionEvaluators, BerlinOneWaysAgainstTheSourceField) {
    testsupport::TempDir dir("oneways");
    const weightstest::SRealLevel real = weightstest::BuildRealLevel(dir, "berlin_adlershof/streets");
    CVirtualRef<CLevelData> level(new CLevelData);
    level->Open(real.tpc, u"", true);
    CMyUnkPtr<CLevelBlockCache> cache(new CLevelBlockCache);
    cache->Setup(65536, 1);
    CVirtualRef<CLevelBlockLoader> loader(new CLevelBlockLoader);
    loader->Attach(level.Get(), cache, 0);
    CVirtualRef<CAttributeSet> edges = BuildEdgeAttributeSet(*level.Get(), nullptr, {}, loader.Get());
    std::uint32_t i = 0;
    ASSERT_TRUE(edges->FindAttribute(u"Direction", &i));
    CMyUnkPtr<CValueAccessorI> direction, along, against;
    ASSERT_TRUE(edges->CreateAccessor(i, direction));
    CreateCounted<CDirectionEvaluator>(along, direction, 0u);
    CreateCounted<CDirectionEvaluator>(against, direction, 1u);

    const std::string dbf = std::string(QUILLON_TEST_DATA_DIR) + "/streets/berlin_adlershof/streets.dbf";
    DBFHandle h = DBFOpen(dbf.c_str(), "rb");
    ASSERT_NE(h, nullptr);
    const int field = DBFGetFieldIndex(h, "oneway");
    ASSERT_GE(field, 0);
    ASSERT_EQ(static_cast<std::size_t>(DBFGetRecordCount(h)), real.records.size());
    int counts[4] = {}, turned = 0;
    for (std::uint32_t j = 0; j < real.records.size(); ++j) {
        const int oneway = DBFReadIntegerAttribute(h, static_cast<int>(j), field);
        ASSERT_GE(oneway, 0);
        ASSERT_LE(oneway, 3);
        ++counts[oneway];
        turned += (real.records[j].flags & 4) == 0;
        float a = -1, b = -1;
        ASSERT_TRUE(along->GetValue(j, &a));
        ASSERT_TRUE(against->GetValue(j, &b));
        EXPECT_EQ(a, (oneway & 1) ? 1.0f : 0.0f) << "record " << j << " oneway " << oneway;
        EXPECT_EQ(b, (oneway & 2) ? 1.0f : 0.0f) << "record " << j << " oneway " << oneway;
    }
    DBFClose(h);
    EXPECT_GT(counts[1], 0);
    EXPECT_GT(counts[2], 0);
    EXPECT_GT(counts[3], 0);
    EXPECT_GT(turned, 0);
    EXPECT_LT(turned, static_cast<int>(real.records.size()));
}
