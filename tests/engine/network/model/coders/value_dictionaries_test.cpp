// Value lists, repeat-coded values and their parameter records.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/network/model/coders/ValueDictionaries.h"
#include "tests/engine/network/model/coders/CoderBits.h"

namespace {

using coderbits::Bits;
using coderbits::Failure;
using coderbits::StreamOf;
using namespace netcoders;

// The running length starts at 0, and each step is a sign bit, set for minus, followed by a
// magnitude: 0 + 3 = 3, 3 - 1 = 2, 2 + 0 = 2, which adds up to the announced 7 units. At 2 bytes a
// unit that makes 48, 32 and 32 bits.
TEST(ValueList, SignedLengthStepsGiveValueLengths) {
    // n = 3, unit 2 bytes, total 7 units; steps (0, 3), (1, 1), (0, 0):
    // values of 3, 2 and 2 units.
    Bits b;
    b.V(3).V(2).V(7);
    b.B(false).V(3).N(0x060504030201ull, 48);
    b.B(true).V(1).N(0x0A090807u, 32);
    b.B(false).V(0).N(0x0E0D0C0Bu, 32);
    auto s = StreamOf(b);
    CValueList list;
    list.Read(*s);
    ASSERT_TRUE(list.Loaded());
    EXPECT_FALSE(list.SingleByte());
    EXPECT_EQ(list.GetItemCount(), 3u);
    const std::uint32_t lengths[] = {48, 32, 32};
    // The literals go in lowest byte first, so 0x0A090807 starts with 7 and 0x0E0D0C0B with 11. A
    // wrong start offset for a value would show here.
    const BYTE first[] = {1, 7, 11};
    for (std::uint32_t i = 0; i < 3; ++i) {
        BYTE out[8] = {};
        std::uint32_t bits = 0;
        list.CopyValue(i, out, &bits);
        EXPECT_EQ(bits, lengths[i]);
        EXPECT_EQ(out[0], first[i]);
    }
}

// The steps +1, 0, 0 keep every length at one byte, so value i sits at byte i and its position
// follows from the index alone.
TEST(ValueList, OneByteValuesKeepNoOffsets) {
    Bits b;
    b.V(3).V(1).V(3).B(false).V(1).N('x', 8).B(false).V(0).N('y', 8).B(false).V(0).N('z', 8);
    auto s = StreamOf(b);
    CValueList list;
    list.Read(*s);
    EXPECT_TRUE(list.SingleByte());
    std::uint32_t bits = 0;
    EXPECT_EQ(*list.GetValuePosition(2, &bits), 'z');
    EXPECT_EQ(bits, 8u);
}

TEST(ValueList, DamagedListsAreRefusedAndLeftEmpty) {
    struct Case {
        const char* name;
        Bits bits;
    };
    std::vector<Case> cases;
    // The header allows two units in all, but the steps +2 and 0 ask for 2 + 2 = 4.
    cases.push_back({"lengths past the total", Bits().V(2).V(1).V(2).B(false).V(2).N(0, 16).B(false).V(0).N(0, 16)});
    cases.push_back({"length below zero", Bits().V(1).V(1).V(4).B(true).V(1)});
    // The header announces 2^20 units of 1000 bytes, about a gigabyte, in a stream of a few bytes.
    cases.push_back({"total over the stream", Bits().V(1).V(1000).V(1u << 20).B(false).V(1)});
    cases.push_back({"count over the stream", Bits().V(1u << 28).V(1).V(0)});
    // After the throw nothing of the part already read may show: no loaded state and no items.
    for (const Case& c : cases) {
        auto s = StreamOf(c.bits);
        CValueList list;
        EXPECT_EQ(Failure([&] { list.Read(*s); }), "archive 5") << c.name;
        EXPECT_FALSE(list.Loaded()) << c.name;
        EXPECT_EQ(list.GetItemCount(), 0u) << c.name;
    }
}

TEST(ValueParams, ExtendedMapperWithoutFlagBWritesFourFields) {
    CExtendedFieldMapper m;
    m.FlagA = true;
    m.First = 3;
    m.Second = 40;
    m.Third = 9;  // not written: flag B is 0
    CBitStream w(0);
    w.OpenMemory(256, 16);
    m.Write(w);
    CSignedValueMap v(true, 17);
    v.Write(w);
    w.Finish();
    w.RewindForRead();
    w.Seek(0);
    // The first four entries are the mapper, the last two the value map. The map's bits follow the
    // mapper's directly, so a stray Third would shift everything after flag B.
    const Bits expected = Bits().B(true).V(3).V(40).B(false).B(true).V(17);
    for (bool bit : expected.Raw()) EXPECT_EQ(w.ReadBitValue(), bit ? 1u : 0u);
    w.Seek(0);
    CExtendedFieldMapper r;
    // Preset so that a Read which touched the field without flag B would be noticed.
    r.Third = 5;
    r.Read(w);
    EXPECT_TRUE(r.FlagA);
    EXPECT_FALSE(r.FlagB);
    EXPECT_EQ(r.First, 3u);
    EXPECT_EQ(r.Second, 40u);
    EXPECT_EQ(r.Third, 5u);
    CSignedValueMap rv;
    rv.Read(w);
    EXPECT_TRUE(rv.Flag);
    EXPECT_EQ(rv.Value, 17u);
}

// A fixed index sequence in place of a code tree.
class ListedIndexes final : public CSymbolDecoder {
public:
    // Decode takes no bits from the stream, so the streams used with this class hold repeat bits
    // alone. One call more than there are listed indexes throws out of at().
    explicit ListedIndexes(std::vector<std::uint32_t> v) : m_v(std::move(v)) {}
    std::uint32_t GetLeafCount() const override { return 2; }
    std::uint32_t Decode(CBitStream&) override { return m_v.at(m_at++); }

private:
    std::vector<std::uint32_t> m_v;
    std::size_t m_at = 0;
};

CValueList Words() {
    Bits b;
    // Three values of 1, 2 and 3 bytes, total 6: index 0 is "a", 1 is "bc", 2 is "fed", since the
    // low byte 0x66 of the last literal is 'f'. The decoders bind the address of the returned
    // list, so a test keeps it in a local that outlives them.
    b.V(3).V(1).V(6).B(false).V(1).N('a', 8).B(false).V(1).N('b' | ('c' << 8), 16).B(false).V(1).N(0x646566, 24);
    auto s = StreamOf(b);
    CValueList list;
    list.Read(*s);
    return list;
}

TEST(RepeatValueDecoder, RepeatBitsDeliverThePreviousValue) {
    const CValueList list = Words();
    // Bits 0, 1, 1: one dictionary value (index 1), repeated twice; then 0
    // with index 0.
    ListedIndexes indexes({1, 0});
    auto s = StreamOf(Bits().S("0110"));
    CRepeatValueDecoder d;
    d.Bind(CSignedValueMap(true, 3), CIndexSource{&indexes, &list});
    d.Prepare();
    const char* want[] = {"bc", "bc", "bc", "a"};
    for (const char* w : want) {
        // The values carry no terminator, as the bit counts show; the zeroed buffer ends the
        // string for the comparison.
        char out[8] = {};
        CCodedValue v;
        v.dest = out;
        d.DecodeValue(v, *s);
        EXPECT_EQ(v.bits, 8 * std::strlen(w));
        EXPECT_STREQ(out, w);
    }
    d.Release();
}

TEST(RepeatValueDecoder, ASkippedValueIsWhatALaterRepeatGives) {
    const CValueList list = Words();
    ListedIndexes indexes({0, 2});
    auto s = StreamOf(Bits().S("0 0 1"));
    CRepeatValueDecoder d;
    d.Bind(CSignedValueMap(true, 3), CIndexSource{&indexes, &list});
    d.Prepare();
    char out[8] = {};
    CCodedValue v;
    v.dest = out;
    d.DecodeValue(v, *s);
    EXPECT_STREQ(out, "a");
    // Takes the second repeat bit, 0, and index 2 without delivering anything. The next bit, 1,
    // then has to give "fed" and not the "a" decoded last.
    d.SkipValue(*s);
    std::memset(out, 0, sizeof out);
    d.DecodeValue(v, *s);
    EXPECT_STREQ(out, "fed");
}

TEST(RepeatValueDecoder, IndexesOutsideTheListAndOverlongValuesAreRefused) {
    const CValueList list = Words();
    {
        // The list has indexes 0 to 2, so 3 is the first one outside.
        ListedIndexes indexes({3});
        auto s = StreamOf(Bits().S("0"));
        CRepeatValueDecoder d;
        d.Bind(CSignedValueMap(false, 3), CIndexSource{&indexes, &list});
        d.Prepare();
        char out[8];
        CCodedValue v;
        v.dest = out;
        EXPECT_EQ(Failure([&] { d.DecodeValue(v, *s); }), "archive 5");
    }
    ListedIndexes indexes({2});
    auto s = StreamOf(Bits().S("0"));
    CRepeatValueDecoder d;
    d.Bind(CSignedValueMap(false, 2), CIndexSource{&indexes, &list});  // "fed" has 3 bytes
    d.Prepare();
    char out[8];
    CCodedValue v;
    v.dest = out;
    EXPECT_EQ(Failure([&] { d.DecodeValue(v, *s); }), "archive 5");
}

// Codes "0" bc, "10" a, "110" fed, "111" index 3 (outside the list): a
// four-leaf tree with V5 header and two-bit leaves.
Bits FourLeafTree() {
    Bits b;
    b.V(4).V(2);
    // Child pairs of the three inner nodes 0 to 2; numbers from 3 up are leaves. Code "110" goes
    // from node 0 to 1, from 1 to 2, and from 2 to number 5, the third leaf.
    b.N(3, 3).N(1, 3).N(4, 3).N(2, 3).N(5, 3).N(6, 3);
    // Leaf contents in leaf order: the third one holds index 2, "fed".
    b.N(1, 2).N(0, 2).N(2, 2).N(3, 2);
    return b;
}

// The window path gives the stream path's values and consumes the same
// bits; a code the stream path refuses is left to it, nothing consumed.
TEST(RepeatValueDecoder, WindowDecodesAsTheStreamDoes) {
    const CValueList list = Words();
    for (const bool countsAfter : {false, true}) {
        SCOPED_TRACE(countsAfter);
        // bc, bc again, a, fed, fed again, then index 3; with counts after
        // the values the first value has no repeat bit.
        Bits b = FourLeafTree();
        // After the first value each group is a repeat bit and, when that is 0, a code: "1"
        // repeats bc, "010" is a, "0110" is fed, "1" repeats it, "0111" is index 3. The six bits
        // behind them are a marker that shows where each path stopped.
        b.S(countsAfter ? "0" : "00").S("1 010 0110 1 0111").N(0x2D, 6);
        const char* want[] = {"bc", "bc", "a", "fed", "fed"};
        auto viaStream = StreamOf(b);
        auto viaWindow = StreamOf(b);
        // Each path has its own stream, tree and decoder, so neither can cover up a bit the other
        // reads wrongly.
        CBitTreeDecoder t1, t2;
        t1.ReadVar(*viaStream);
        t2.ReadVar(*viaWindow);
        CRepeatValueDecoder d1, d2;
        d1.Bind(CSignedValueMap(true, 3), CIndexSource{&t1, &list, &t1});
        d2.Bind(CSignedValueMap(true, 3), CIndexSource{&t2, &list, &t2});
        d1.SetCountsAfterValues(countsAfter);
        d2.SetCountsAfterValues(countsAfter);
        d1.Prepare();
        d2.Prepare();
        CBitReadWindow window(*viaWindow);
        for (const char* w : want) {
            char out1[8] = {}, out2[8] = {};
            CCodedValue v1, v2;
            v1.dest = out1;
            v2.dest = out2;
            d1.DecodeValue(v1, *viaStream);
            ASSERT_TRUE(d2.DecodeValueAt(v2, window));
            EXPECT_STREQ(out1, w);
            EXPECT_STREQ(out2, w);
            EXPECT_EQ(v1.bits, v2.bits);
        }
        char out[8];
        CCodedValue v;
        v.dest = out;
        EXPECT_FALSE(d2.DecodeValueAt(v, window));
        // The window has to be closed before the stream is read directly again; d2 then takes the
        // refused repeat bit and code from the stream itself.
        window.Close();
        EXPECT_EQ(Failure([&] { d1.DecodeValue(v, *viaStream); }), "archive 5");
        EXPECT_EQ(Failure([&] { d2.DecodeValue(v, *viaWindow); }), "archive 5");
        // Both stand after the refused code.
        EXPECT_EQ(viaStream->ReadBitsValue(6), 0x2Du);
        EXPECT_EQ(viaWindow->ReadBitsValue(6), 0x2Du);
        d1.Release();
        d2.Release();
    }
}

// A one-leaf tree reads no code bit; values longer than the bound are left
// to the stream path, which refuses them.
TEST(RepeatValueDecoder, WindowOneLeafTreeAndOverlongValue) {
    const CValueList list = Words();
    for (const std::uint32_t bound : {3u, 2u}) {
        Bits b;
        // One leaf holding index 2, then a repeat bit 0 for each of two values with no code
        // between them, then a five-bit marker.
        b.V(1).V(2).N(2, 2).S("0 0").N(0x15, 5);
        auto s = StreamOf(b);
        CBitTreeDecoder t;
        t.ReadVar(*s);
        CRepeatValueDecoder d;
        d.Bind(CSignedValueMap(true, bound), CIndexSource{&t, &list, &t});
        d.Prepare();
        char out[8] = {};
        CCodedValue v;
        v.dest = out;
        {
            // The inner block ends the window before the marker is read from the stream; the path
            // that leaves early closes it by hand.
            CBitReadWindow window(*s);
            if (bound == 2) {
                EXPECT_FALSE(d.DecodeValueAt(v, window));
                window.Close();
                EXPECT_EQ(Failure([&] { d.DecodeValue(v, *s); }), "archive 5");
                continue;
            }
            ASSERT_TRUE(d.DecodeValueAt(v, window));
            EXPECT_STREQ(out, "fed");
            ASSERT_TRUE(d.DecodeValueAt(v, window));
            EXPECT_STREQ(out, "fed");
        }
        EXPECT_EQ(s->ReadBitsValue(5), 0x15u);
    }
}

}  // namespace
