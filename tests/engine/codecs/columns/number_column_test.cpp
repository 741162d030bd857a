/*
 * Checks the 32-bit integer column codec, from the mapping of a value to its symbol up to whole
 * blocks read back by the table reader. Prepare replaces the caller's values with differences or
 * with values less a base, and builds the code table that GetBitSize and WriteBits then rely on.
 * Mode 0 keeps the parameters the caller set. The tests look at these intermediate results as well
 * as at the decoded values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/codecs/columns/NumberColumn.h"
#include "engine/Compressor/numlen.h"
#include "tests/engine/Compressor/CodingTestUtil.h"

using namespace kvcodec;

namespace {

std::vector<BYTE> Encode(CNumberColumn& c, std::vector<std::int32_t> values) {
    // Every call replaces this one buffer, so a pointer into it from an earlier call is stale
    // after the next.
    static std::vector<std::int32_t> keep;  // Prepare transforms in place
    keep = std::move(values);
    EXPECT_TRUE(c.Check(keep.data(), keep.size()));
    c.Prepare(keep.data(), keep.size());
    const std::int64_t size = c.GetBitSize();
    std::vector<BYTE> buf(static_cast<std::size_t>(size / 8), 0);
    CBitWriter w(buf.data(), buf.size());
    const std::uint64_t bits = c.WriteBits(w);
    EXPECT_LE(bits, static_cast<std::uint64_t>(size));
    // The size may exceed the written bits by less than one 32-bit word: it must be enough, but
    // not wasteful.
    EXPECT_GT(bits + 32, static_cast<std::uint64_t>(size));
    return buf;
}

// The table reader's decoder of the kind reads the coded block back.
std::vector<std::int32_t> DecodeNL32(const std::vector<BYTE>& bytes, int rows) {
    kvodb_utils::CDecodedBlock out;
    codingtest::Decode(kvodb_utils::CdfKind::NL32, false, bytes, rows, out);
    std::vector<std::int32_t> v(static_cast<std::size_t>(rows));
    std::memcpy(v.data(), out.values.GetData(), v.size() * 4);
    return v;
}

}  // namespace

// A symbol is 4 * (bit length - 1), plus 2 for a negative value, plus the value's lowest bit; the
// bits between the leading and the lowest one are the extra bits. 6 is binary 110, so it gives 4 *
// 2 + 0 = 8 with the middle bit 1 as extra. The extra bits of a negative value are inverted, so
// the minimum, whose middle bits are zeros, has 29 ones.
TEST(NumberColumn, ValueToSymbolRule) {
    struct Case {
        std::int32_t v, symbol;
        unsigned extraBits;
        std::uint32_t extra;
    } cases[] = {
        {0, 0, 0, 0}, {1, 1, 0, 0}, {-1, 3, 0, 0}, {6, 8, 1, 1}, {-2, 2, 0, 0},
        {std::numeric_limits<std::int32_t>::max(), 4 * 30 + 1, 29, (1u << 29) - 1},
        {std::numeric_limits<std::int32_t>::min(), 4 * 30 + 2, 29, (1u << 29) - 1},
    };
    for (const Case& c : cases) {
        const SValueSymbol s = SymbolOf(c.v);
        EXPECT_EQ(s.symbol, c.symbol) << c.v;
        EXPECT_EQ(s.extraBits, c.extraBits) << c.v;
        EXPECT_EQ(s.extra, c.extra) << c.v;
        // The decoder's own class function must give the same number, or the reader would take the
        // wrong count of extra bits.
        EXPECT_EQ(static_cast<std::uint32_t>(s.symbol), kvodb_utils::NumLenClass<std::int32_t>(c.v)) << c.v;
    }
}

TEST(NumberColumn, RunTestAndMultBy) {
    // 7, 7, 7, 7 less their mean: four 0s; three repeats of bit length 1
    // do not pay for four flags.
    CNumberColumn c(0x0001);
    c.Params().useBase = 1;
    std::vector<std::int32_t> v = {7, 7, 7, 7};
    c.Prepare(v.data(), v.size());
    EXPECT_EQ(c.Params().base, 7);
    EXPECT_EQ(v, (std::vector<std::int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(c.Params().useRuns, 0);
    // With a single symbol in the block there is nothing to tell apart, so its code takes no bits.
    EXPECT_EQ(c.Code().Lookup(0).length, 0u);
    // 1000 needs ten bits, so three repeats outweigh the four flags that three one-bit zeros could
    // not pay for.
    const std::vector<std::int32_t> pays = {1000, 1000, 1000, 1000};
    EXPECT_TRUE(CNumberColumn::RunsPay(pays.data(), pays.size()));

    CNumberColumn m(kCodecVersion);
    m.Params().mode = 0;
    m.Params().useMultBy = 1;
    m.Params().multBy = 10;
    const std::vector<std::int32_t> bad = {10, 20, 25, 30};
    EXPECT_FALSE(m.Check(bad.data(), bad.size()));
    EXPECT_EQ(m.Message(), "Incorrect value of MultBy parameter. Object id = 2.");
}

TEST(NumberColumn, TableReaderDecodesEveryForm) {
    // The fixed seed gives the same columns on every run.
    std::mt19937 rng(7);
    std::vector<std::vector<std::int32_t>> columns = {
        {42},
        {5, 5, 5, 5, 5},
        {-1, 6, 0, 1000000, -1000000},
        {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 0, -1},
    };
    std::vector<std::int32_t> big;
    for (int i = 0; i < 1000; ++i) big.push_back(static_cast<std::int32_t>(rng() % 2000) - 1000);
    columns.push_back(big);
    std::vector<std::int32_t> sorted;
    // Each step adds 3 plus a change of at most 2 either way, so the column rises strictly, by 1
    // to 5.
    for (int i = 0; i < 700; ++i) sorted.push_back(i * 3 + static_cast<int>(rng() % 3));
    columns.push_back(sorted);
    for (const auto& col : columns) {
        for (int form = 0; form < 3; ++form) {
            CNumberColumn c(kCodecVersion);
            if (form == 1) c.Params().useBase = 1;
            if (form == 2) {  // the caller's base, leaf numbers, a null value
                c.Params().mode = 0;
                c.Params().useBase = 1;
                // For the column with the int32 minimum, the value less 17 lies outside int32, so
                // coder and decoder must also agree on the wrap.
                c.Params().base = 17;
                c.Params().hasNullValue = 1;
            }
            const std::vector<BYTE> bytes = Encode(c, col);
            EXPECT_EQ(DecodeNL32(bytes, static_cast<int>(col.size())), col) << "form " << form << " rows " << col.size();
        }
    }
}

TEST(NumberColumn, ABaseOneTooHighFailsTheReadBack) {
    CNumberColumn c(kCodecVersion);
    c.Params().mode = 0;
    c.Params().useBase = 1;
    c.Params().base = 10;
    std::vector<std::int32_t> v = {10, 11, 12};
    c.Prepare(v.data(), v.size());
    // The stored values are already 10 less, that is 0, 1, 2, so a reader that honours the header
    // gets 11, 12, 13.
    c.Params().base = 11;  // the probe: a base one too high in the header
    std::vector<BYTE> buf(static_cast<std::size_t>(c.GetBitSize() / 8), 0);
    CBitWriter w(buf.data(), buf.size());
    c.WriteBits(w);
    EXPECT_NE(DecodeNL32(buf, 3), (std::vector<std::int32_t>{10, 11, 12}));
}

// With runs set by the caller (mode 0), every value's symbol is counted,
// repeats included: 5, 5, 5 as differences are 5, 0, 0 (symbols 9 and 0,
// counts 1 and 2); value 0 and the two repeat flags follow the tables.
TEST(NumberColumn, RunsCountEveryValuesSymbol) {
    for (std::uint32_t version : {kCodecVersion, 0x0001u}) {
        SCOPED_TRACE(version);
        CNumberColumn c(version);
        c.Params().mode = 0;
        c.Params().useRuns = 1;
        std::vector<std::int32_t> v = {5, 5, 5};
        ASSERT_TRUE(c.Check(v.data(), v.size()));
        c.Prepare(v.data(), v.size());
        EXPECT_EQ(c.Code().LeafCount(), 2u);
        EXPECT_EQ(c.Code().Lookup(0).length, 1u);
        EXPECT_EQ(c.Code().Lookup(9).length, 1u);
        // A generous fixed buffer is used because GetBitSize is itself under test here and is
        // compared with the bits written.
        std::vector<BYTE> buf(64, 0);
        CBitWriter w(buf.data(), buf.size());
        const std::uint64_t bits = c.WriteBits(w);
        if (version == kCodecVersion) {
            EXPECT_EQ(bits, 46u);
        }
        EXPECT_GE(static_cast<std::uint64_t>(c.GetBitSize()), bits);
        EXPECT_LT(static_cast<std::uint64_t>(c.GetBitSize()), bits + 32);
    }
}
