// Double coding, writer side: the value split and the header fields.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "engine/Compressor/dblCompr.h"
#include "tests/engine/Compressor/CodingTestUtil.h"

namespace {

using namespace codingtest;

// Doubles are compared by bit pattern, since == takes -0.0 and 0.0 as equal and would miss a lost
// sign.
std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

std::vector<std::uint8_t> EncodeDoubles(const std::vector<double>& v, int precision) {
    CdfDblCompressor c;
    c.precision = precision;
    Ref<ICdfDataAccessor> acc(new ArrayAccessor<double>(v, nullptr));
    Ref<CdfBufStream> s(CdfBufStream::Create(true));
    c.Compress(acc.get(), true, s.get());
    return std::vector<std::uint8_t>(s->GetData(), s->GetData() + s->GetLength());
}

TEST(DoubleCoding, DecimalSplit) {
    struct Case {
        double v;
        int p;
        std::int64_t mantissa;
        std::int32_t exponent;
        double back;
    } cases[] = {
        {1234.5678, 3, 123, 1, 1230.0},
        {-0.0012345, 3, -123, -5, -0.00123},
        {0.0, 3, 0, 0, 0.0},
        {1.0, 1, 1, 0, 1.0},
        {99999.0, 14, 99999000000000, -9, 99999.0},
        {std::numeric_limits<double>::infinity(), 5, 1, 400, std::numeric_limits<double>::infinity()},
        {-std::numeric_limits<double>::infinity(), 5, -1, 400, -std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        std::int64_t m;
        std::int32_t e;
        // The mantissa carries up to p decimal digits and the exponent is a power of ten:
        // 1234.5678 with p = 3 splits into 123 and 1, and joining gives 123 x 10 = 1230. Infinity
        // has no digits, so it travels as mantissa 1 or -1 with exponent 400.
        SplitDouble(c.v, c.p, m, e);
        EXPECT_EQ(m, c.mantissa);
        EXPECT_EQ(e, c.exponent);
        EXPECT_DOUBLE_EQ(JoinDouble(m, e, c.p), c.back);
    }
    // The raw split keeps every bit.
    for (double v : {-0.0, 5e-324, std::numeric_limits<double>::max(), -std::numeric_limits<double>::infinity()}) {
        std::int64_t m;
        std::int32_t e;
        // With p = 15 the pair must give back the exact double, so the smallest denormal and the
        // sign of -0.0 survive.
        SplitDouble(v, 15, m, e);
        EXPECT_EQ(Bits(JoinDouble(m, e, 15)), Bits(v));
    }
}

TEST(DoubleCoding, PrecisionIsClampedInTheHeader) {
    for (auto [setting, stored] : {std::pair{0, 1}, std::pair{-7, 1}, std::pair{3, 3}, std::pair{20, 15}}) {
        const auto bytes = EncodeDoubles({1.5, 2.5}, setting);
        // Byte 4 is the first one behind the two sums. Its lowest bit is 0 and the next four hold
        // the precision, low bit first: a setting of 20 is stored as 15 and reads "01111".
        EXPECT_EQ(BitString(bytes.data() + 4, 5), "0" + BitString(reinterpret_cast<const std::uint8_t*>(&stored), 4)) << setting;
    }
}

TEST(DoubleCoding, RefusesV2) {
    CdfDblCompressor c;
    Ref<ICdfDataAccessor> acc(new ArrayAccessor<double>({1.0}, nullptr));
    Ref<CdfBufStream> s(CdfBufStream::Create(false));
    EXPECT_EQ(MessageOf([&] { c.Compress(acc.get(), false, s.get()); }), "Double compessor not supported (V2 version)");
}

}  // namespace
