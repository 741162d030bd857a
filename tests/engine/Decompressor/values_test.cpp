// The time, fixed-point and blob codings over tables of {column shape x
// table version x accessor}: coded, decoded and compared with a model.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "engine/Compressor/fixCompr.h"
#include "engine/Compressor/timeCompr.h"
#include "engine/Decompressor/ValueDecoders.h"
#include "tests/engine/Compressor/CodingTestUtil.h"

namespace {

using namespace codingtest;

// The template takes either accessor type. Parameters are set before Compress runs; setup is a
// plain function pointer, so callers' lambdas can't capture, and null leaves the defaults.
template <class Accessor>
std::vector<std::uint8_t> EncodeWith(CdfKind kind, bool v9, Accessor* a, void (*setup)(CdfParamSet*)) {
    Ref<ICdfCompressor> c(CreateCdfCompressor(KindGuid(kind), nullptr));
    if (!c) throw std::runtime_error("no compressor");
    if (setup) setup(c->GetParams());
    Ref<CdfBufStream> s(CdfBufStream::Create(v9));
    c->Compress(a, v9, s.get());
    return std::vector<std::uint8_t>(s->GetData(), s->GetData() + s->GetLength());
}

// ---- Time -----------------------------------------------------------------

struct TimeColumn {
    // Signed milliseconds, with values below zero allowed; the block splits them into seconds and
    // a rest.
    std::vector<std::int64_t> ms;
    std::vector<std::uint8_t> nulls;
};

// The shape number is also the seed, so a shape is the same on each call. Shape 5 has no rows,
// shape 6 a single -1, the others 600 rows.
TimeColumn TimeShape(int shape) {
    std::mt19937_64 rng(static_cast<unsigned>(shape));
    TimeColumn c;
    const int n = shape == 5 ? 0 : shape == 6 ? 1 : 600;
    std::int64_t t = 1700000000000LL;
    for (int i = 0; i < n; ++i) {
        switch (shape) {
            case 0: t += static_cast<std::int64_t>(rng() % 5000); break;                   // sorted
            case 1: t = static_cast<std::int64_t>(rng() % 4000000000000ULL) - 2000000000000LL; break;  // random, negative too
            case 2: t = 1234567; break;                                                  // constant
            // The seven values run from -3001 through -1 and 999 to 2999, crossing zero, where
            // rounding down and rounding towards zero differ.
            case 3: t = (i % 7) * 1000 - 3001; break;                                    // small, negative
            // Neighbours are 2^64 - 1 apart, more than a signed 64-bit difference can hold.
            case 4: t = i % 2 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min(); break;
            default: t = -1; break;
        }
        c.ms.push_back(t);
        // Rows 3, 14, 25 and so on are null; the constant shape stays free of nulls so that it is
        // constant throughout.
        c.nulls.push_back(shape != 2 && i % 11 == 3);
    }
    return c;
}

// C++ division rounds towards zero, so a negative remainder takes one more off: -3001 / 1000 is -3
// with remainder -1, giving -4. The divisor must be positive.
std::int64_t FloorDiv(std::int64_t v, std::int64_t d) { return v / d - (v % d < 0 ? 1 : 0); }

TEST(TimeCoding, RoundTripSecondsAndMilliseconds) {
    for (int shape = 0; shape <= 6; ++shape)
        for (bool keepMs : {false, true})
            for (bool withNulls : {false, true}) {
                SCOPED_TRACE("shape " + std::to_string(shape) + (keepMs ? " ms" : "") + (withNulls ? " nulls" : ""));
                TimeColumn c = TimeShape(shape);
                if (!withNulls) c.nulls.assign(c.nulls.size(), 0);
                std::vector<CdfValue> recs(c.ms.size());
                std::vector<decore::datetime_t> arr(c.ms.size());
                for (std::size_t i = 0; i < c.ms.size(); ++i) {
                    arr[i].ms = c.ms[i];
                    // A null row keeps its default record, while the array above has its time
                    // filled in regardless.
                    if (c.nulls[i]) continue;
                    recs[i].kind = kCdfDateTimeKind;
                    recs[i].i64 = c.ms[i];
                }
                // The unary plus turns the lambda into a function pointer, so both branches of the
                // conditional agree on a type.
                auto setup = keepMs ? +[](CdfParamSet* p) { p->keepMilliseconds = true; } : nullptr;
                Ref<RecordAccessor> walked(new RecordAccessor(recs));
                const auto bytes = EncodeWith(CdfKind::Time, true, walked.get(), setup);
                // The array is passed without null flags, so its bytes can match the records' only
                // when the column has no nulls.
                if (!withNulls) {
                    Ref<ArrayAccessor<decore::datetime_t>> a(new ArrayAccessor<decore::datetime_t>(arr, nullptr));
                    EXPECT_EQ(EncodeWith(CdfKind::Time, true, a.get(), setup), bytes);
                }
                CDecodedBlock out;
                const int used = Decode(CdfKind::Time, true, bytes, static_cast<int>(c.ms.size()), out);
                // A result of 0 means the frame had nothing to decode and is accepted; any other
                // result must cover the whole stream.
                if (used) {
                    EXPECT_EQ(used, static_cast<int>(bytes.size()));
                }
                ASSERT_EQ(out.valueKind, 9);
                ASSERT_EQ(out.stride, 16);
                const std::uint8_t* p = out.values.GetData();
                bool anyNull = false;
                for (std::size_t i = 0; i < c.ms.size(); ++i) {
                    std::int64_t s;
                    std::int32_t ms;
                    // A 16-byte record holds the seconds in its first 8 bytes and the milliseconds
                    // in the next 4; the last 4 are not compared.
                    std::memcpy(&s, p + 16 * i, 8);
                    std::memcpy(&ms, p + 16 * i + 8, 4);
                    if (c.nulls[i]) {
                        anyNull = true;
                        // Null flags follow the records, one byte per row: with 600 rows they
                        // start at byte 9600.
                        EXPECT_NE(p[16 * c.ms.size() + i], 0) << i;
                        continue;
                    }
                    // Seconds are rounded down even when milliseconds are dropped, so -3001 must
                    // read as -4.
                    EXPECT_EQ(s, FloorDiv(c.ms[i], 1000)) << i;
                    // The rest is brought into 0 to 999: -3001 % 1000 is -1, and (-1 + 1000) %
                    // 1000 is 999, so -4 seconds plus 999 ms restores the value. Without keepMs it
                    // must be 0.
                    EXPECT_EQ(ms, keepMs ? (c.ms[i] % 1000 + 1000) % 1000 : 0) << i;
                }
                EXPECT_EQ((out.flags & kBlockHasNulls) != 0, anyNull);
            }
}

TEST(TimeCoding, AllNullColumnIsOneBitAndV2IsRefused) {
    // Five default records make a column of nulls.
    Ref<RecordAccessor> a(new RecordAccessor(std::vector<CdfValue>(5)));
    const auto bytes = EncodeWith(CdfKind::Time, true, a.get(), nullptr);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 0, 0, 0, 1}));
    CDecodedBlock out;
    // Decoding returns 0 although the stream has five bytes. This is the case that the checks on
    // used in the round trips let through; the flags must still be set.
    EXPECT_EQ(Decode(CdfKind::Time, true, bytes, 5, out), 0);
    // The flags are compared as a whole, so any further bit would fail too.
    EXPECT_EQ(out.flags, kBlockHasNulls | kBlockAllNull | kBlockV9);
    EXPECT_EQ(MessageOf([&] { EncodeWith(CdfKind::Time, false, a.get(), nullptr); }),
              "TimeDate compressor not supported (V2 version)");
}

