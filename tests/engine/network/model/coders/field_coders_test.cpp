// Integer column decoders: class codes, parameter records, dictionaries,
// skipping, and damaged columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/network/model/coders/FieldCoders.h"
#include "tests/engine/network/model/coders/IntColumnBits.h"

namespace {

using coderbits::Bits;
using coderbits::Failure;
using coderbits::IntColumn;
using coderbits::IntColumnSpec;
using coderbits::StreamOf;
using namespace netcoders;

std::int32_t ReadOne(CFieldCoder& coder, bool* isNull = nullptr) {
    std::int32_t v = 0;
    CCodedValue value;
    value.dest = &v;
    coder.Read(value);
    EXPECT_EQ(value.bits, 32u);
    if (isNull) *isNull = value.isNull;
    return v;
}

// Class codes of a one-leaf tree: the stored record has a base of 0, so
// each value is the difference itself.
TEST(FieldCoders, ClassCodesDecodeToTheirDifferences) {
    struct Case {
        std::uint32_t code;
        const char* extra;
        std::int32_t value;
    };
    const Case cases[] = {{0, "", 0},   {1, "", 1},    {2, "", -2},   {3, "", -1},  {8, "0", 4},
                          {8, "1", 6},  {9, "0", 5},   {9, "1", 7},   {10, "0", -6}, {10, "1", -8},
                          {11, "1", -7}, {13, "10", 11}, {13, "01", 13}, {14, "11", -16}};
    for (const Case& c : cases) {
        // repeat 0, no null, base V5 0, no scale, tree only; tree n = 1 of
        // 4-bit leaves holding the class code; then the extra bits.
        Bits b;
        b.S("0 0 1").V(0).S("0 1").N(1, 32).N(4, 32).N(c.code, 4).S(c.extra);
        auto s = StreamOf(b);
        CDeltaFieldCoder coder;
        coder.SetStream(s.get());
        coder.Begin();
        EXPECT_EQ(ReadOne(coder), c.value) << "code " << c.code << " extra " << c.extra;
        EXPECT_TRUE(coder.End());
    }
}

TEST(FieldCoders, ParameterRecordBitsInOrder) {
    CIntCoderParams p;
    p.Repeat = true;
    p.HasNull = true;
    p.Null = 33;  // two groups
    p.HasScale = true;
    p.Scale = 10;
    p.TreeOnly = true;
    CBitStream w(0);
    w.OpenMemory(256, 16);
    p.Write(w);
    w.Finish();
    w.RewindForRead();
    w.Seek(0);
    // 1 | 1 00001 1 00001 0 | 0 | 1 01010 0 | 1
    const Bits expected = Bits().S("1 1 10000 1 10000 0 0 1 01010 0 1");
    for (bool bit : expected.Raw()) EXPECT_EQ(w.ReadBitValue(), bit ? 1u : 0u);
    w.Seek(0);
    CIntCoderParams q;
    q.Base = 77;  // absent: kept
    q.Read(w);
    EXPECT_TRUE(q.Repeat && q.HasNull && q.HasScale && q.TreeOnly && !q.HasBase);
    EXPECT_EQ(q.Null, 33u);
    EXPECT_EQ(q.Scale, 10u);
    EXPECT_EQ(q.Base, 77u);
}

std::vector<std::uint64_t> Signed(std::initializer_list<std::int64_t> v) {
    std::vector<std::uint64_t> out;
    for (std::int64_t x : v) out.push_back(static_cast<std::uint64_t>(x));
    return out;
}

// Every combination of repeat, base, scale, null and dictionary against the
// layout's encoder; with Skip at every third value.
TEST(FieldCoders, ColumnsDecodeUnderEveryParameterCombination) {
    std::mt19937 rng(3);
    std::vector<std::uint64_t> values = Signed({5, 5, 7, -3, -3, -3, 0, 2147483647, -2147483647 - 1, 1, 1, 64, 65, 63});
    for (int k = 0; k < 200; ++k) values.push_back(static_cast<std::uint32_t>(rng() % 1000));
    for (int mask = 0; mask < 32; ++mask) {
        IntColumnSpec spec;
        spec.repeat = mask & 1;
        spec.hasBase = mask & 2;
        spec.base = static_cast<std::uint32_t>(-100);
        spec.hasScale = mask & 4;
        spec.scale = 3;
        spec.treeOnly = mask & 8;
        spec.hasNull = mask & 16;
        spec.null = static_cast<std::uint32_t>(spec.hasScale ? 21 : 7);  // the delivered 7 (scaled: 7 * 3)
        const Bits b = IntColumn(spec, values);
        for (int skipping = 0; skipping < 2; ++skipping) {
            auto s = StreamOf(b);
            CDeltaFieldCoder coder;
            coder.SetStream(s.get());
            coder.Begin();
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (skipping && i % 3 == 1) {
                    coder.Skip();
                    continue;
                }
                bool isNull = false;
                const std::uint32_t want = static_cast<std::uint32_t>(values[i]) * (spec.hasScale ? 3u : 1u);
                ASSERT_EQ(static_cast<std::uint32_t>(ReadOne(coder, &isNull)), want) << mask << " at " << i;
                EXPECT_EQ(isNull, spec.hasNull && want == spec.null) << mask << " at " << i;
            }
            EXPECT_TRUE(coder.End());
        }
    }
}

