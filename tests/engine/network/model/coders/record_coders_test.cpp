// Value maps, run-length coded records and mapped field coders.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "engine/network/model/coders/RecordCoders.h"
#include "tests/engine/network/model/coders/IntColumnBits.h"

namespace {

using coderbits::Bits;
using coderbits::CombCode;
using coderbits::CombTree;
using coderbits::Failure;
using coderbits::StreamOf;
using namespace netcoders;

template <class Map>
Map RoundTrip(const Map& m, const Bits& expected) {
    CBitStream w(0);
    w.OpenMemory(256, 16);
    m.Write(w);
    w.Finish();
    w.RewindForRead();
    w.Seek(0);
    for (bool bit : expected.Raw()) EXPECT_EQ(w.ReadBitValue(), bit ? 1u : 0u);
    w.Seek(0);
    Map r;
    r.ReadParams(w);
    return r;
}

TEST(ValueMaps, OffsetMapNumbersSpanSeveralGroups) {
    COffsetValueMap m;
    m.Flag = true;
    m.First = 31;
    m.Second = 1000;
    const COffsetValueMap r = RoundTrip(m, Bits().B(true).S("11111 0").S("00010 1 11111 0"));
    EXPECT_TRUE(r.Flag);
    EXPECT_EQ(r.First, 31u);
    EXPECT_EQ(r.Second, 1000u);
}

TEST(ValueMaps, DeltaMapWithoutFlagBWritesNoNumberB) {
    CDeltaValueMap m;
    m.FlagA = true;
    m.NumberA = 4;
    m.NumberB = 99;  // FlagB 0: not written
    m.FlagC = false;
    m.NumberC = 33;
    CBitStream w(0);
    w.OpenMemory(256, 16);
    m.Write(w);
    w.Finish();
    w.RewindForRead();
    w.Seek(0);
    const Bits expected = Bits().B(false).B(true).V(4).B(false).V(33);
    for (bool bit : expected.Raw()) EXPECT_EQ(w.ReadBitValue(), bit ? 1u : 0u);
    w.Seek(0);
    CDeltaValueMap r;
    r.NumberB = 7;
    r.Read(w);
    EXPECT_EQ(r.NumberB, 7u);
    EXPECT_TRUE(r.FlagA);
    EXPECT_EQ(r.NumberA, 4u);
    EXPECT_EQ(r.NumberC, 33u);
}

// A one-leaf, tree-only integer head whose every value is Base + 0: a
// column of constant values that costs no bits per value.
Bits ConstantHead(std::uint32_t base) {
    Bits b;
    b.S("0 0 1").V(base).S("0 1").N(1, 32).N(1, 32).N(0, 1);
    return b;
}

// A tree-only head coding differences from base through a comb tree over
// class codes 0..7 (values base .. base + 7 without raw bits beyond one).
Bits CombHead(std::uint32_t base) {
    Bits b;
    b.S("0 0 1").V(base).S("0 1");
    CombTree(b, 8, 3, {0, 1, 2, 3, 4, 5, 6, 7}, true);
    return b;
}

TEST(RecordCoders, ACountOfNDeliversTheRecordNPlusOneTimes) {
    // Run record, counts head, keys head; runs (key 5, count 2), (7, 0),
    // (5, 3): keys 5 5 5 7 5 5 5 5.
    Bits b;
    b.B(false).B(false).V(0).B(true).V(5);  // CDeltaValueMap
    b.Append(CombHead(0));                  // counts: class codes 0, 1, 4
    b.Append(CombHead(5));                  // keys: base 5
    auto code = [&](std::uint32_t c, const char* extra) {
        CombCode(b, c, 8);
        b.S(extra);
    };
    code(0, "");   // key 5 + 0
    code(4, "");   // count 2 (class code 4)
    code(4, "");   // key 7
    code(0, "");   // count 0
    code(0, "");   // key 5
    code(5, "");   // count 3
    auto s = StreamOf(b);
    CRunIntRecordCoder coder;
    coder.SetStream(s.get());
    coder.Begin();
    EXPECT_TRUE(coder.RunRecord().FlagC);
    EXPECT_EQ(coder.RunRecord().NumberC, 5u);
    const std::int32_t want[] = {5, 5, 5, 7, 5, 5, 5, 5};
    for (int i = 0; i < 8; ++i) {
        if (i == 1 || i == 6) {
            coder.Skip();
            continue;
        }
        std::int32_t v = 0;
        CCodedValue value;
        value.dest = &v;
        coder.Read(value);
        EXPECT_EQ(value.bits, 32u);
        EXPECT_EQ(v, want[i]) << i;
    }
    EXPECT_TRUE(coder.End());
}

// A record coder over a mapped field: zero-length records still deliver
// their length and extra value.
TEST(RecordCoders, ZeroLengthRecordCopiesNothing) {
    // Variant B head: flag A 0, first 0, second 4 (units), flag B 0; tree
    // n = 2 (leaves 0, 1); list of two values: "" and "abcd".
    Bits b;
    b.Append(ConstantHead(0));  // counts: always 0
    b.B(false).V(0).V(4).B(false);
    b.V(2).V(1).N(2, 2).N(1, 2).N(0, 1).N(1, 1);
    b.V(2).V(1).V(4).B(false).V(0).B(false).V(4).N(0x64636261u, 32);
    b.S("1 0");  // leaf 0 ("") then leaf 1 ("abcd")
    auto s = StreamOf(b);
    CMappedFieldCoderB field;
    CRecordCoder records(field, RecordBuffer::Bytes, 4, nullptr);
    records.SetStream(s.get());
    records.Begin();
    char out[8];
    std::memset(out, '#', sizeof out);
    CCodedValue v;
    v.dest = out;
    records.Read(v);
    EXPECT_EQ(v.bits, 0u);
    EXPECT_EQ(out[0], '#');
    records.Read(v);
    EXPECT_EQ(v.bits, 32u);
    EXPECT_EQ(std::memcmp(out, "abcd", 4), 0);
    EXPECT_TRUE(records.End());
}

// Runs of mapped words read with the window's bits and the count column's
// cursor held by the caller give what record reads give, across the ends
// of the stream's buffered words and for word codes longer than the
// window's look-up (a comb of twelve leaves).
TEST(RecordCoders, WordRunsReadFromARunEqualRecordReads) {
    constexpr std::uint32_t kWords = 12, kCountLeaves = 32;
    std::mt19937 rng(7);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // word leaf, count
    for (int k = 0; k < 1500; ++k) runs.push_back({rng() % kWords, rng() % 4 == 0 ? rng() % 9 : 0});
    Bits b;
    b.B(false).V(0).V(4);                                // COffsetValueMap
    b.Append(coderbits::CombIntHead(false, 0, kCountLeaves));  // run counts
    b.B(false).V(1);                                     // CSignedValueMap: no repeat, 1 byte
    std::vector<std::uint32_t> leaves(kWords);
    for (std::uint32_t i = 0; i < kWords; ++i) leaves[i] = i;
    CombTree(b, kWords, 4, leaves, true);
    b.V(kWords).B(false).V(kWords).B(false).V(8).N('a', 8);  // one-byte words 'a', 'b', ...
    for (std::uint32_t i = 1; i < kWords; ++i) b.B(false).V(0).N('a' + i, 8);
    std::int64_t previous = 0;  // the counts as differences
    for (auto [word, count] : runs) {
        CombCode(b, word, kWords);
        coderbits::CombIntCode(b, std::int64_t{count} - previous, kCountLeaves);
        previous = count;
    }
    b.N(0x2D, 6);
    std::vector<char> want;
    for (auto [word, count] : runs) want.insert(want.end(), count + 1, static_cast<char>('a' + word));
    using SCursor = CIntFieldCoder::SCursor;
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        auto s = StreamOf(b);
        CRleWordCoderV1 coder;
        coder.SetStream(s.get());
        coder.Begin();
        coder.ExpectRuns(runs.size());
        std::vector<char> got;
        auto keep = [&](const CCodedValue& v) {
            ASSERT_EQ(v.bits, 8u);
            got.push_back(*static_cast<const char*>(v.dest));
        };
        if (way == 0) {
            for (std::size_t i = 0; i < want.size(); ++i) keep(coder.NextRecord());
        } else {
            CBitReadWindow window(*s);
            CBitReadWindow::SRun run = window.Take();
            SCursor counts = coder.CountCursor();
            ASSERT_EQ(counts.Form(), SCursor::FormOf(false, false));
            for (std::size_t i = 0; i < want.size(); ++i) {
                keep(way == 1 ? coder.NextRecordAt<SCursor::kAnyForm>(window, run, counts)
                              : coder.NextRecordAt<SCursor::FormOf(false, false)>(window, run, counts));
            }
            window.Give(run);
            coder.GiveCountCursor(counts);
        }
        EXPECT_EQ(std::string(got.begin(), got.end()), std::string(want.begin(), want.end()));
        EXPECT_EQ(s->ReadBitsValue(6), 0x2Du);
        EXPECT_TRUE(coder.End());
    }
}

TEST(MappedFieldCoders, VariantAReadsADictionaryAfterAFixedHeader) {
    // CSignedValueMap (repeat, 2 bytes); tree n = 2 fixed header; typed
    // dictionary of variable entries "xy" and "z"; then 0 leaf1, 1, 0 leaf0.
    Bits b;
    b.B(true).V(2);
    b.N(2, 32).N(1, 32).N(1, 2).N(2, 2).N(0, 1).N(1, 1);
    b.V(2).B(false).V(3).B(false).V(16).N('x' | ('y' << 8), 16).B(true).V(8).N('z', 8);
    b.S("0 1  1  0 0");
    auto s = StreamOf(b);
    CMappedFieldCoder field;
    field.SetStream(s.get());
    field.Begin();
    const char* want[] = {"z", "z", "xy"};
    for (const char* w : want) {
        char out[4] = {};
        CCodedValue v;
        v.dest = out;
        field.Read(v);
        EXPECT_STREQ(out, w);
    }
    EXPECT_TRUE(field.End());
    EXPECT_EQ(Failure([&] {
                  char out[4];
                  CCodedValue v;
                  v.dest = out;
                  field.Read(v);
              }),
              "engine -16");
}

}  // namespace
