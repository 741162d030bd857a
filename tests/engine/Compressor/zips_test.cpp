// Zip coding: goldens typed in from the layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/Compressor/CodingTestUtil.h"

namespace {

using namespace codingtest;

TEST(ZipCoding, ConstantPairsGolden) {
    // Values (9, 9), (9, 9): the numbers 9, 9, 9, 9 are one run of 9 with
    // repeat count 3 (V9).
    const std::int32_t v[2] = {9, 9};
    const std::vector<decore::blob_t> rows(2, decore::blob_t(v, sizeof v));
    const std::string bits =
        // Run coder, reference form: first 0, null 0, base 1, Var5(3), mult 0,
        // one leaf: Var5 1, Var5 1, leaf 0 in 1 bit.
        "0 0 1 110000 0 100000 100000 0"
        // Numbers, delta form only: first 0, null 0, base 0, mult 0, one leaf:
        // Var5 1, Var5 4 (the width of class 13), class 13 in 4 bits.
        "0 0 0 0 100000 001000 1011"
        // Alignment to the byte.
        "00000"
        // The run: 9 - 0 = 9 is class 13, payload the low 2 bits of 9 >> 1;
        // its repeat count costs no bits.
        "00";
    Ref<ArrayAccessor<decore::blob_t>> a(new ArrayAccessor<decore::blob_t>(rows, nullptr));
    const auto got = Encode(CdfKind::Zip, true, a.get());
    const auto want = PackBits(bits);
    ASSERT_EQ(got.size(), want.size() + 4);
    EXPECT_EQ(BitString(got.data() + 4, static_cast<int>(want.size()) * 8), BitString(want.data(), static_cast<int>(want.size()) * 8));
    CDecodedBlock out;
    Decode(CdfKind::Zip, true, got, 2, out);
    ASSERT_EQ(out.values.GetSize(), 16u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(decore::LoadInt32(out.values.GetData() + 4 * k), 9);
}

}  // namespace