// Long columns decode through a look-up table once warmed up: bulk reads in
// any chunking, single reads and skips give the values of the bits, also
// where codes run past the table (long comb codes, many raw bits).
// count values of a first-version integer column read in bulk, in chunks
// of the given sizes and then the rest.
std::vector<std::uint32_t> ReadInChunks(const Bits& b, std::size_t count, std::initializer_list<std::size_t> chunks,
                                        bool bulkForm = false) {
    auto s = StreamOf(b);
    CDeltaFieldCoder bulk;
    bulk.SetBulk(bulkForm);
    bulk.SetStream(s.get());
    bulk.Begin();
    std::vector<std::uint32_t> got(count);
    std::size_t at = 0;
    for (std::size_t chunk : chunks) {
        const std::size_t n = std::min(chunk, got.size() - at);
        bulk.ReadUInt32s(got.data() + at, n);
        at += n;
    }
    bulk.ReadUInt32s(got.data() + at, got.size() - at);
    return got;
}

TEST(FieldCoders, LongColumnsDecodeAlikeInBulkSinglyAndSkipping) {
    std::mt19937 rng(11);
    std::vector<std::uint64_t> values;
    for (int k = 0; k < 9000; ++k) {
        const std::uint32_t width = rng() % 100 < 90 ? rng() % 4 : rng() % 32;
        const std::int64_t magnitude = static_cast<std::int64_t>(rng() & ((std::uint64_t{1} << width) - 1));
        values.push_back(static_cast<std::uint32_t>(rng() % 2 ? magnitude : -magnitude));
        if (rng() % 10 == 0) values.push_back(values.back());
    }
    for (int mask = 0; mask < 16; ++mask) {
        IntColumnSpec spec;
        spec.repeat = mask & 1;
        spec.hasBase = mask & 2;
        spec.base = 77;
        spec.hasScale = mask & 4;
        spec.scale = 5;
        spec.treeOnly = mask & 8;
        const Bits b = IntColumn(spec, values);
        std::vector<std::uint32_t> want;
        for (std::uint64_t v : values) want.push_back(static_cast<std::uint32_t>(v) * (spec.hasScale ? 5u : 1u));

        EXPECT_EQ(ReadInChunks(b, want.size(), {1, 7, 64, 1000, 3000, 1, 63, 65}), want) << mask;

        auto t = StreamOf(b);
        CDeltaFieldCoder single;
        single.SetStream(t.get());
        single.Begin();
        for (std::size_t i = 0; i < want.size(); ++i) {
            if (i % 5 == 3) {
                single.Skip();
                continue;
            }
            ASSERT_EQ(static_cast<std::uint32_t>(ReadOne(single)), want[i]) << mask << " at " << i;
        }
    }
}