// ---- Fix ------------------------------------------------------------------

struct FixCase {
    const char* name;
    int decimals;
    std::vector<double> values;  // NaN = null
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<FixCase> FixCases() {
    // The two overflow cases each block one way of coding. In "differences overflow" the values
    // stay within 2e9 of their mean 0, but neighbours differ by 4e9, too much for 32 bits. In
    // "offsets overflow" neighbours differ by 1e9, but the ends lie 3e9 from the mean 1e9. Both
    // must still round-trip.
    std::vector<FixCase> cases = {
        {"prices", 2, {}},
        {"negative decimals", -2, {12345, 99, -151, 0, 1e9}},
        {"with nulls", 1, {1.25, kNaN, -1.25, 3.5, kNaN, 100.1}},
        {"constant", 3, std::vector<double>(300, 7.125)},
        {"zero decimals", 0, {1, -1, 2147483647, -2147483647, 0}},
        {"differences overflow", 0, {2e9, -2e9, 2e9, -2e9}},
        {"offsets overflow", 0, {-2e9, -1e9, 0, 1e9, 2e9, 3e9, 4e9}},
        {"one value", 4, {3.1415}},
        {"all null", 2, {kNaN, kNaN, kNaN}},
        {"no rows", 2, {}},
    };
    std::mt19937 rng(3);
    // Fills "prices", which therefore has to stay first in the list, with values from -250.00 to
    // 749.99.
    for (int i = 0; i < 1000; ++i) cases[0].values.push_back(static_cast<double>(rng() % 100000) / 100 - 250);
    return cases;
}

TEST(FixCoding, RoundTripBothVersions) {
    for (const FixCase& fc : FixCases())
        for (bool v9 : {false, true})
            for (bool walked : {false, true}) {
                SCOPED_TRACE(std::string(fc.name) + (v9 ? " V9" : " V2") + (walked ? " walked" : " array"));
                const std::size_t n = fc.values.size();
                std::vector<std::uint8_t> nulls(n);
                std::vector<CdfValue> recs(n);
                for (std::size_t i = 0; i < n; ++i) {
                    nulls[i] = std::isnan(fc.values[i]);
                    if (nulls[i]) continue;
                    recs[i].kind = kCdfDoubleKind;
                    // The record carries a double as its bit pattern in the integer field, so this
                    // must not become a numeric conversion.
                    recs[i].i64 = std::bit_cast<std::int64_t>(fc.values[i]);
                }
                // A static is usable in a lambda without capture, which keeps setup convertible to
                // a function pointer. It is assigned anew on each pass, before the coder runs.
                static int decimals;
                decimals = fc.decimals;
                // The V2 replacement lies far from every value of the cases.
                auto setup = +[](CdfParamSet* p) {
                    p->precision = decimals;
                    p->nullDouble = -95000.5;
                };
                std::vector<std::uint8_t> bytes;
                if (walked) {
                    Ref<RecordAccessor> a(new RecordAccessor(recs));
                    bytes = EncodeWith(CdfKind::Fix, v9, a.get(), setup);
                } else {
                    Ref<ArrayAccessor<double>> a(new ArrayAccessor<double>(fc.values, &nulls));
                    bytes = EncodeWith(CdfKind::Fix, v9, a.get(), setup);
                }
                CDecodedBlock out;
                const int used = Decode(CdfKind::Fix, v9, bytes, static_cast<int>(n), out);
                if (used) {
                    EXPECT_EQ(used, static_cast<int>(bytes.size()));
                }
                ASSERT_EQ(out.valueKind, 6);
                const std::uint8_t* p = out.values.GetData();
                // 2 decimals give 0.01, -2 give 100.
                const double unit = std::pow(10.0, -fc.decimals);
                std::size_t nullCount = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    if (nulls[i]) {
                        ++nullCount;
                        // The flag bytes follow the n doubles of 8 bytes each.
                        EXPECT_NE(p[8 * n + i], 0) << i;
                        continue;
                    }
                    double v;
                    std::memcpy(&v, p + 8 * i, 8);
                    // Halves round upwards, not away from zero: with one decimal 1.25 becomes 1.3,
                    // but -1.25 becomes -1.2, since floor(-12.5 + 0.5) is -12. With -2 decimals,
                    // -151 becomes -200.
                    const double want = std::floor(fc.values[i] / unit + 0.5) * unit;
                    // The relative part of the tolerance serves large values, the fixed part those
                    // at or near zero. Exact bits are checked in the arithmetic test below.
                    EXPECT_NEAR(v, want, std::fabs(want) * 1e-12 + 1e-9) << i;
                    // The flag area may be absent when nothing is null, so the size is checked
                    // before reading there.
                    if (out.values.GetSize() > 8 * n) {
                        EXPECT_EQ(p[8 * n + i], 0) << i;
                    }
                }
                EXPECT_EQ((out.flags & kBlockHasNulls) != 0, nullCount > 0);
                EXPECT_EQ((out.flags & kBlockAllNull) != 0, nullCount > 0 && nullCount == n);
            }
}

