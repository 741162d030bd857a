// Every parameter record written against bits typed from its layout, read
// back, and a sentinel after it read where the record ends.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/network/weights/coding/CoderParams.h"
#include "tests/engine/network/model/coders/CoderBits.h"

namespace {

using coderbits::Bits;
using coderbits::Failure;
using namespace netcoders;

// Copies the bytes of the double unchanged, as a cast of the value would convert it: -1.5 gives
// 0xBFF8000000000000.
std::uint64_t BitsOf(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Writes the record and the sentinel 0x2D (6 bits), compares with the typed
// bits, reads into a fresh record and checks the sentinel follows.
template <class Record>
Record Check(const Record& r, const Bits& typed, const char* name) {
    // One memory stream serves both directions, so writing is closed with Finish before
    // RewindForRead and Seek(0) turn it to reading. Comparing with typed bits comes before reading
    // back, because a writer and a reader that share the same wrong layout would still agree with
    // each other.
    CBitStream w(0);
    w.OpenMemory(256, 16);
    r.Write(w);
    // 0x2D is 101101, the same from either end, and a reader one bit off sees another value: one
    // bit too far it starts with 0 instead of 1.
    const std::uint32_t sentinel = 0x2D;
    w.WriteBits(&sentinel, 6);
    w.Finish();
    w.RewindForRead();
    w.Seek(0);
    Bits expected = typed;
    expected.N(sentinel, 6);
    for (std::size_t i = 0; i < expected.Size(); ++i)
        EXPECT_EQ(w.ReadBitValue(), expected.Raw()[i] ? 1u : 0u) << name << " bit " << i;
    // The comparison above has moved the read position past the record, so reading starts over.
    w.Seek(0);
    // A fresh record, so fields the stream leaves out show their defaults and not the values of r.
    Record back;
    back.Read(w);
    EXPECT_EQ(w.ReadBitsValue(6), sentinel) << name << ": read past or short of the record";
    return back;
}

// Each block fills one record, types its bits by hand and checks the fields read back. Where
// neighbouring fields hold different numbers, a swapped order shows up in the bits.
TEST(CoderParams, EveryRecordBitForBit) {
    {
        CPointCoderParams p;
        p.FixedOrigin = 7;  // any non-zero writes 1
        EXPECT_EQ(Check(p, Bits().B(true), "point").FixedOrigin, 1u);
    }
    {
        CLineCoderParams p;
        p.StartFlags = 1;
        p.Flag3 = 1;
        // Values go in groups of five bits, lowest first, each followed by a bit telling whether
        // more follow. 32 does not fit in one group: 00000 and 1, then 10000 and 0, so 12 bits.
        p.Value3 = 32;  // 12 bits
        const auto b = Check(p, Bits().S("1 0 1").S("00000 1 10000 0"), "line");
        EXPECT_EQ(b.Value3, 32u);
        EXPECT_EQ(b.NoChain, 0u);
    }
    {
        CPlainLineCoderParams p;
        p.NoChain = 1;
        p.Flag4 = 0;
        p.Value4 = 9;  // absent
        const auto b = Check(p, Bits().S("0 0 1 0"), "plain line");
        EXPECT_EQ(b.NoChain, 1u);
        // The 9 was never written because Flag4 is 0, so the fresh record still has 0.
        EXPECT_EQ(b.Value4, 0u);
    }
    {
        CStringCoderParams p;
        p.RepeatFlags = 1;
        // 31 is the largest value that fits in one group: 11111 and a closing 0.
        p.MaxLength = 31;  // 6 bits
        const auto b = Check(p, Bits().S("1 0 11111 0"), "string");
        EXPECT_EQ(b.MaxLength, 31u);
    }
    {
        CSymbolCoderParams p;
        p.Flag = 1;
        p.Count1 = 2;
        p.Count2 = 40;
        // The flag alone decides whether the value is present; a value of 0 is still written in
        // full.
        p.HasValue = 1;
        p.Value = 0;  // 6 bits
        const auto b = Check(p, Bits().B(true).V(2).V(40).B(true).S("00000 0"), "symbol");
        EXPECT_EQ(b.Count2, 40u);
    }
    {
        CWordCoderParams p;
        p.Size = 100;
        p.Count = 3;
        p.Flag = 1;
        EXPECT_EQ(Check(p, Bits().V(100).V(3).B(true), "word").Size, 100u);
    }
    {
        CFreqWordCoderParams p;
        p.Flag = 0;
        p.Count1 = 1;
        p.Count2 = 20;
        p.HasB = 1;
        p.B = 32;
        // The false after the two counts is HasA, which takes its one bit although no A follows; B
        // comes right after its own flag.
        const auto b = Check(p, Bits().B(false).V(1).V(20).B(false).B(true).V(32), "freq word");
        EXPECT_EQ(b.B, 32u);
        EXPECT_EQ(b.HasA, 0u);
    }
    {
        CRangeCoderParams p;
        p.HasEmptyValue = 1;
        p.EmptyValue = 5;
        p.RunCounts = 1;
        EXPECT_EQ(Check(p, Bits().B(true).V(5).B(true), "range").EmptyValue, 5u);
    }
    {
        // settled: C5: two flag bits after the digits; both flags 0 is the
        // var-uint and 2 bits. A reader of 8 flag bits would eat the sentinel.
        CFixCoderParams p;
        p.Digits = 2;
        EXPECT_EQ(Check(p, Bits().V(2).S("0 0"), "fix, no flags").Digits, 2u);
        // The same record again, now with both flags set: each is followed directly by the 64 raw
        // bits of its double. Both numbers are exact in binary, so they can be compared for
        // equality.
        p.HasNullValue = 1;
        p.NullValue = -1.5;
        p.HasBase = 1;
        p.Base = 10.0;
        const auto b = Check(p, Bits().V(2).B(true).N(BitsOf(-1.5), 64).B(true).N(BitsOf(10.0), 64), "fix");
        EXPECT_EQ(b.NullValue, -1.5);
        EXPECT_EQ(b.Base, 10.0);
    }
    {
        CRleSymbolCoderParams p;
        p.Flag1 = 1;
        p.Count = 4;
        p.MaxLength = 64;
        p.PlainBytes = 1;
        EXPECT_EQ(Check(p, Bits().B(true).V(4).V(64).B(true), "rle symbol").MaxLength, 64u);
    }
    {
        CRleWordCoderParams p;
        p.Count1 = 1;
        p.Count2 = 2;
        p.Count3 = 3;
        p.Flag2 = 1;
        // The leading false is the first flag, left unset here; the three counts differ so that a
        // mixed-up order is noticed.
        EXPECT_EQ(Check(p, Bits().B(false).V(1).V(2).V(3).B(true), "rle word").Count3, 3u);
    }
    {
        CPackedSourceParamsA p;
        p.Value1 = 1;
        p.Value2 = 2;
        p.HasValue3 = 1;
        p.Value3 = 3;
        // Fixed 64 bits among variable-length neighbours; all eight bytes differ, so a lost or
        // swapped half would show.
        p.Value4 = 0x1122334455667788ull;
        p.Value5 = 5;
        p.Value6 = 6;
        p.Value7 = 7;
        p.Value8 = 8;
        const auto b = Check(p, Bits().V(1).V(2).B(true).V(3).N(0x1122334455667788ull, 64).V(5).V(6).V(7).V(8), "A");
        EXPECT_EQ(b.Value4, 0x1122334455667788ull);
        EXPECT_EQ(b.Value8, 8u);
    }
    {
        CPackedSourceParamsB p;
        p.Value2 = 9;
        EXPECT_EQ(Check(p, Bits().B(false).V(9), "B").Value2, 9u);
    }
    {
        // Value3 is written before Value2.
        CPackedSourceParamsC p;
        p.HasValue1 = 1;
        // Bits set in both halves show that the full 64 bits are kept.
        p.Value1 = 0xFFFFFFFF00000001ull;
        p.Value2 = 2;
        p.Value3 = 3;
        const auto b = Check(p, Bits().B(true).N(0xFFFFFFFF00000001ull, 64).V(3).V(2), "C");
        EXPECT_EQ(b.Value2, 2u);
        EXPECT_EQ(b.Value3, 3u);
    }
    {
        CPackedSourceParamsD p;
        p.Value1 = 16;  // low byte above 15: two bytes follow
        p.Value2 = 1;
        p.Byte1 = 0xAB;
        p.Byte2 = 0x01;
        p.HasValue3 = 1;
        p.HasValue4 = 1;
        p.Value4 = 4;
        // Value4's flag and value come only after a set HasValue3, as the shorter record below
        // shows.
        const auto b = Check(p, Bits().V(16).V(1).N(0xAB, 8).N(0x01, 8).B(true).B(true).V(4), "D");
        EXPECT_EQ(b.Byte1, 0xABu);
        EXPECT_EQ(b.Value4, 4u);
        // 15 is the last value without the two bytes. Byte1, Byte2, HasValue4 and Value4 are still
        // set in p, yet none of them is written, so they read back as 0.
        p.Value1 = 15;
        p.HasValue3 = 0;
        const auto c = Check(p, Bits().V(15).V(1).B(false), "D without bytes or value 4");
        EXPECT_EQ(c.Byte1, 0u);
        EXPECT_EQ(c.HasValue4, 0u);
    }
}

// The bits follow the order of the symbol record above: flag, Count1 of 0, Count2 of 3, no value.
// They are typed by hand so that the refusal is shown to come from Read, without Write being
// involved.
TEST(CoderParams, SymbolRecordWithoutCountIsRefused) {
    auto s = coderbits::StreamOf(Bits().B(false).V(0).V(3).B(false));
    CSymbolCoderParams p;
    EXPECT_EQ(Failure([&] { p.Read(*s); }), "not supported");
}

}  // namespace