TEST(FieldCoders, RepeatCostsOneBitPerEqualValue) {
    IntColumnSpec spec;
    spec.repeat = true;
    const Bits one = IntColumn(spec, Signed({9}));
    const Bits many = IntColumn(spec, Signed({9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(many.Size() - one.Size(), 5u);
}

// With a base and repeat, a repeat after a skip gives the skipped value.
TEST(FieldCoders, RepeatAfterSkipGivesTheSkippedValue) {
    IntColumnSpec spec;
    spec.repeat = true;
    spec.hasBase = true;
    spec.base = 10;
    auto s = StreamOf(IntColumn(spec, Signed({12, 40, 40, 3})));
    CDeltaFieldCoder coder;
    coder.SetStream(s.get());
    coder.Begin();
    EXPECT_EQ(ReadOne(coder), 12);
    coder.Skip();
    EXPECT_EQ(ReadOne(coder), 40);
    EXPECT_EQ(ReadOne(coder), 3);
}

TEST(FieldCoders, PackedAndRawColumnsReadVarHeadersAndWordDictionaries) {
    IntColumnSpec spec;
    spec.treeOnly = false;
    spec.fixedTree = false;
    spec.typedDictionary = false;
    const std::vector<std::uint64_t> values = Signed({1, 1000, -5, 1000, 0, 77});
    {
        auto s = StreamOf(IntColumn(spec, values));
        CPackedFieldCoder coder;
        coder.SetStream(s.get());
        coder.Begin();
        std::uint32_t out[6];
        coder.ReadUInt32s(out, 6);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], static_cast<std::uint32_t>(values[i]));
    }
    spec.width = 64;
    const std::vector<std::uint64_t> wide = {1, 1ull << 40, (1ull << 40) + 3, ~0ull, 5, 0x8000000000000000ull};
    auto s = StreamOf(IntColumn(spec, wide));
    CRawFieldCoder coder;
    coder.SetStream(s.get());
    coder.Begin();
    for (std::uint64_t want : wide) {
        std::uint64_t v = 0;
        CCodedValue value;
        value.dest = &v;
        coder.Read(value);
        EXPECT_EQ(value.bits, 64u);
        EXPECT_EQ(v, want);
    }
}

// Differences of every bit length, the sign and width limits among them:
// the look-up table (short codes with their raw bits, or walks on from a
// node) and the tree decode the same values, in bulk and one at a time.
TEST(FieldCoders, DifferencesOfEveryLengthDecodeAlikeThroughTable) {
    // Lengths spread widely (most long ones behind long codes), or a few
    // lengths about 2^31 (all of them with short codes).
    for (int width : {32, 64})
    for (bool few : {false, true}) {
        std::mt19937_64 rng(width + few);
        std::vector<std::uint64_t> values;
        std::uint64_t v = 0;
        const std::uint64_t limits[] = {0, 1, 0x7FFFFFFFull, 0x80000000ull, 0xFFFFFFFFull, 0x100000000ull,
                                        0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, ~0ull};
        const int lengths[] = {31, 32, 33};
        for (int k = 0; k < 5000; ++k) {
            // Mostly short differences, so that short codes lead the tree.
            const int bits = few ? lengths[rng() % 3]
                             : rng() % 4 != 0 ? static_cast<int>(rng() % 6)
                                              : static_cast<int>(rng() % (width + 1));
            std::uint64_t d = bits == 0 ? 0 : rng() >> (64 - bits);
            if (rng() % 2) d = 0 - d;
            if (k % 97 == 0 && !few) d = limits[(k / 97) % 9];
            v += d;
            if (width == 32) v &= 0xFFFFFFFFull;
            values.push_back(v);
        }
        for (int mask = 0; mask < 4; ++mask) {
            IntColumnSpec spec;
            spec.width = width;
            spec.hasBase = mask & 1;
            spec.base = 12345;
            spec.treeOnly = mask & 2;
            spec.fixedTree = width == 32;
            spec.typedDictionary = width == 32;
            const Bits b = IntColumn(spec, values);
            if (width == 32) {
                std::vector<std::uint32_t> want(values.begin(), values.end());
                EXPECT_EQ(ReadInChunks(b, want.size(), {100, 3, 64, 1500}), want) << "bulk, form " << mask;
                auto t = StreamOf(b);
                CDeltaFieldCoder single;
                single.SetStream(t.get());
                single.Begin();
                for (std::size_t i = 0; i < want.size(); ++i)
                    ASSERT_EQ(static_cast<std::uint32_t>(ReadOne(single)), want[i]) << "single, form " << mask << " at " << i;
            } else {
                auto s = StreamOf(b);
                CRawFieldCoder coder;
                coder.SetStream(s.get());
                coder.Begin();
                for (std::size_t i = 0; i < values.size(); ++i) {
                    std::uint64_t got = 0;
                    CCodedValue value;
                    value.dest = &got;
                    coder.Read(value);
                    ASSERT_EQ(got, values[i]) << "64-bit, form " << mask << " at " << i;
                }
            }
        }
    }
}

TEST(FieldCoders, VariableDictionaryEntriesAreClassCodes) {
    // repeat 0, no null, no base, no scale, dictionary; tree n = 2 (leaf
    // values 0 and 1), a dictionary of 2 variable entries: 4 bits (code 9)
    // and 8 bits (code 3), total 2 bytes. Codes: leaf 1 (bit 1) = 3, then
    // leaf 0 (bit 0) = 9 with extra bit 1.
    Bits b;
    b.S("0 0 0 0 0").N(2, 32).N(1, 32).N(1, 2).N(2, 2).N(0, 1).N(1, 1);
    b.V(2).B(false).V(2).B(false).V(4).N(9, 4).B(false).V(4).N(3, 8);
    b.S("1").S("0 1");
    auto s = StreamOf(b);
    CDeltaFieldCoder coder;
    coder.SetStream(s.get());
    coder.Begin();
    EXPECT_EQ(ReadOne(coder), -1);      // 0 + (-1)
    EXPECT_EQ(ReadOne(coder), -1 + 7);  // + (5 + 2)
}

// Damaged columns fail with the archive exception and never read or
// allocate beyond the stream.
TEST(FieldCoders, DamagedColumnsAreRefused) {
    struct Case {
        const char* name;
        Bits bits;
        const char* begin;
        const char* read;
    };
    std::vector<Case> cases;
    // The tree's leaf 1 indexes a dictionary of one entry.
    cases.push_back({"index outside dictionary",
                     Bits().S("00000").N(2, 32).N(1, 32).N(1, 2).N(2, 2).N(0, 1).N(1, 1).V(1).B(true).V(4).S("1"), "",
                     "archive 5"});
    // Entries of 16 bits with a declared total of 1 byte.
    cases.push_back({"entries over the total",
                     Bits().S("00000").N(1, 32).N(1, 32).N(0, 1).V(1).B(false).V(1).B(false).V(16).N(0, 16),
                     "archive 5", ""});
    // A length step below zero.
    cases.push_back({"negative entry length",
                     Bits().S("00000").N(1, 32).N(1, 32).N(0, 1).V(1).B(false).V(4).B(true).V(8).N(0, 8),
                     "archive 5", ""});
    // A dictionary entry of 40 bits as a class code.
    cases.push_back({"class code over 32 bits",
                     Bits().S("00000").N(1, 32).N(1, 32).N(0, 1).V(1).B(false).V(5).B(false).V(40).N(0, 40), "",
                     "archive 5"});
    // A count of 2^30 words in a stream of a few words.
    cases.push_back({"word count over the stream", Bits().S("00000").N(1, 32).N(1, 32).N(0, 1).V(1u << 30).B(true),
                     "archive 5", ""});
    // Class code 35 * 4 asks for 34 extra bits.
    cases.push_back({"extra bits over the width", Bits().S("00001").N(1, 32).N(8, 32).N(136, 8).N(0, 40), "",
                     "not supported"});
    for (const Case& c : cases) {
        auto s = StreamOf(c.bits);
        CDeltaFieldCoder coder;
        coder.SetStream(s.get());
        EXPECT_EQ(Failure([&] { coder.Begin(); }), c.begin) << c.name;
        if (*c.begin == 0) {
            EXPECT_EQ(Failure([&] { ReadOne(coder); }), c.read) << c.name;
        } else {
            EXPECT_EQ(Failure([&] { ReadOne(coder); }), "engine -16") << c.name << ": no reader after a failed Begin";
        }
    }
}

// Columns whose differences mostly carry raw bits past the look-up table
// (coordinate-like: 6 to 20 significant bits) decode in bulk through a
// branch-free top-up of the window when the decoder is set to; rare zero,
// long-code and wide differences leave that path. Bulk reads in any
// chunking, in either form, give the values, and a bulk read of a cut
// column fails as the single reads do.
TEST(FieldCoders, ColumnsOfMostlyRawBitsDecodeAlikeInBulk) {
    std::mt19937 rng(5);
    std::vector<std::uint64_t> values;
    std::uint32_t v = 0;
    for (int k = 0; k < 6000; ++k) {
        const std::uint32_t pick = rng() % 100;
        const std::uint32_t width = pick < 2 ? 0 : pick < 4 ? 24 + rng() % 8 : 6 + rng() % 15;
        const std::uint32_t d = width == 0 ? 0 : (rng() & ((1u << width) - 1)) | (1u << (width - 1));
        v += rng() % 2 ? d : 0u - d;
        values.push_back(v);
    }
    // Only steps of 25 to 31 bits: few classes, so short codes carry more
    // raw bits than one top-up leaves in the window.
    std::vector<std::uint64_t> wide;
    for (int k = 0; k < 3000; ++k) {
        const std::uint32_t width = 25 + rng() % 7;
        const std::uint32_t d = (rng() & ((1u << width) - 1)) | (1u << (width - 1));
        v += rng() % 2 ? d : 0u - d;
        wide.push_back(v);
    }
    for (const std::vector<std::uint64_t>* set : {&values, &wide}) {
        for (int mask = 0; mask < 8; ++mask) {
            IntColumnSpec spec;
            spec.hasBase = mask & 1;
            spec.base = 4242;
            spec.hasScale = mask & 2;
            spec.scale = 3;
            spec.treeOnly = mask & 4;
            const Bits b = IntColumn(spec, *set);
            std::vector<std::uint32_t> want;
            for (std::uint64_t x : *set) want.push_back(static_cast<std::uint32_t>(x) * (spec.hasScale ? 3u : 1u));
            for (const bool bulk : {true, false}) {
                EXPECT_EQ(ReadInChunks(b, want.size(), {64, 1, 2000, 5, 999}, bulk), want) << mask << bulk;
                EXPECT_EQ(ReadInChunks(b, want.size(), {}, bulk), want) << mask << bulk;
            }
        }
    }

    // Cut columns: a bulk read of everything fails as single reads do, or
    // both give the same values (from the zero padding).
    IntColumnSpec spec;
    const std::vector<std::uint64_t> head(values.begin(), values.begin() + 300);
    const Bits b = IntColumn(spec, head);
    for (std::size_t n = b.Size() / 2; n < b.Size() + 8; n += 7) {
        const std::vector<BYTE> bytes = b.Prefix(std::min(n, b.Size())).Bytes();
        std::vector<std::uint32_t> single(head.size()), bulk(head.size());
        auto s1 = StreamOf(bytes);
        CDeltaFieldCoder one;
        one.SetStream(s1.get());
        const std::string singleFailure = Failure([&] {
            one.Begin();
            for (std::uint32_t& x : single) x = static_cast<std::uint32_t>(ReadOne(one));
        });
        auto s2 = StreamOf(bytes);
        CDeltaFieldCoder many;
        many.SetBulk(true);
        many.SetStream(s2.get());
        const std::string bulkFailure = Failure([&] {
            many.Begin();
            many.ReadUInt32s(bulk.data(), bulk.size());
        });
        EXPECT_EQ(bulkFailure, singleFailure) << n;
        if (singleFailure.empty()) {
            EXPECT_EQ(bulk, single) << n;
        }
    }
}

// Values read one at a time at an open window, from the window itself and
// from a run of its bits the caller holds, equal the stream's reads across
// buffer refills, repeat bits and wide values the window leaves to the
// stream; afterwards all three stand at the same bit.
TEST(FieldCoders, WindowAndRunReadsEqualStreamReads) {
    std::mt19937 rng(23);
    std::vector<std::uint64_t> values;
    for (int k = 0; k < 3000; ++k) {
        const std::uint32_t pick = rng() % 100, width = pick < 80 ? rng() % 12 : rng() % 32;
        values.push_back(pick < 15 && k > 0 ? values.back() : rng() & ((std::uint64_t{1} << width) - 1));
    }
    for (int mask = 0; mask < 8; ++mask) {
        IntColumnSpec spec;
        spec.hasBase = mask & 1;
        spec.base = 77;
        spec.treeOnly = mask & 2;
        spec.repeat = mask & 4;
        Bits b = IntColumn(spec, values);
        b.N(0x2D, 6);
        std::vector<std::uint32_t> got[3];
        std::unique_ptr<CBitStream> streams[3];
        CDeltaFieldCoder coders[3];
        for (int way = 0; way < 3; ++way) {
            streams[way] = StreamOf(b);
            coders[way].SetStream(streams[way].get());
            coders[way].Begin();
            coders[way].Expect(values.size());
        }
        for (std::size_t i = 0; i < values.size(); ++i) got[0].push_back(coders[0].ReadUInt32());
        {
            CBitReadWindow window(*streams[1]);
            for (std::size_t i = 0; i < values.size(); ++i) got[1].push_back(coders[1].ReadUInt32At(window));
        }
        {
            CBitReadWindow window(*streams[2]);
            CBitReadWindow::SRun run = window.Take();
            for (std::size_t i = 0; i < values.size(); ++i) got[2].push_back(coders[2].ReadUInt32At(window, run));
            window.Give(run);
        }
        for (int way = 0; way < 3; ++way) {
            ASSERT_EQ(got[way].size(), values.size());
            EXPECT_EQ(got[way], got[0]) << mask << " way " << way;
            EXPECT_EQ(streams[way]->ReadBitsValue(6), 0x2Du) << mask << " way " << way;
        }
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(got[0][i], static_cast<std::uint32_t>(values[i])) << mask << " at " << i;
    }
}

// Every truncated prefix of a column either decodes its values or fails
// with an exception: never a crash or a read past the stream.
TEST(FieldCoders, TruncatedColumnsFailCleanly) {
    IntColumnSpec spec;
    spec.treeOnly = false;
    spec.repeat = true;
    const std::vector<std::uint64_t> values = Signed({3, 3, 100000, -7, 12, 12, 5});
    const Bits b = IntColumn(spec, values);
    for (std::size_t n = 0; n < b.Size(); n += 3) {
        const std::vector<BYTE> bytes = b.Prefix(n).Bytes();
        auto s = StreamOf(bytes);
        CDeltaFieldCoder coder;
        coder.SetStream(s.get());
        const std::string f = Failure([&] {
            coder.Begin();
            for (std::size_t i = 0; i < values.size(); ++i) ReadOne(coder);
        });
        (void)f;  // any exception, or values read from the zero padding
    }
}

}  // namespace
