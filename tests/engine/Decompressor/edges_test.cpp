// Edge cases of single codings that the round-trip harness does not pin.
#include <gtest/gtest.h>

#include <limits>

#include "engine/Compressor/hufftree.h"
#include "tests/engine/Compressor/CodingTestUtil.h"

namespace {

using namespace codingtest;

// Pins single points of the codings: variable-length numbers in the bit reader, the depth limit of
// Huffman codes, and the null and run handling of delta, Zip and Range columns. The column tests
// pass an accessor through Encode and Decode, then look at the raw values and at the null bytes
// behind them; refusals are checked by their message. Buffers read directly by CBitReader are
// grown by kPadding zero bytes, while the length given to Attach leaves that padding out.
TEST(BitReader, Var5RoundTrip) {
    // 31 and 1023 are the largest values of one and two five-bit groups; 32 and 1024 each need one
    // group more.
    const std::uint64_t values[] = {0, 1, 31, 32, 33, 1023, 1024, 0x7FFFFFFF, 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull, 1ull << 40};
    Ref<CdfBufStream> s(CdfBufStream::Create(false));
    s->Reserve(256);
    for (std::uint64_t v : values) {
        // Only values that fit 32 bits are written in the short form as well. The reading loop
        // must repeat this test in the same order, since nothing in the stream marks which form
        // comes next.
        if (v <= 0xFFFFFFFFu) s->WriteVar5(static_cast<std::uint32_t>(v));
        s->WriteVar5_64(v);
    }
    // Six closing bits show that the reader stops exactly at the end of the last number.
    s->WriteBits(0x2A, 6);
    s->Finish();
    std::vector<std::uint8_t> copy(s->GetData(), s->GetData() + s->GetLength());
    copy.resize(copy.size() + CBitReader::kPadding, 0);
    CBitReader r;
    r.Attach(copy.data(), static_cast<std::uint32_t>(s->GetLength()), false);
    for (std::uint64_t v : values) {
        if (v <= 0xFFFFFFFFu) {
            EXPECT_EQ(r.ReadVar5(), v);
        }
        EXPECT_EQ(r.ReadVar5_64(), v);
    }
    EXPECT_EQ(r.ReadBits(6), 0x2Au);
}

TEST(BitReader, Var5ArrayCountIsChecked) {
    auto ok = PackBits("110000 100000 010000 110000");  // 3: 1, 2, 3
    ok.resize(ok.size() + CBitReader::kPadding, 0);
    CBitReader r;
    // Four groups of six bits fill exactly 3 bytes.
    r.Attach(ok.data(), 3, false);
    std::vector<std::uint32_t> v;
    r.ReadVar5Array(v);
    EXPECT_EQ(v, (std::vector<std::uint32_t>{1, 2, 3}));
    // Six groups give 30 one bits and the seventh adds 3 above them: a count of 4294967295 with no
    // entries behind it, which must end in an error.
    auto huge = PackBits("111111 111111 111111 111111 111111 111111 110000");
    huge.resize(huge.size() + CBitReader::kPadding, 0);
    r.Attach(huge.data(), 6, false);
    EXPECT_EQ(MessageOf([&] { r.ReadVar5Array(v); }), "end of buffer");
}

TEST(CHuffTree, CodesLongerThan24BitsAreRefused) {
    // Fibonacci weights give a comb of depth n - 1.
    std::vector<std::uint32_t> w(30);
    w[0] = w[1] = 1;
    // Each weight is the sum of the two before it, so every merge joins the tree built so far with
    // one more leaf.
    for (std::size_t i = 2; i < w.size(); ++i) w[i] = w[i - 1] + w[i - 2];
    CHuffTree t;
    // 26 leaves need a code of 25 bits, one too many; 25 leaves reach the limit of 24. The same
    // tree object is built again after the refusal, so a failed Build must leave it usable.
    EXPECT_EQ(MessageOf([&] { t.Build(w.data(), 26); }), "huffman code too long");
    EXPECT_NO_THROW(t.Build(w.data(), 25));
    EXPECT_EQ(t.MaxDepth(), 24);
}

// V9 delta column with nulls: null rows hold the running value of the rows
// before them and leave the running sum undisturbed.
TEST(NumLenDecoder, NullRowsHoldTheRunningValue) {
    // Null rows hold 0 in the input, so the 10 in row 1 and the 30 in rows 4 and 5 can only come
    // from the running value.
    const std::vector<int> values = {10, 0, 20, 30, 0, 0, 40, 50, 60, 70};
    const std::vector<std::uint8_t> nulls = {0, 1, 0, 0, 1, 1, 0, 0, 0, 0};
    Ref<ArrayAccessor<int>> a(new ArrayAccessor<int>(values, &nulls));
    const auto bytes = Encode(CdfKind::NL32, true, a.get());
    CDecodedBlock out;
    Decode(CdfKind::NL32, true, bytes, 10, out);
    const auto* v = reinterpret_cast<const std::int32_t*>(out.values.GetData());
    const std::int32_t want[10] = {10, 10, 20, 30, 30, 30, 40, 50, 60, 70};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(v[i], want[i]) << i;
    EXPECT_EQ(out.flags, kBlockHasNulls | kBlockV9);
}

TEST(ZipCoding, NullNumbersByValueWithNegativeHighWord) {
    std::vector<decore::blob_t> blobs;
    const std::int32_t pairs[3][2] = {{0, 5}, {7, 0}, {0, 0}};
    for (auto& p : pairs) blobs.emplace_back(p, 8);
    blobs.emplace_back(pairs[0], 4);  // too short: both numbers null
    Ref<ArrayAccessor<decore::blob_t>> a(new ArrayAccessor<decore::blob_t>(blobs, nullptr));
    for (bool v9 : {false, true}) {
        SCOPED_TRACE(v9);
        // The low 32 bits of this null value are 0, so numbers equal to 0 become null. The set top
        // bit makes the whole value negative and must not disturb that match.
        const auto bytes = Encode(CdfKind::Zip, v9, a.get(), static_cast<std::int64_t>(0x8000000000000000ull));
        CDecodedBlock out;
        Decode(CdfKind::Zip, v9, bytes, 4, out);
        ASSERT_EQ(out.valueKind, 12);
        ASSERT_EQ(out.stride, 8);
        // Four rows of 8 bytes put the null bytes at 32, one per number: number k of row r is at
        // 2r + k.
        const BYTE* nb = out.values.GetData() + 32;
        const std::uint8_t want[8] = {1, 0, 0, 1, 1, 1, 1, 1};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(nb[i] != 0, want[i] != 0) << i;
        std::int32_t second;
        std::memcpy(&second, out.values.GetData() + 4, 4);
        // The 5 beside a null first number must survive, as nulls belong to single numbers and not
        // to whole rows.
        EXPECT_EQ(second, 5);
    }
}

TEST(ZipCoding, RunsSpanTheNumbersOfValues) {
    // (7, 7), (7, 9): numbers 7, 7, 7, 9 are a run of 7 (repeat 2) and a run of 9.
    std::vector<decore::blob_t> blobs;
    const std::int32_t pairs[2][2] = {{7, 7}, {7, 9}};
    for (auto& p : pairs) blobs.emplace_back(p, 8);
    Ref<ArrayAccessor<decore::blob_t>> a(new ArrayAccessor<decore::blob_t>(blobs, nullptr));
    const auto zip = Encode(CdfKind::Zip, true, a.get());
    // Run coder {2, 0}: base 1, classes 1 (code 1) and 3 (code 0). Values
    // in the delta form 7 (class 9, code 0, payload 1), 2 (class 4, code 1).
    const auto header = PackBits("0 0 1 100000 0 010000 010000 11 11 10  0 0 0 0 010000 001000 11 1001 0010");
    const auto body = PackBits("0 1 1  1 0");
    std::vector<std::uint8_t> want = {0, 0, 0, 0};
    unsigned hs = 0, bs = 0;
    for (auto b : header) hs += b;
    for (auto b : body) bs += b;
    // The first two bytes are the sum of the header bytes, low byte first, and the third is the
    // sum of the body, whose five bits fill one byte. The fourth stays 0.
    want[0] = static_cast<std::uint8_t>(hs);
    want[1] = static_cast<std::uint8_t>(hs >> 8);
    want[2] = static_cast<std::uint8_t>(bs);
    want.insert(want.end(), header.begin(), header.end());
    want.insert(want.end(), body.begin(), body.end());
    EXPECT_EQ(zip, want);
    CDecodedBlock out;
    Decode(CdfKind::Zip, true, zip, 2, out);
    const auto* v = reinterpret_cast<const std::int32_t*>(out.values.GetData());
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(v[1], 7);
    EXPECT_EQ(v[2], 7);
    EXPECT_EQ(v[3], 9);
    EXPECT_EQ(out.flags, kBlockV9);
}

TEST(RangeCoding, EmptyRowsNeedAnEmptyValue) {
    std::vector<decore::blob_t> blobs(3);
    const std::int32_t row[4] = {1, 2, 3, 4};
    blobs[0] = decore::blob_t(row, 16);
    blobs[2] = decore::blob_t(row, 16);
    // Row 1 is null and Encode is given no null value below, so the coder has nothing to write for
    // it and must refuse.
    const std::vector<std::uint8_t> nulls = {0, 1, 0};
    Ref<ArrayAccessor<decore::blob_t>> a(new ArrayAccessor<decore::blob_t>(blobs, &nulls));
    EXPECT_EQ(MessageOf([&] { Encode(CdfKind::Range, true, a.get()); }), "Range: empty value is not specified");
}

TEST(RangeCoding, RowNumbersAndEmptyRuns) {
    // Adjacent full rows give a first number 0; equal lengths a fourth number 1.
    std::vector<decore::blob_t> blobs;
    // A row is two pairs, and -9 as the first number of a pair makes that pair empty whatever its
    // second number is. Rows 2 and 3 are empty throughout, row 4 only in its second pair.
    const std::int32_t rows[5][4] = {{1, 4, 10, 13}, {5, 8, 20, 23}, {-9, 0, -9, 0}, {-9, 0, -9, 0}, {9, 9, -9, 0}};
    for (auto& r : rows) blobs.emplace_back(r, 16);
    Ref<ArrayAccessor<decore::blob_t>> a(new ArrayAccessor<decore::blob_t>(blobs, nullptr));
    for (bool v9 : {false, true}) {
        SCOPED_TRACE(v9);
        // The value is -9 extended to 64 bits, matching the marker in the rows.
        const auto bytes = Encode(CdfKind::Range, v9, a.get(), static_cast<std::int64_t>(0xFFFFFFFFFFFFFFF7ull));
        CDecodedBlock out;
        Decode(CdfKind::Range, v9, bytes, 5, out);
        const auto* v = reinterpret_cast<const std::int32_t*>(out.values.GetData());
        // Five rows of 16 bytes come before the null bytes.
        const BYTE* nb = out.values.GetData() + 80;
        for (int r = 0; r < 5; ++r)
            for (int k = 0; k < 4; ++k) {
                const bool empty = r == 2 || r == 3 || (r == 4 && k >= 2);
                EXPECT_EQ(nb[4 * r + k] != 0, empty) << r << "," << k;
                if (!empty) {
                    EXPECT_EQ(v[4 * r + k], rows[r][k]) << r << "," << k;
                }
            }
        // The mask drops the version bit, which differs between the two passes; some nulls but not
        // all are expected in both.
        EXPECT_EQ(out.flags & (kBlockHasNulls | kBlockAllNull), kBlockHasNulls);
    }
}

}  // namespace
