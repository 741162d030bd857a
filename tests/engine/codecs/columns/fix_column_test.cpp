/*
 * Checks the column codec for doubles, which scales values by a power of ten, rounds them to
 * integers and codes those through an inner integer block. Values pass through Check, Prepare,
 * GetBitSize and WriteBits in that order, and the table reader's own decoder turns the bytes back
 * into doubles. The tests cover the header fields, the round trip with and without a base, and the
 * refusal of values whose scaled form or difference does not fit in 32 bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/codecs/columns/FixColumn.h"
#include "tests/engine/Compressor/CodingTestUtil.h"

using namespace kvcodec;

namespace {

std::vector<BYTE> Encode(CFixColumn& c, const std::vector<double>& values) {
    // A function that returns a value cannot use ASSERT, so a failed Check is reported here and
    // the encoding still goes on.
    EXPECT_TRUE(c.Check(values.data(), values.size())) << c.Message();
    c.Prepare(values.data(), values.size());
    // The writer cannot grow this buffer, so a GetBitSize that is too small shows up as an
    // exception in WriteBits.
    std::vector<BYTE> buf(static_cast<std::size_t>(c.GetBitSize() / 8), 0);
    CBitWriter w(buf.data(), buf.size());
    c.WriteBits(w);
    return buf;
}

std::vector<double> DecodeFix(const std::vector<BYTE>& bytes, int rows) {
    kvodb_utils::CDecodedBlock out;
    codingtest::Decode(kvodb_utils::CdfKind::Fix, false, bytes, rows, out);
    std::vector<double> v(static_cast<std::size_t>(rows));
    std::memcpy(v.data(), out.values.GetData(), v.size() * 8);
    return v;
}

}  // namespace

TEST(FixColumn, RoundedDifferencesAndTheReadBack) {
    CFixColumn c(kCodecVersion);
    c.Params().decimals = 1;
    // Taking the difference from the rounded 13 and not from 12.5 keeps rounding errors from
    // adding up: 13 + 5 = 18 reads back as 1.8.
    const std::vector<BYTE> bytes = Encode(c, {1.25, 1.75});
    // 12.5 and 17.5: 13, then 17.5 - floor(12.5 + 0.5) = 4.5, coded 5.
    CBitReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.ReadGroupCode(5), 1u);  // decimals
    EXPECT_EQ(r.ReadBits(2), 0u);       // no null value, no base
    EXPECT_EQ(r.ReadBits(3), 0b100u);   // inner block: runs 0, null 0, base 1
    EXPECT_EQ(r.ReadGroupCode(5), 0u);  // base 0
    EXPECT_EQ(DecodeFix(bytes, 2), (std::vector<double>{1.3, 1.8}));

    for (std::int32_t decimals : {0, 2, 5, -1}) {
        const double s = CFixColumn::Scale(decimals);
        std::vector<double> values;
        // The values run from -4000 to about 7174 and are first rounded to the grid of the chosen
        // decimals, so the round trip loses nothing but floating-point noise. At 5 decimals the
        // largest is about 717 million, still inside int32.
        for (int i = 0; i < 300; ++i) values.push_back(std::floor((i * 37.37 - 4000) * s + 0.5) / s);
        for (int base = 0; base < 2; ++base) {
            CFixColumn f(kCodecVersion);
            f.Params().decimals = decimals;
            f.Params().useBase = static_cast<std::uint8_t>(base);
            const std::vector<double> back = DecodeFix(Encode(f, values), static_cast<int>(values.size()));
            for (std::size_t i = 0; i < values.size(); ++i)
                EXPECT_NEAR(back[i], values[i], 1e-9 * std::max(1.0, std::fabs(values[i]))) << decimals << " " << i;
        }
    }
    EXPECT_EQ(CFixColumn::Scale(-1), 0.1);
}

TEST(FixColumn, CheckRefusesValuesOutOfRangeOnBothSides) {
    // A null message means that Check must pass. Without a base the differences count too: 0 to
    // 2147483647 just fits, while -2147483647 to 2147483647 is a step of 4294967294 and is refused
    // at object 1, though both values lie inside int32.
    struct Case {
        std::vector<double> values;
        bool useBase;
        double base;
        const char* message;
    } cases[] = {
        {{3e9}, false, 0, "data can not be compressed, processed value is too large"},
        {{-3e9}, false, 0, "data can not be compressed, processed value is too large"},
        {{0, 2147483647.0}, false, 0, nullptr},
        {{-2147483647.0, 2147483647.0}, false, 0, "data can not be compressed, processed value is too large (object id = 1)"},
        // The base Prepare uses, not an earlier block's.
        {{2e9, 2e9 + 10}, true, 0, nullptr},
        {{-2.1e9, 2.1e9, 2.1e9}, true, 0, "data can not be compressed, processed value is too large"},
    };
    for (const Case& c : cases) {
        CFixColumn f(kCodecVersion);
        f.Params().useBase = c.useBase;
        f.Params().base = 1e12;  // a stale base: the automatic mode replaces it
        if (c.message) {
            EXPECT_FALSE(f.Check(c.values.data(), c.values.size()));
            EXPECT_EQ(f.Message(), c.message);
        } else {
            EXPECT_TRUE(f.Check(c.values.data(), c.values.size())) << f.Message();
        }
    }
}
