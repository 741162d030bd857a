// Damaged columns: tiny fixtures with their exact errors, and every mutated
// or truncated coded column failing cleanly (decore::Exception) or decoding
// inside its buffers.
#include <gtest/gtest.h>

#include <random>

#include "engine/Compressor/bitCompr.h"
#include "engine/Decompressor/bitCompr.h"
#include "tests/engine/Compressor/CodingTestUtil.h"
#include "tests/engine/Decompressor/ShapeSamples.h"
#include "tests/engine/Decompressor/ValueSamples.h"
#include "tests/support/DamagedColumn.h"

namespace {

using namespace codingtest;

using namespace testsupport;  // the damaged-column suite

// Number columns.
struct NumberColumns {
    static constexpr DamagedColumn kColumns[] = {
        {"nl64 as-is flag", CdfKind::NL64, true, 1, "1 0 0 0 100000 100000 0", "asIsFlag in Numlen64 is not supported"},
        {"v2 repeat flag", CdfKind::NL32, false, 1, "1 0 0 0 1 100000 100000 0", "repeat flag in NumLen is not supported"},
        {"tree of 2^15 leaves", CdfKind::NL32, true, 1, "0 0 0 0 000001 000001 000001 010000 100000", "long huffman tree"},
        // full form, count 3, b = 3: root {1, 1}.
        {"duplicate child", CdfKind::NL32, false, 1, "0 0 1 000000 0 1 110000 100000 100 100 110 001 0 0 0", "Duplicates in huffman tree"},
        {"child number past the tree", CdfKind::NL32, false, 1, "0 0 1 000000 0 1 110000 100000 111 010 110 001 0 0 0", "Huffman tree overflow"},
        {"root named as child", CdfKind::NL32, false, 1, "0 0 1 000000 0 1 110000 100000 000 010 110 001 0 0 0", "Duplicates in huffman tree"},
        // compact form, count 3: the root names two leaves, node 1 is unreachable.
        {"compact shape with an orphan", CdfKind::NL32, true, 1, "0 0 1 000000 0 110000 100000 11 11 0 0 0", "Huffman tree overflow"},
        {"leaf width above 32", CdfKind::NL32, true, 1, "0 0 1 000000 0 100000 100001 100000 0", "bad huffman leaf width"},
        {"class beyond 127", CdfKind::NL32, true, 1, "0 0 1 000000 0 100000 000100 00000001", "bad numlen class"},
        {"null leaf outside the tree", CdfKind::NL32, true, 2, "0 1 010000 1 000000 0 010000 100000 11 0 1", "bad null leaf"},
        {"empty tree with rows", CdfKind::NL32, true, 3, "0 0 1 000000 0 000000 100000", "empty huffman tree"},
        {"range with null flag", CdfKind::Range, true, 1, "0 0 0 1 000000 1 000000 0 100000 100000 0", "nullFlag in range decompressor"},
        {"run coder with null flag", CdfKind::RleNL32, true, 1, "0 1 000000 1 000000 0 100000 100000 0", "null flag in refHeader"},
        {"run coder with multiplier", CdfKind::RleNL32, true, 1, "0 0 1 000000 1 100000 100000 100000 0", "mult flag in refHeader"},
        {"v2 run coder repeat flag", CdfKind::RleNL32, false, 1, "1 0 1 000000 0 1 100000 100000 0", "repeat flag in refHeader"},
        {"run coder tree of 2^15 leaves", CdfKind::RleNL32, true, 1, "0 0 1 000000 0 000001 000001 000001 010000", "long huffman refTree"},
        // RLE: run coder base 5 (one leaf), one value run: repeat 5 passes 3 rows.
        {"repeats past the rows", CdfKind::RleNL32, true, 3, "0 0 1 101000 0 100000 100000 0  0 0 1 000000 0 100000 100000 0", "extra repeats in rleNumLen"},
        {"rle64 repeats past the rows", CdfKind::RleNL64, true, 3, "0 0 1 101000 0 100000 100000 0  0 0 1 000000 0 100000 100000 0", "extra repeats in rleNumLen64"},
        // Range: run coder base 5 (one leaf), base-0 one-leaf number tree; one
        // empty run of 5 rows in a column of one row.
        {"range run past the rows", CdfKind::Range, true, 1, "0 1 0 0 1 101000 0 100000 100000 0  0 0 1 000000 0 100000 100000 0 01",
         "extra repeats in Range"},
        {"var5 of 8 groups", CdfKind::NL32, true, 1, "0 0 1 111111 111111 111111 111111 111111 111111 111111 111111 0", "corrupted Var5 value"},
        // 2^15 - 1 leaves of 32 bits: the shape alone passes the end.
        {"column ends inside the tree", CdfKind::NL32, true, 1, "0 0 1 000000 0 111111 111111 111110 000001 100000", "end of buffer"},
    };
};

INSTANTIATE_TYPED_TEST_SUITE_P(Numbers, DamagedColumnTest, NumberColumns);

// V2 NL32 rows of one bit each: base 0, two leaves (classes 0, 1), 29 header
// bits. Rows of six bits end 3 bits into byte 5; rows of four need 33 bits.
TEST(DamagedColumn, EndOfColumnChecks) {
    const std::string header = "0 0 1 000000 0 1 010000 100000 10 01 0 1";
    CDecodedBlock out;
    EXPECT_EQ(Decode(CdfKind::NL32, false, PackBits(header + "010101"), 6, out), 5);
    EXPECT_EQ(out.rowCount, 6);
    auto four = PackBits(header + "0101");
    four.resize(4);
    EXPECT_EQ(MessageOf([&] { Decode(CdfKind::NL32, false, four, 4, out); }), "corrupted compr buffer (bitPos)");
    auto many = PackBits(header + "0101");
    EXPECT_EQ(MessageOf([&] { Decode(CdfKind::NL32, false, many, 200, out); }), "end of buffer");
    EXPECT_EQ(MessageOf([&] { Decode(CdfKind::NL32, false, many, 20, out); }), "corrupted compr buffer (atomPos)");
    // The sums alone: too short for a V9 header.
    EXPECT_EQ(MessageOf([&] { Decode(CdfKind::NL32, true, std::vector<std::uint8_t>{0, 0}, 1, out); }), "end of buffer");
    out.rowCount = -1;
    EXPECT_EQ(MessageOf([&] {
        Ref<CDecompressor> d(CreateDecompressor(&KindGuid(CdfKind::NL32), false));
        d->SetSourceAndDecode(many.data(), static_cast<int>(many.size()), &out);
    }), "bad row count");
}

// An all-null column (shapes: the bits 1, 1) holds no row, so only the
// block's row count sizes its output: past what an output can hold it is
// refused before anything is allocated.
TEST(DamagedColumn, AllNullBlockBoundsItsRows) {
    for (CdfKind kind : {CdfKind::Line, CdfKind::Point}) {
        SCOPED_TRACE(static_cast<int>(kind));
        CDecodedBlock out;
        Decode(kind, false, PackBits("1 1"), 1000, out);
        EXPECT_EQ(out.flags & (kBlockHasNulls | kBlockAllNull), kBlockHasNulls | kBlockAllNull);
        auto* shapes = dynamic_cast<CDecodedShapes*>(out.extraStore.get());
        ASSERT_NE(shapes, nullptr);
        EXPECT_EQ(shapes->shapes.size(), 1000u);
        for (int rows : {1 << 24, 0x7FFFFFFF})
            EXPECT_EQ(MessageOf([&] { Decode(kind, false, PackBits("1 1"), rows, out); }), "bad row count") << rows;
    }
    // The same for values: an all-null double column of 2^27 rows would
    // take 1.1 GiB.
    CDecodedBlock out;
    const std::vector<std::uint8_t> allNull{0, 0, 0, 0, 1};
    Decode(CdfKind::Dbl, true, allNull, 1000, out);
    EXPECT_EQ(out.flags & kBlockAllNull, kBlockAllNull);
    EXPECT_EQ(MessageOf([&] { Decode(CdfKind::Dbl, true, allNull, 1 << 27, out); }), "bad row count");
}

std::vector<std::vector<std::uint8_t>> SampleColumns(CdfKind kind, bool v9, int& rows) {
    if (IsValueKind(kind)) return ValueSampleColumns(kind, v9, rows);
    if (IsShapeKind(kind)) return ShapeSampleColumns(kind, v9, rows);
    std::mt19937 rng(11);
    rows = 300;
    std::vector<std::vector<std::uint8_t>> cols;
    for (int variant = 0; variant < 3; ++variant) {
        std::vector<std::uint8_t> nulls(rows, 0);
        if (kind == CdfKind::Range || kind == CdfKind::Zip) {
            std::vector<decore::blob_t> blobs(rows);
            for (int i = 0; i < rows; ++i) {
                std::int32_t v[4];
                for (auto& x : v) x = variant == 0 ? static_cast<std::int32_t>(rng()) : static_cast<std::int32_t>(rng() % 40);
                if (kind == CdfKind::Range) {
                    v[1] = v[0] + 5;
                    v[3] = v[2] + 3;
                    if (variant == 2 && i % 5 == 0) v[0] = -1;
                }
                nulls[i] = variant == 1 && i % 9 < 3;
                blobs[i] = decore::blob_t(v, 16);
            }
            Ref<ArrayAccessor<decore::blob_t>> a(new ArrayAccessor<decore::blob_t>(blobs, &nulls));
            cols.push_back(Encode(kind, v9, a.get(), kind == CdfKind::Range ? -1 : 0x7FFFFFFFFFFFFFFFll));
        } else {
            std::vector<std::int64_t> vals(rows);
            for (auto& x : vals) x = variant == 0 ? static_cast<std::int64_t>(rng()) * 77777 : static_cast<std::int64_t>(rng() % 5);
            for (int i = 0; i < rows; ++i) nulls[i] = variant == 2 && i % 4 == 0;
            if (kind == CdfKind::NL64 || kind == CdfKind::RleNL64) {
                Ref<ArrayAccessor<std::int64_t>> a(new ArrayAccessor<std::int64_t>(vals, &nulls));
                cols.push_back(Encode(kind, v9, a.get()));
            } else {
                std::vector<int> v32(vals.begin(), vals.end());
                Ref<ArrayAccessor<int>> a(new ArrayAccessor<int>(v32, &nulls));
                cols.push_back(Encode(kind, v9, a.get()));
            }
        }
    }
    return cols;
}

// The sanitizer build runs many times slower: it tries fewer cuts and flips
// of the same kinds (every cut near the end, every seventh before it).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kFlipRounds = 40;
constexpr std::size_t kCutStep = 7;
#else
constexpr int kFlipRounds = 300;
constexpr std::size_t kCutStep = 1;
#endif

// Prefixes and random bit flips: decoding either succeeds or raises
// decore::Exception; the sanitizer build proves no access leaves the buffers.
TEST(DamagedColumn, TruncatedAndMutatedColumnsFailCleanly) {
    std::mt19937 rng(99);
    for (CdfKind kind : {CdfKind::NL32, CdfKind::NL64, CdfKind::RleNL32, CdfKind::RleNL64, CdfKind::Range, CdfKind::Zip,
                         CdfKind::Word, CdfKind::RleWord, CdfKind::Symbol, CdfKind::RleSymbol, CdfKind::SepSymbol,
                         CdfKind::FreqWord, CdfKind::RleFreqWord, CdfKind::Blob, CdfKind::Time, CdfKind::Fix, CdfKind::Dbl, CdfKind::Point, CdfKind::Point64,
                         CdfKind::Line, CdfKind::Line64, CdfKind::SepLine, CdfKind::SepLine64, CdfKind::BBox,
                         CdfKind::BBox64}) {
        for (bool v9 : {false, true}) {
            if (!v9 && CompressionKindOf(kind).v2Message) continue;
            SCOPED_TRACE(std::string(CompressionKindOf(kind).name) + (v9 ? " V9" : " V2"));
            int rows = 0;
            for (const auto& col : SampleColumns(kind, v9, rows)) {
                int failures = 0, cuts = 0;
                for (std::size_t len = 0; len < col.size(); len += len + 16 >= col.size() ? 1 : kCutStep) {
                    ++cuts;
                    std::vector<std::uint8_t> cut(col.begin(), col.begin() + static_cast<std::ptrdiff_t>(len));
                    CDecodedBlock out;
                    try {
                        Decode(kind, v9, cut, rows, out);
                    } catch (const decore::Exception&) {
                        ++failures;
                    }
                }
                // Every byte of a column carries coded bits: each prefix fails.
                // With unary repeat counts (V2 Word, Symbol, FreqWord) the frame accepts a
                // column one bit short, so a last byte that holds only the
                // closing 0 of the last count may be cut unnoticed.
                const bool unary = !v9 && (kind == CdfKind::Word || kind == CdfKind::Symbol || kind == CdfKind::FreqWord);
                EXPECT_GE(failures, cuts - (unary ? 1 : 0));
                for (int round = 0; round < kFlipRounds; ++round) {
                    std::vector<std::uint8_t> bad = col;
                    const int flips = 1 + static_cast<int>(rng() % 3);
                    for (int k = 0; k < flips; ++k) bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                    CDecodedBlock out;
                    try {
                        Decode(kind, v9, bad, rows, out);
                    } catch (const decore::Exception&) {
                    }
                }
            }
        }
    }
}

// The bit coding inside a host stream: raw or runs, whichever is smaller.
TEST(BitCoding, RawOrCodedSwitch) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bits;  // one byte per bit
        bool coded;
    };
    std::vector<Case> cases = {
        {"17 zeros", std::vector<std::uint8_t>(17, 0), true},
        {"16 zeros", std::vector<std::uint8_t>(16, 0), false},
        {"alternating", {0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, false},
        {"long runs", {}, true},
        {"no bits", {}, false},
        {"one bit set", {1}, false},
    };
    for (int i = 0; i < 3000; ++i) cases[3].bits.push_back((i / 700) & 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.bits.size());
        std::vector<std::uint8_t> packed((n + 7) / 8 + 1, 0);
        for (int i = 0; i < n; ++i) packed[i / 8] |= static_cast<std::uint8_t>(c.bits[i] << (i % 8));
        packed.back() = 0xFF;  // bits of a partial last byte beyond n are ignored
        BitCompressor bc;
        const std::uint64_t estimate = bc.Analyze(packed.data(), n);
        EXPECT_EQ(bc.IsCoded(), c.coded);
        if (c.name == std::string("17 zeros")) {
            EXPECT_EQ(estimate, 16u);
        }
        if (!c.coded) {
            EXPECT_EQ(estimate, static_cast<std::uint64_t>(n) + 1);
        }
        Ref<CdfBufStream> s(CdfBufStream::Create(false));
        s->Reserve(1000);
        bc.WriteHeader(s.get());
        bc.WriteBody(s.get());
        s->WriteBits(0x5, 3);  // host data behind the body
        s->Finish();
        std::vector<std::uint8_t> copy(s->GetData(), s->GetData() + s->GetLength());
        copy.resize(copy.size() + CBitReader::kPadding, 0);
        CBitReader r;
        r.Attach(copy.data(), static_cast<std::uint32_t>(s->GetLength()), false);
        CBitDecompressor bd;
        bd.ReadHeader(r);
        EXPECT_EQ(bd.IsCoded(), c.coded);
        bd.Decode(r, n);
        std::int32_t ones = -1;
        const std::uint8_t* got = bd.GetBuffer(&ones);
        int want = 0;
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(got[i], c.bits[i]) << i;
            want += c.bits[i];
        }
        EXPECT_EQ(ones, want);
        EXPECT_EQ(r.ReadBits(3), 5u);
    }
}

TEST(BitCoding, ReaderErrors) {
    {
        auto bytes = PackBits("1 0");
        bytes.resize(bytes.size() + CBitReader::kPadding, 0);
        CBitReader r;
        r.Attach(bytes.data(), 1, false);
        CBitDecompressor bd;
        EXPECT_EQ(MessageOf([&] { bd.ReadHeader(r); }), "multibit not supported");
    }
    // Coded, first value 0, run coder base 9 (one leaf): one run of 10 bits.
    auto bytes = PackBits("1 1 0  0 0 1 100100 0 100000 100000 0");
    bytes.resize(bytes.size() + CBitReader::kPadding, 0);
    CBitReader r;
    r.Attach(bytes.data(), 4, false);
    CBitDecompressor bd;
    bd.ReadHeader(r);
    EXPECT_EQ(MessageOf([&] { bd.Decode(r, 9); }), "Extra repeats in BitCompressorStream");
}

}  // namespace
