// Blob coding: goldens typed in from the layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/Compressor/CodingTestUtil.h"

namespace {

using namespace codingtest;

TEST(BlobCoding, RawValuesGolden) {
    // "abcde" and "xyz": eight bytes, too few to pay for a byte tree, so raw.
    const std::vector<decore::blob_t> rows = {decore::blob_t("abcde", 5), decore::blob_t("xyz", 3)};
    const std::vector<std::uint8_t> want = {
        0x4D, 0x00,              // first sum: the flags byte 0x20, plus the table's 16-bit halves 2 + 17 + 26
        0x62, 0x03,              // second sum: 5 + "abcde" + 3 + "xyz" = 866
        0x02, 0x00, 0x00, 0x00,  // table: two values,
        0x11, 0x00, 0x00, 0x00,  // the first at byte 17,
        0x1A, 0x00, 0x00, 0x00,  // the second at byte 26
        0x20,                    // no nulls, not Huffman, Var5(8) total bytes
        0x05, 'a', 'b', 'c', 'd', 'e', 0x00, 0x00, 0x00,  // Var7 length, whole words
        0x03, 'x', 'y', 'z', 0x00,
    };
    Ref<ArrayAccessor<decore::blob_t>> a(new ArrayAccessor<decore::blob_t>(rows, nullptr));
    EXPECT_EQ(Encode(CdfKind::Blob, true, a.get()), want);
}

}  // namespace
