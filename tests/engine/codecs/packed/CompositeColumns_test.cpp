/*
 * Checks columns that turn doubles, range pairs and points into integers before coding them. Each
 * stream test runs the scan pass and then the write pass over the same records, reopens the stream
 * and reads the parts in the order they were written: parameters, coder heads, then values. The
 * expected numbers are the differences the column stores, not the original records.
 */
#include <gtest/gtest.h>

#include "engine/codecs/packed/CompositeColumns.h"
#include "tests/engine/codecs/packed/PackedBits.h"

using namespace packed;
using packedtest::DecodeInts;
using packedtest::Reopened;

TEST(FixedColumn, ScaledDifferencesRoundHalfAwayFromZero) {
    SFixedParams p;
    p.decimals = 2;
    p.hasBase = true;
    p.base = 0.0;
    CPackedFixedColumn c;
    c.Attach(p, nullptr);
    EXPECT_EQ(c.Convert(1.005), 100);  // 100.4999... before rounding
    // -0.125 * 100 is -12.5, which goes to -13; rounding halves upwards would give -12.
    EXPECT_EQ(c.Convert(-0.125), -13);
    // 3e7 * 100 = 3e9 exceeds the int32 limit of 2147483647.
    EXPECT_EQ(coderbits::Failure([&] { c.Convert(3e7); }), "memory");

    // Without a base: differences from the previous raw double.
    SFixedParams q;
    q.decimals = 1;
    auto s = Reopened([&](CBitStream& w) {
        CPackedFixedColumn d;
        d.Attach(q, &w);
        const double xs[] = {1.04, 1.26, 0.5};
        d.BeginScan();
        for (double x : xs) d.Scan({64, &x});
        ASSERT_EQ(d.EndScan(), 1);
        d.BeginWrite();
        for (double x : xs) d.Write({64, &x});
        EXPECT_EQ(d.EndWrite(), 1);
    });
    SFixedParams back;
    back.Read(*s);
    EXPECT_EQ(back.decimals, 1u);
    EXPECT_FALSE(back.hasBase);
    // 1.04 gives 10.4 -> 10, 1.26 - 1.04 gives 2.2 -> 2, and 0.5 - 1.26 gives -7.6 -> -8.
    EXPECT_EQ(DecodeInts(*s, 3), (std::vector<std::int32_t>{10, 2, -8}));
}

TEST(RangePairColumn, NullRunsAndBothRanges) {
    SRangeParams p;
    p.hasNull = true;
    p.marker = 0;
    p.run = true;
    const std::int32_t records[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {10, 20, 11, 21}};
    auto s = Reopened([&](CBitStream& w) {
        CPackedRangePairColumn c;
        c.Attach(p, &w);
        c.BeginScan();
        for (const auto& r : records) c.Scan({128, r});
        ASSERT_EQ(c.EndScan(), 1);
        c.BeginWrite();
        for (const auto& r : records) c.Write({128, r});
        EXPECT_EQ(c.EndWrite(), 1);
    });
    SRangeParams back;
    back.Read(*s);
    EXPECT_TRUE(back.hasNull && back.run);
    netcoders::CDeltaFieldCoder nulls, numbers;
    nulls.SetStream(s.get());
    numbers.SetStream(s.get());
    // Both coders read from one stream, so their heads must be taken in the order written, nulls
    // first.
    nulls.Begin();
    numbers.Begin();
    EXPECT_EQ(s->ReadBitValue(), 0u);
    EXPECT_EQ(s->ReadBitValue(), 1u);
    std::uint32_t n = 0;
    nulls.ReadUInt32s(&n, 1);
    // The two null records share one run entry of length 2.
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(s->ReadBitValue(), 1u);
    std::uint32_t v[4] = {};
    numbers.ReadUInt32s(v, 4);
    // The last three numbers match 20 - 10, 11 - 10 and 21 - 20.
    EXPECT_EQ((std::vector<std::uint32_t>(v, v + 4)), (std::vector<std::uint32_t>{9, 10, 1, 1}));
}

TEST(PointColumn, RelativeToTheBoxCentre) {
    auto s = Reopened([&](CBitStream& w) {
        CPackedPointColumn c;
        c.Attach(true, 0, 0, 10, 5, &w);
        const std::int32_t pt[2] = {7, 2};
        c.BeginScan();
        c.Scan({64, pt});
        ASSERT_EQ(c.EndScan(), 1);
        c.BeginWrite();
        c.Write({64, pt});
        EXPECT_EQ(c.EndWrite(), 1);
    });
    EXPECT_EQ(s->ReadBitValue(), 1u);
    EXPECT_EQ(s->ReadUInt32(), 5u);
    EXPECT_EQ(s->ReadUInt32(), 2u);
    // The box centre is (5, 2), as 5 / 2 drops its half, so the point (7, 2) becomes (2, 0).
    EXPECT_EQ(DecodeInts(*s, 2), (std::vector<std::int32_t>{2, 0}));
}