// The reader forms the unit 10^-n as 1 times 0.1 n times and adds unit x
// integer to the mean, or sums those products in the differences, so that a
// handheld reading the table gets the same doubles as this reader.
TEST(FixCoding, ReadsWithTheFormatsArithmetic) {
    // 0.1 x 217 lands one step above the nearest double of 21.7, so the comparison is of bits; a
    // reader dividing 217 by 10 would fail here.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(FixReader(false, 0, 1).Next(217)), std::bit_cast<std::uint64_t>(0x1.5b33333333334p+4));
    // Repeated multiplication rounds at each step, so the unit is compared with the same chain of
    // products and not with the literal 0.001.
    EXPECT_EQ(FixUnit(3), 1 * 0.1 * 0.1 * 0.1);
    FixReader sum(false, 0, 2);
    // The reader keeps a running sum, so this call matters for its effect on the next result.
    sum.Next(10);
    EXPECT_EQ(sum.Next(20), FixUnit(2) * 10 + FixUnit(2) * 20);
    // Offsets from the mean overflow, so the differences code the column;
    // its last value is the running sum, not the nearest double of 21.7.
    const std::vector<double> vals = {-2.14e8, -1e8, 0, 1e8, 2.14e8, 2.14e8, 2.14e8, 21.7};
    Ref<ArrayAccessor<double>> a(new ArrayAccessor<double>(vals, nullptr));
    for (bool v9 : {false, true}) {
        const auto bytes = EncodeWith(CdfKind::Fix, v9, a.get(), [](CdfParamSet* p) { p->precision = 1; });
        CDecodedBlock out;
        Decode(CdfKind::Fix, v9, bytes, static_cast<int>(vals.size()), out);
        // The loop repeats the reader's sum: acc is the running double and q the previous scaled
        // integer. Both start at 0, so the first difference is the first value itself.
        double acc = 0, q = 0;
        for (std::size_t i = 0; i < vals.size(); ++i) {
            const double next = std::floor(vals[i] * 10 + 0.5);
            // The unit multiplies the difference before the addition. Forming 0.1 x next directly
            // would round differently and miss the expected bits.
            acc += 0.1 * (next - q);
            q = next;
            double v;
            std::memcpy(&v, out.values.GetData() + 8 * i, 8);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(acc)) << i;
        }
        // Confirms that the column really shows the rounding effect; otherwise the bit comparison
        // would prove little.
        EXPECT_NE(acc, 21.7);
        CdfFixCompressor fix;
        fix.GetParams()->precision = 1;
        // A null pointer for the flags goes with a column without nulls. The answer must be false
        // because the last value is known to change.
        EXPECT_FALSE(fix.KeepsValues(vals.data(), nullptr, vals.size(), v9));
    }
    // Neighbours are 6e9 apart and 3e9 lies 4e9 from the mean -1e9, so neither differences nor
    // offsets fit in 32 bits and coding must throw.
    std::vector<double> wide = {-3e9, 3e9, -3e9};
    Ref<ArrayAccessor<double>> w(new ArrayAccessor<double>(wide, nullptr));
    EXPECT_EQ(MessageOf([&] { EncodeWith(CdfKind::Fix, true, w.get(), [](CdfParamSet* p) { p->precision = 0; }); }),
              "Exceeding values");
    CdfFixCompressor fix;
    fix.GetParams()->precision = 0;
    // For a column that can't be coded the question is answered with false, not with an exception.
    EXPECT_FALSE(fix.KeepsValues(wide.data(), nullptr, wide.size(), true));
}

