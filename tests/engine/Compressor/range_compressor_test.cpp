// Range coding: goldens typed in from the layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/Compressor/CodingTestUtil.h"

namespace {

using namespace codingtest;

std::vector<decore::blob_t> Ranges(const std::vector<std::vector<std::int32_t>>& rows) {
    std::vector<decore::blob_t> out;
    for (const auto& r : rows) out.emplace_back(r.data(), static_cast<std::uint32_t>(r.size() * 4));
    return out;
}

TEST(RangeCoding, AllEmptyColumnGolden) {
    // Three empty rows (from1 and from2 equal the empty value -1).
    const auto rows = Ranges({{-1, 0, -1, 0}, {-1, 5, -1, 6}, {-1, 0, -1, 0}});
    const std::string minusOne = "111111 111111 111111 111111 111111 111111 110000";  // Var5 of 0xFFFFFFFF
    // The run coder after one run of 3: first 0, null 0, base 1, Var5(3),
    // mult 0. V2 (dictionary form): direct 0, Var5 leaf count 1, Var5 width 1,
    // leaf index 0, Var5 count 1 and class 0 as Var5. V9 (reference form): a
    // tree of one leaf, Var5 1, Var5 1, leaf value 0 in 1 bit.
    const std::string runHeaderV2 = "0 0 1 110000 0 0  100000 100000 0  100000 000000";
    const std::string runHeaderV9 = "0 0 1 110000 0  100000 100000 0";
    // The number header in base form with base 0, [V2: direct 1], and a tree
    // of one leaf: Var5 1, Var5 1, leaf value 0 in 1 bit.
    const std::string numbersV2 = "0 0 1 000000 0 1  100000 100000 0";
    const std::string numbersV9 = "0 0 1 000000 0  100000 100000 0";
    struct Case {
        bool v9;
        std::string bits;
    } cases[] = {
        // empty flag 1, empty value, run-coder flag 1, run coder, numbers; the
        // run: marker 0, 1 and its length through the run coder (no bits).
        {false, "1 " + minusOne + " 1 " + runHeaderV2 + numbersV2 + " 01"},
        // The header fills six bytes exactly, so the rows need no alignment.
        {true, "1 1 " + runHeaderV9 + numbersV9 + " 01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v9 ? "V9" : "V2");
        Ref<ArrayAccessor<decore::blob_t>> a(new ArrayAccessor<decore::blob_t>(rows, nullptr));
        const auto got = Encode(CdfKind::Range, c.v9, a.get(), -1);
        const auto want = PackBits(c.bits);
        const std::size_t skip = c.v9 ? 4 : 0;
        ASSERT_EQ(got.size(), want.size() + skip);
        EXPECT_EQ(BitString(got.data() + skip, static_cast<int>(want.size()) * 8),
                  BitString(want.data(), static_cast<int>(want.size()) * 8));
        CDecodedBlock out;
        Decode(CdfKind::Range, c.v9, got, 3, out);
        EXPECT_TRUE(out.flags & kBlockAllNull);
    }
}

}  // namespace
