// Exact layouts and worked values of the blob, time and fixed-point codings.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "engine/Compressor/fixCompr.h"
#include "engine/Compressor/timeCompr.h"
#include "engine/Decompressor/ValueDecoders.h"
#include "tests/engine/Compressor/CodingTestUtil.h"

namespace {

using namespace codingtest;

std::vector<std::uint8_t> CompressColumn(ICdfCompressor* c, ICdfDataAccessor* a, bool v9) {
    Ref<CdfBufStream> s(CdfBufStream::Create(v9));
    c->Compress(a, v9, s.get());
    return std::vector<std::uint8_t>(s->GetData(), s->GetData() + s->GetLength());
}

std::vector<std::uint8_t> Blobs(const std::vector<std::string>& vals, const std::vector<std::uint8_t>& nulls) {
    std::vector<decore::blob_t> blobs;
    for (const auto& v : vals) blobs.emplace_back(v.data(), static_cast<std::uint32_t>(v.size()));
    Ref<ArrayAccessor<decore::blob_t>> a(new ArrayAccessor<decore::blob_t>(blobs, &nulls));
    Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(CdfKind::Blob), nullptr));
    return CompressColumn(c.get(), a.get(), true);
}

// Raw values of lengths 5 and 3: each starts at a byte with its length, its
// data padded to whole words; the table holds the count and the offsets of
// the length bytes. The header sum counts the table's bytes.
TEST(BlobLayout, RawValuesAndOffsetTable) {
    const auto bytes = Blobs({"12345", "abc"}, {0, 0});
    const std::vector<std::uint8_t> want = {77, 0, 0x2D, 0x02,                       // sums
                                            2, 0, 0, 0, 17, 0, 0, 0, 26, 0, 0, 0,    // table
                                            0x20,                                    // 0 0 Var5(8)
                                            5, '1', '2', '3', '4', '5', 0, 0, 0,     // value 0
                                            3, 'a', 'b', 'c', 0};                    // value 1
    EXPECT_EQ(bytes, want);
}

TEST(BlobLayout, NoValuesIsOneZeroWord) {
    EXPECT_EQ(Blobs({"", ""}, {1, 1}), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Blobs({}, {}), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(BlobLayout, FewDistinctBytesChooseHuffman) {
    const auto bytes = Blobs(std::vector<std::string>(20, std::string(500, 'a') + "bcb"), std::vector<std::uint8_t>(20, 0));
    const std::size_t flags = 4 + 4 * 21;  // after the sums and the table
    EXPECT_EQ(bytes[flags] & 3u, 2u);      // no nulls, huffman
    EXPECT_LT(bytes.size(), 20u * 500 / 4);
}

// Time: seconds = floor(ms / 1000); milliseconds only with keepMilliseconds.
TEST(TimeValues, SecondsRoundDownAndMillisecondsStayPositive) {
    const std::vector<std::int64_t> ms = {1999, 1000, -1, -1000, -1001, 0};
    for (bool keep : {false, true}) {
        std::vector<decore::datetime_t> vals;
        for (auto v : ms) vals.push_back({v});
        Ref<ArrayAccessor<decore::datetime_t>> a(new ArrayAccessor<decore::datetime_t>(vals, nullptr));
        Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(CdfKind::Time), nullptr));
        c->GetParams()->keepMilliseconds = keep;
        const auto bytes = CompressColumn(c.get(), a.get(), true);
        CDecodedBlock out;
        Decode(CdfKind::Time, true, bytes, static_cast<int>(ms.size()), out);
        const std::int64_t wantS[] = {1, 1, -1, -1, -2, 0};
        const std::int32_t wantMs[] = {999, 0, 999, 0, 999, 0};
        for (std::size_t i = 0; i < ms.size(); ++i) {
            std::int64_t s;
            std::int32_t m;
            std::memcpy(&s, out.values.GetData() + 16 * i, 8);
            std::memcpy(&m, out.values.GetData() + 16 * i + 8, 4);
            EXPECT_EQ(s, wantS[i]) << i;
            EXPECT_EQ(m, keep ? wantMs[i] : 0) << i;
        }
        // Millisecond mode: bit 33 (after the all-null bit) and, when set, bit 34.
        EXPECT_EQ(BitString(bytes.data() + 4, 3), keep ? "011" : "00" + std::string(1, BitString(bytes.data() + 4, 3)[2]));
    }
}

// A column of equal values takes the base form: one class, no value bits.
TEST(TimeValues, EqualValuesCostNoValueBits) {
    std::vector<decore::datetime_t> vals(5000, decore::datetime_t{1700000000123});
    Ref<ArrayAccessor<decore::datetime_t>> a(new ArrayAccessor<decore::datetime_t>(vals, nullptr));
    Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(CdfKind::Time), nullptr));
    const auto bytes = CompressColumn(c.get(), a.get(), true);
    EXPECT_LT(bytes.size(), 24u);
    EXPECT_EQ(BitString(bytes.data() + 4, 5), "00001");  // all-null 0, mode 0, asIs 0, nulls 0, base 1
}

// The value behind 20000 zeros, so that the column mean is 0 or -1 and both
// modes quantise the value on the grid of the column's scale.
double FixRoundTrip(double v, int decimals, bool v9, std::vector<std::uint8_t>* bytesOut = nullptr) {
    std::vector<double> vals(20000, 0.0);
    vals.push_back(v);
    Ref<ArrayAccessor<double>> a(new ArrayAccessor<double>(vals, nullptr));
    Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(CdfKind::Fix), nullptr));
    c->GetParams()->precision = decimals;
    const auto bytes = CompressColumn(c.get(), a.get(), v9);
    if (bytesOut) *bytesOut = bytes;
    CDecodedBlock out;
    Decode(CdfKind::Fix, v9, bytes, static_cast<int>(vals.size()), out);
    double r;
    std::memcpy(&r, out.values.GetData() + 8 * (vals.size() - 1), 8);
    return r;
}