// Values that are the nearest doubles of decimals of n places (as parsed
// from dBASE texts), in V9 with nulls: the compressor says whether the reader
// gives each back bit for bit (KeepsValues), and it does exactly then.
// Whole numbers always do; 2000 values of places rarely all do.
TEST(FixCoding, KeepsValuesTellsWhetherEveryValueReadsBack) {
    // The bounds are integers before scaling: with 3 decimals, -180000 stands for -180.000.
    const struct {
        const char* name;
        int decimals;
        std::int64_t lo, hi;  // scaled integers
    } cases[] = {{"longitudes", 3, -180000, 180000},      {"coordinates", 6, -180000000, 180000000},
                 {"proportions", 5, 0, 300000},           {"counts", 1, -50000, 2000000},
                 {"fifteen places", 15, -2000000, 2000000}, {"whole", 0, -2000000000, 2000000000},
                 {"two places", 2, -100000, 100000}};
    // One generator serves the whole table, so adding or moving a case changes the values of those
    // after it.
    std::mt19937_64 rng(7);
    for (const auto& c : cases) {
        std::uniform_int_distribution<std::int64_t> pick(c.lo, c.hi);
        for (bool sorted : {false, true}) {
            std::vector<double> vals;
            for (int i = 0; i < 2000; ++i) {
                // The double of the decimal text, as a dBASE reader gets it.
                const std::string text = std::to_string(pick(rng)) + "e-" + std::to_string(c.decimals);
                vals.push_back(std::strtod(text.c_str(), nullptr));
            }
            // Sorting makes neighbours close, which favours coding by differences over coding by
            // offsets.
            if (sorted) std::sort(vals.begin(), vals.end());
            for (bool v9 : {false, true}) {
                // V9 with nulls (V2 would code them as the replacement).
                std::vector<std::uint8_t> nulls(vals.size());
                // Nulls the rows 5, 102, 199 and so on in V9; in V2 the loop ends at once and the
                // flags stay 0.
                for (std::size_t i = 5; v9 && i < vals.size(); i += 97) nulls[i] = 1;
                SCOPED_TRACE(std::string(c.name) + (sorted ? " sorted" : " random") + (v9 ? " V9" : " V2"));
                static int decimals;
                decimals = c.decimals;
                Ref<ArrayAccessor<double>> a(new ArrayAccessor<double>(vals, &nulls));
                const auto bytes = EncodeWith(CdfKind::Fix, v9, a.get(), +[](CdfParamSet* p) {
                    p->precision = decimals;
                    // So far outside the cases' ranges that no real value can be taken for the
                    // replacement.
                    p->nullDouble = -1e300;
                });
                CDecodedBlock out;
                Decode(CdfKind::Fix, v9, bytes, static_cast<int>(vals.size()), out);
                int differ = 0;
                for (std::size_t i = 0; i < vals.size(); ++i) {
                    if (nulls[i]) continue;
                    double v;
                    std::memcpy(&v, out.values.GetData() + 8 * i, 8);
                    // Comparing bits catches a change in the last place that a tolerance would
                    // hide; the comparison adds 1 for each differing row.
                    differ += std::bit_cast<std::uint64_t>(v) != std::bit_cast<std::uint64_t>(vals[i]);
                }
                CdfFixCompressor fix;
                // The precision and replacement must equal those used for coding, or the
                // prediction would be about a different stream.
                fix.GetParams()->precision = c.decimals;
                fix.GetParams()->nullDouble = -1e300;
                const bool keeps = fix.KeepsValues(vals.data(), nulls.data(), vals.size(), v9);
                // Tests both directions: a false promise fails, and so does a refusal when every
                // row came back unchanged. The number of differing rows is not fixed, as the
                // distribution may draw other values with another standard library.
                EXPECT_EQ(keeps, differ == 0) << differ << " values differ";
                if (c.decimals == 0) {
                    EXPECT_TRUE(keeps);  // whole numbers: a unit of 1
                }
            }
        }
    }
}

