#include <gtest/gtest.h>

#include <limits>

#include "engine/Compressor/numlen.h"
#include "tests/engine/Compressor/CodingTestUtil.h"

namespace {

using namespace codingtest;

struct ClassCase {
    std::int64_t d;
    std::uint32_t cls32;  // 0 when d is not a 32-bit number
    std::uint32_t cls64;
    std::uint64_t payload;
};

const ClassCase kClasses[] = {
    {0, 0, 0, 0},
    {1, 1, 1, 0},
    {-1, 3, 3, 0},
    {-2, 2, 2, 0},
    {2, 4, 4, 0},
    {-3, 7, 7, 0},
    {5, 9, 9, 0},
    {7, 9, 9, 1},
    {13, 13, 13, 2},
    {std::numeric_limits<std::int32_t>::min(), 122, 122, (1u << 29) - 1},
    {std::numeric_limits<std::int32_t>::max(), 121, 121, (1u << 29) - 1},
    {std::numeric_limits<std::int64_t>::min(), 0, 250, (std::uint64_t{1} << 61) - 1},
    {std::numeric_limits<std::int64_t>::max(), 0, 249, (std::uint64_t{1} << 61) - 1},
};

TEST(NumLenClass, ClassesPayloadsAndInverse) {
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.d);
        EXPECT_EQ(NumLenClass<std::int64_t>(c.d), c.cls64);
        EXPECT_EQ(NumLenPayload<std::int64_t>(c.d), c.payload);
        EXPECT_EQ(static_cast<std::int64_t>(NumLenNumber(c.cls64, c.payload)), c.d);
        if (c.cls32) {
            EXPECT_EQ(NumLenClass<std::int32_t>(static_cast<std::int32_t>(c.d)), c.cls32);
            EXPECT_EQ(NumLenPayload<std::int32_t>(static_cast<std::int32_t>(c.d)), c.payload);
        }
    }
}

std::vector<std::uint8_t> EncodeInts(CdfKind kind, bool v9, const std::vector<int>& values, const std::vector<std::uint8_t>* nulls) {
    Ref<ArrayAccessor<int>> a(new ArrayAccessor<int>(values, nulls));
    return Encode(kind, v9, a.get());
}

// Expected column: V9 adds the sums of the header bytes (up to headerBits)
// and of the rest.
std::vector<std::uint8_t> Column(bool v9, const std::string& header, const std::string& rows) {
    std::vector<std::uint8_t> h = PackBits(header);
    const std::vector<std::uint8_t> r = PackBits(rows);
    if (!v9) {
        // V2 has no alignment: header and rows are one bit string.
        return PackBits(header + rows);
    }
    std::vector<std::uint8_t> out(4, 0);
    unsigned hs = 0, rs = 0;
    for (auto b : h) hs += b;
    for (auto b : r) rs += b;
    out[0] = static_cast<std::uint8_t>(hs);
    out[1] = static_cast<std::uint8_t>(hs >> 8);
    out[2] = static_cast<std::uint8_t>(rs);
    out[3] = static_cast<std::uint8_t>(rs >> 8);
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), r.begin(), r.end());
    return out;
}

struct GoldenCase {
    const char* name;
    CdfKind kind;
    bool v9;
    std::vector<int> values;
    std::vector<std::uint8_t> nulls;  // empty: no null flags
    const char* header;
    const char* rows;
};

const GoldenCase kGoldens[] = {
    // 0 1 Var5(0) 0 0 Var5(1) Var5(1) 0:1, sums {header, 0}.
    {"V9 all-null", CdfKind::NL32, true, {4, 5}, {1, 1}, "01 000000 00 100000 100000 0", ""},
    {"V9 no rows", CdfKind::NL32, true, {}, {}, "01 000000 00 100000 100000 0", ""},
    // 0 1 Var5(-1) 1 Var5(-1) 0 1 Var5(1) Var5(1) 0:1
    {"V2 all-null", CdfKind::NL32, false, {4}, {1},
     "01 111111 111111 111111 111111 111111 111111 110000 1 111111 111111 111111 111111 111111 111111 110000 01 100000 100000 0", ""},
    // Constant column: base form, base 7, one leaf (class 0), rows cost no bits.
    {"V9 constant", CdfKind::NL32, true, {7, 7, 7}, {}, "00 1 111000 0 100000 100000 0", ""},
    {"V2 constant", CdfKind::NL32, false, {7, 7, 7}, {}, "00 1 111000 0 1 100000 100000 0", ""},
    // {0, 5}: base 2 gives -2 (class 2), 3 (class 5); delta gives 0 (class 0),
    // 5 (class 9, one payload bit). Totals with the stored trees: base
    // 2 + 20 = 22 bits, delta 2 + 1 + 22 = 25: base form. Leaves breadth
    // first: class 5 (code 0), class 2 (code 1).
    {"V9 two values", CdfKind::NL32, true, {0, 5}, {}, "00 1 010000 0 010000 110000 11 101 010", "1 0"},
    // RLE NumLen V9, one run of 9 with repeat count 3: the run coder's
    // header (base 3, one leaf), then the value header (base 9, one leaf);
    // the run costs no bits.
    {"V9 rle constant", CdfKind::RleNL32, true, {9, 9, 9, 9}, {},
     "00 1 110000 0 100000 100000 0  00 1 100100 0 100000 100000 0", ""},
};

TEST(NumLenColumn, GoldenBits) {
    for (const GoldenCase& c : kGoldens) {
        SCOPED_TRACE(c.name);
        const auto got = EncodeInts(c.kind, c.v9, c.values, c.nulls.empty() ? nullptr : &c.nulls);
        const auto want = Column(c.v9, c.header, c.rows);
        EXPECT_EQ(BitString(got.data(), static_cast<int>(got.size()) * 8), BitString(want.data(), static_cast<int>(want.size()) * 8));
    }
}

TEST(NumLenColumn, EqualTotalsChooseTheBaseForm) {
    // {1, 1}: base 1 -> class 0 twice; delta 1 (class 1), 0 (class 0): the
    // base total is smaller. {0, 1}: base 0 -> classes 0, 1; delta 0 -> 0, 1:
    // equal totals, base form.
    CdfNL32compressor c;
    const std::int32_t same[2] = {0, 1};
    c.AnalyzeArray(same, 2);
    EXPECT_TRUE(c.IsBaseForm());
    EXPECT_EQ(c.Base(), 0);
    const std::int32_t rising[4] = {100, 200, 300, 400};
    c.AnalyzeArray(rising, 4);
    EXPECT_FALSE(c.IsBaseForm());
}

TEST(NumLenColumn, V9OnlyKindsOfThisBuildCompressInV2) {
    // Every kind of this build is allowed in V2 tables.
    for (CdfKind k : {CdfKind::NL32, CdfKind::NL64, CdfKind::RleNL32, CdfKind::RleNL64, CdfKind::Range, CdfKind::Zip})
        EXPECT_EQ(CompressionKindOf(k).v2Message, nullptr);
}

}  // namespace
