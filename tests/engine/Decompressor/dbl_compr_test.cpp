// Double coding through the decoder: the all-null column, walked accessors and round trips.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "engine/Compressor/dblCompr.h"
#include "tests/engine/Compressor/CodingTestUtil.h"

namespace {

using namespace codingtest;

// Checks that doubles coded by CdfDblCompressor come back through Decode with the bits their
// precision allows. EncodeDoubles wraps a column and its null flags in an array accessor, codes it
// in the V9 form and copies the bytes out before the stream is released. The tests compare those
// bytes with a fixed layout or a walked accessor's result, or decode them and check each row
// against a value rebuilt by SplitDouble and JoinDouble. A NaN counts as null here, whatever its
// flag says.
std::vector<std::uint8_t> EncodeDoubles(const std::vector<double>& v, const std::vector<std::uint8_t>* nulls, int precision) {
    CdfDblCompressor c;
    c.precision = precision;
    Ref<ICdfDataAccessor> acc(new ArrayAccessor<double>(v, nulls));
    Ref<CdfBufStream> s(CdfBufStream::Create(true));
    c.Compress(acc.get(), true, s.get());
    return std::vector<std::uint8_t>(s->GetData(), s->GetData() + s->GetLength());
}

// Comparing bit patterns keeps 0.0 and -0.0 apart, which == would treat as equal.
std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

TEST(DoubleCoding, AllNullColumnIsOneBit) {
    const std::vector<double> v = {std::nan(""), 1.0, std::nan("")};
    // Row 1 is null by its flag, rows 0 and 2 by their NaN, so no value is left to code.
    const std::vector<std::uint8_t> nulls = {0, 1, 0};
    const auto bytes = EncodeDoubles(v, &nulls, 15);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 0, 0, 0, 1}));
    CDecodedBlock out;
    // Decode returns 0 for an all-null column, although five bytes were passed in.
    EXPECT_EQ(Decode(CdfKind::Dbl, true, bytes, 3, out), 0);
    EXPECT_EQ(out.flags, kBlockHasNulls | kBlockAllNull | kBlockV9);
}

// A walked accessor (records of the double kind, bits in i64; any other
// record is null) codes the same bits as the array with null flags.
TEST(DoubleCoding, WalkedAccessorMatchesTheArray) {
    const std::vector<double> v = {1.5, -2.25, 0.0, 1e300, 7.0};
    const std::vector<std::uint8_t> nulls = {0, 1, 0, 0, 1};
    std::vector<CdfValue> recs(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        recs[i].kind = nulls[i] ? CdfValueKind::Int32 : CdfValueKind::Double;
        // Null rows keep their real bits too, so a coder that ignored the record's kind would code
        // -2.25 and 7.0 and the bytes would differ.
        recs[i].i64 = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(v[i]));
    }
    CdfDblCompressor c;
    Ref<ICdfDataAccessor> acc(new RecordAccessor(recs));
    Ref<CdfBufStream> s(CdfBufStream::Create(true));
    c.Compress(acc.get(), true, s.get());
    // Precision is left at its default above, so equality also needs that default to code as 15
    // does.
    EXPECT_EQ(std::vector<std::uint8_t>(s->GetData(), s->GetData() + s->GetLength()), EncodeDoubles(v, &nulls, 15));
}

struct Column {
    const char* name;
    std::vector<double> values;
    std::vector<std::uint8_t> nulls;
};

std::vector<Column> Columns() {
    std::vector<Column> cols;
    // One generator feeds both random columns in turn: a change to the draws of the first also
    // changes the second.
    std::mt19937_64 rng(7);
    const double inf = std::numeric_limits<double>::infinity();
    // Holds both zeros, both infinities, the smallest subnormal and normal doubles and the largest
    // finite ones.
    cols.push_back({"special", {0.0, -0.0, inf, -inf, 5e-324, -5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                                -1.7976931348623157e308, 1.0, -1.0, 0.1, 1e-310},
                    {}});
    Column rnd{"random bits", {}, {}};
    for (int i = 0; i < 500; ++i) {
        double v = std::bit_cast<double>(rng());
        // A NaN pattern would be read as null, so the row number takes its place and the column
        // stays free of nulls.
        if (v != v) v = static_cast<double>(i);
        rnd.values.push_back(v);
    }
    cols.push_back(rnd);
    Column sorted{"sorted with nulls", {}, {}};
    double x = -1000.0;
    for (int i = 0; i < 700; ++i) {
        // Steps are multiples of 1/8 from 0 to 124.875, exact in binary, so the column never
        // descends.
        x += static_cast<double>(rng() % 1000) / 8.0;
        sorted.values.push_back(x);
        sorted.nulls.push_back(rng() % 9 == 0);
    }
    // A null first row has no earlier value to lean on.
    sorted.nulls[0] = 1;
    cols.push_back(sorted);
    cols.push_back({"constant", std::vector<double>(300, 3.25), {}});
    Column nan{"NaN is null", {1.0, std::nan(""), 2.0, std::nan("")}, {}};
    cols.push_back(nan);
    cols.push_back({"single", {-12.5}, {}});
    cols.push_back({"empty", {}, {}});
    return cols;
}

TEST(DoubleCoding, RoundTrips) {
    for (const Column& col : Columns()) {
        for (int p : {15, 3, 9, 1}) {
            SCOPED_TRACE(std::string(col.name) + " / precision " + std::to_string(p));
            const std::size_t n = col.values.size();
            std::vector<std::uint8_t> nulls = col.nulls;
            // Columns without flags get n zeros, so the same null test serves every column.
            nulls.resize(n, 0);
            std::vector<std::uint8_t> bytes;
            ASSERT_NO_THROW(bytes = EncodeDoubles(col.values, &nulls, p));
            CDecodedBlock out;
            int used = -1;
            ASSERT_NO_THROW(used = Decode(CdfKind::Dbl, true, bytes, static_cast<int>(n), out));
            // With no rows allNull stays true and anyNull false: the empty column expects 0 bytes
            // used and no null flag.
            bool allNull = true, anyNull = false;
            for (std::size_t i = 0; i < n; ++i) {
                const bool isNull = nulls[i] || col.values[i] != col.values[i];
                allNull = allNull && isNull;
                anyNull = anyNull || isNull;
            }
            EXPECT_EQ(used, allNull ? 0 : static_cast<int>(bytes.size()));
            ASSERT_EQ(out.valueKind, 6);
            ASSERT_EQ(out.stride, 8);
            EXPECT_EQ((out.flags & kBlockHasNulls) != 0, anyNull);
            const BYTE* d = out.values.GetData();
            for (std::size_t i = 0; i < n; ++i) {
                const bool isNull = nulls[i] || col.values[i] != col.values[i];
                // Null bytes follow the n eight-byte values, so with n = 4 row 1 has byte 33. They
                // are read only if the column has a null.
                ASSERT_EQ(anyNull && d[8 * n + i] != 0, isNull) << i;
                if (isNull) continue;
                double got;
                std::memcpy(&got, d + 8 * i, 8);
                std::int64_t m;
                std::int32_t e;
                SplitDouble(col.values[i], p, m, e);
                const double want = JoinDouble(m, e, p);
                // Precision 15 must give back every bit; the lower ones must match the split and
                // rejoined value.
                if (p == 15) ASSERT_EQ(Bits(got), Bits(col.values[i])) << i;
                else ASSERT_EQ(Bits(got), Bits(want)) << i << " " << col.values[i];
            }
        }
    }
}

}  // namespace