// In V2 the replacement marks nulls by value: real values within 10^-n of
// it read back as null too.
TEST(FixCoding, V2ReplacementSwallowsNearbyValues) {
    // With one decimal and a replacement of 0, the values 0.0 and 0.04 lie less than 0.1 away and
    // read as null beside the real null in row 1; 0.1 and 5 stay values.
    std::vector<double> vals = {0.0, kNaN, 0.04, 0.1, 5};
    std::vector<std::uint8_t> nulls = {0, 1, 0, 0, 0};
    Ref<ArrayAccessor<double>> a(new ArrayAccessor<double>(vals, &nulls));
    const auto bytes = EncodeWith(CdfKind::Fix, false, a.get(), [](CdfParamSet* p) {
        p->precision = 1;
        p->nullDouble = 0;
    });
    CDecodedBlock out;
    Decode(CdfKind::Fix, false, bytes, 5, out);
    // Five doubles take 40 bytes, and the flags follow.
    const std::uint8_t* flags = out.values.GetData() + 40;
    EXPECT_EQ(std::vector<std::uint8_t>(flags, flags + 5), (std::vector<std::uint8_t>{1, 1, 1, 0, 0}));
}

// ---- Blob -----------------------------------------------------------------

struct BlobColumn {
    // Strings serve as byte containers here, so zero bytes are allowed. As in the text columns, a
    // null row may still hold data.
    const char* name;
    std::vector<std::string> values;
    std::vector<std::uint8_t> nulls;
};