TEST(FixValues, HalvesRoundUpAtTheColumnScale) {
    struct Case {
        double v;
        int decimals;
        double want;
    };
    const Case cases[] = {{1.25, 1, 1.3}, {-1.25, 1, -1.2}, {12345, -2, 12300}, {12355, -1, 12360}, {0.005, 2, 0.01},
                          {-7, 0, -7}, {123.456789, 6, 123.456789}};
    // The reader's unit 10^-n is a product of 0.1s: the read value lies
    // within rounding of the decimal, a whole unit from its neighbours.
    for (const Case& c : cases)
        for (bool v9 : {false, true})
            EXPECT_NEAR(FixRoundTrip(c.v, c.decimals, v9), c.want, 1e-12 * std::max(1.0, std::fabs(c.want))) << c.v << " " << c.decimals;
}

// The mode bit follows the decimals (V2: and the null-replacement flag).
TEST(FixValues, ModeFollowsWhatFits) {
    auto mode = [](const std::vector<double>& vals, bool v9) {
        Ref<ArrayAccessor<double>> a(new ArrayAccessor<double>(vals, nullptr));
        Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(CdfKind::Fix), nullptr));
        c->GetParams()->precision = 0;
        const auto bytes = CompressColumn(c.get(), a.get(), v9);
        return BitString(bytes.data() + (v9 ? 4 : 0), 8).substr(v9 ? 6 : 7, 1);
    };
    for (bool v9 : {false, true}) {
        EXPECT_EQ(mode({2e9, -2e9, 2e9, -2e9}, v9), "1");                  // differences overflow: mean
        EXPECT_EQ(mode({-2e9, -1e9, 0, 1e9, 2e9, 3e9, 4e9}, v9), "0");     // offsets overflow: differences
        EXPECT_EQ(mode({10, 11, 12, 13, 14, 15, 16, 17}, v9), "0");         // steady steps: differences
    }
}

// All-null V9: decimals, mode 0, the NumLen header of a lone null leaf.
TEST(FixValues, AllNullLayouts) {
    std::vector<double> vals = {std::numeric_limits<double>::quiet_NaN(), 5};
    std::vector<std::uint8_t> nulls = {1, 1};
    Ref<ArrayAccessor<double>> a(new ArrayAccessor<double>(vals, &nulls));
    Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(CdfKind::Fix), nullptr));
    c->GetParams()->precision = 2;
    const auto v9 = CompressColumn(c.get(), a.get(), true);
    EXPECT_EQ(BitString(v9.data() + 4, 36), "010000" "0" "0" "1" "000000" "1" "000000" "0" "100000" "100000" "0");
    CDecodedBlock out;
    EXPECT_EQ(Decode(CdfKind::Fix, true, v9, 2, out), 0);
    EXPECT_EQ(out.flags, kBlockHasNulls | kBlockAllNull | kBlockV9);
    c->GetParams()->nullDouble = 0.5;
    const auto v2 = CompressColumn(c.get(), a.get(), false);
    Decode(CdfKind::Fix, false, v2, 2, out);
    EXPECT_EQ(out.flags & 3u, 3u);
}

}  // namespace

namespace {

// Records of another kind are null rows: a shape record is never read as a
// double or a date-time (each kind has its own number).
TEST(ValueRecordKinds, OtherKindsAreNullForDoubleAndTimeCodings) {
    auto column = [](CdfKind kind, CdfValueKind valueKind, CdfValueKind middle) {
        std::vector<CdfValue> recs(3);
        for (int i : {0, 2}) {
            recs[static_cast<std::size_t>(i)].kind = valueKind;
            recs[static_cast<std::size_t>(i)].i64 =
                valueKind == CdfValueKind::Double ? std::bit_cast<std::int64_t>(1.5 + i) : 1000 * (i + 1);
        }
        recs[1].kind = middle;
        Ref<RecordAccessor> a(new RecordAccessor(recs));
        Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(kind), nullptr));
        return CompressColumn(c.get(), a.get(), true);
    };
    for (auto [kind, valueKind] : {std::pair{CdfKind::Dbl, CdfValueKind::Double}, std::pair{CdfKind::Time, CdfValueKind::DateTime}}) {
        EXPECT_EQ(column(kind, valueKind, CdfValueKind::Shape), column(kind, valueKind, CdfValueKind::None));
        EXPECT_NE(column(kind, valueKind, valueKind), column(kind, valueKind, CdfValueKind::None));
    }
}

}  // namespace

// A decimals count read from a file may be anything: the unit stops at the
// 0 or the infinity that repeated multiplication reaches and keeps.
TEST(FixValues, DecimalsFarBeyondTheDoublesRangeCostNoLoop) {
    EXPECT_EQ(kvodb_utils::FixUnit(400), 0.0);
    EXPECT_EQ(kvodb_utils::FixUnit(std::numeric_limits<std::int32_t>::max()), 0.0);
    EXPECT_TRUE(std::isinf(kvodb_utils::FixUnit(-400)));
    EXPECT_TRUE(std::isinf(kvodb_utils::FixUnit(std::numeric_limits<std::int32_t>::min())));
    EXPECT_EQ(kvodb_utils::FixReader(true, 1.5, std::numeric_limits<std::int32_t>::max()).Next(7), 1.5);
    double u = 1;
    for (int k = 0; k < 300; ++k) u *= 0.1;
    EXPECT_EQ(kvodb_utils::FixUnit(300), u);
}