std::vector<BlobColumn> BlobColumns() {
    std::vector<BlobColumn> cols;
    std::mt19937 rng(8);
    BlobColumn random{"random bytes", {}, {}};
    for (int i = 0; i < 200; ++i) {
        // Lengths run from 0 to 299; the zeros are placeholders that the next loop overwrites.
        std::string s(rng() % 300, '\0');
        for (char& ch : s) ch = static_cast<char>(rng());
        random.values.push_back(s);
        random.nulls.push_back(i % 17 == 4);
    }
    cols.push_back(random);
    BlobColumn text{"few distinct bytes", {}, {}};
    for (int i = 0; i < 100; ++i) {
        // The byte comes from a, b or c, and "abba" adds no new one, so there are at most three
        // distinct bytes. Lengths vary: row 14 has 518 - 500 + 4 = 22.
        text.values.push_back(std::string(static_cast<std::size_t>(i * 37 % 500), "abcab"[i % 5]) + "abba");
        text.nulls.push_back(0);
    }
    cols.push_back(text);
    cols.push_back({"one repeated byte", std::vector<std::string>(50, std::string(1000, 'z')), std::vector<std::uint8_t>(50, 0)});
    cols.push_back({"empty values", {"", "", ""}, {0, 0, 0}});
    cols.push_back({"lengths 5 and 3", {"12345", "abc"}, {0, 0}});
    cols.push_back({"null in the middle", {"x", "", "yz"}, {0, 1, 0}});
    cols.push_back({"nulls at both ends", {"", "abc", ""}, {1, 0, 1}});
    cols.push_back({"all null", {"", ""}, {1, 1}});
    cols.push_back({"no rows", {}, {}});
    // One value of 20300 bytes made of two long stretches.
    cols.push_back({"long value", {std::string(20000, 'q') + std::string(300, 'r')}, {0}});
    return cols;
}

TEST(BlobCoding, RoundTrip) {
    for (const BlobColumn& bc : BlobColumns())
        for (bool walked : {false, true}) {
            SCOPED_TRACE(std::string(bc.name) + (walked ? " walked" : " array"));
            const std::size_t n = bc.values.size();
            std::vector<decore::blob_t> blobs;
            std::vector<CdfValue> recs(n);
            for (std::size_t i = 0; i < n; ++i) {
                // The length is passed explicitly, since the data may contain zero bytes and has
                // no terminator to rely on.
                blobs.emplace_back(bc.values[i].data(), static_cast<std::uint32_t>(bc.values[i].size()));
                // The array route still receives the bytes of a null row, with its flag; the
                // record route leaves the default record.
                if (bc.nulls[i]) continue;
                recs[i].kind = CdfValueKind::Bytes;
                recs[i].bytes = blobs.back();
            }
            std::vector<std::uint8_t> bytes;
            if (walked) {
                Ref<RecordAccessor> a(new RecordAccessor(recs));
                bytes = EncodeWith(CdfKind::Blob, true, a.get(), nullptr);
            } else {
                Ref<ArrayAccessor<decore::blob_t>> a(new ArrayAccessor<decore::blob_t>(blobs, &bc.nulls));
                bytes = EncodeWith(CdfKind::Blob, true, a.get(), nullptr);
            }
            CDecodedBlock out;
            const int used = Decode(CdfKind::Blob, true, bytes, static_cast<int>(n), out);
            if (used) {
                    EXPECT_EQ(used, static_cast<int>(bytes.size()));
                }
            ASSERT_EQ(out.valueKind, 11);
            std::size_t nullCount = 0;
            for (std::size_t i = 0; i < n; ++i) {
                CDecodedBytesRecord r;
                // Records are 16 bytes apart and point to the value bytes, so the block has to
                // outlive the comparison.
                std::memcpy(&r, out.values.GetData() + 16 * i, sizeof r);
                if (bc.nulls[i]) {
                    ++nullCount;
                    // A null has length -1 here and not 0 as in the text codings: a blob has no
                    // closing zero, so 0 already means an empty value.
                    EXPECT_EQ(r.length, -1) << i;
                    continue;
                }
                // Fatal, because the next comparison reads that many bytes through the record's
                // pointer.
                ASSERT_EQ(r.length, static_cast<int>(bc.values[i].size())) << i;
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data), bc.values[i].size()), bc.values[i]) << i;
            }
            EXPECT_EQ((out.flags & kBlockHasNulls) != 0, nullCount > 0);
            EXPECT_EQ((out.flags & kBlockAllNull) != 0, nullCount > 0 && nullCount == n);
        }
}

TEST(BlobCoding, V2IsRefused) {
    // Two nulls are enough: the refusal depends on the table version and needs no actual value.
    Ref<RecordAccessor> a(new RecordAccessor(std::vector<CdfValue>(2)));
    EXPECT_EQ(MessageOf([&] { EncodeWith(CdfKind::Blob, false, a.get(), nullptr); }), "Blob in V2-version does not supported");
}

}  // namespace
