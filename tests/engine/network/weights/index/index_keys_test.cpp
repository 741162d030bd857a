// Key splitters, index key tables, key makers and the index settings.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/weights/index/IndexKeyTable.h"
#include "engine/network/weights/index/IndexSettings.h"
#include "engine/network/weights/index/KeyMakers.h"
#include "engine/network/weights/index/KeySplitters.h"
#include "tests/engine/network/model/coders/CoderBits.h"
#include "tests/engine/network/model/coders/IntColumnBits.h"
#include "tests/support/TempDir.h"

namespace {

using coderbits::Bits;
using coderbits::Failure;
using coderbits::StreamOf;

TEST(KeySplitters, WorkedCases) {
    std::uint64_t q = 0, r = 0, k = 0;
    auto s256 = CreateKeySplitter(256);
    ASSERT_TRUE(s256->Split(70000, &q, &r));
    EXPECT_EQ(q, 273u);
    EXPECT_EQ(r, 112u);
    ASSERT_TRUE(s256->Join(q, r, &k));
    EXPECT_EQ(k, 70000u);
    // The quotient lands on bit 8, which the remainder 0x1FF sets too: the OR gives 0x1FF, where
    // an addition would give 0x2FF.
    EXPECT_TRUE(s256->Join(1, 0x1FF, &k));  // fixed shifts join unmasked
    EXPECT_EQ(k, 0x1FFu);
    auto s100 = CreateKeySplitter(100);
    s100->Split(12345, &q, &r);
    EXPECT_EQ(q, 123u);
    EXPECT_EQ(r, 45u);
    auto s8 = CreateKeySplitter(8);
    // A power of two is split by shift and mask: 8 is 1 << 3, so the shift is 3 and the mask 8 - 1
    // = 7. A divisor such as 12 takes the dividing splitter instead.
    auto* shift = dynamic_cast<CShiftKeySplitter*>(s8.get());
    ASSERT_NE(shift, nullptr);
    EXPECT_EQ(shift->Shift(), 3u);
    EXPECT_EQ(shift->Mask(), 7u);
    EXPECT_EQ(s8->GetDivisor(), 8u);
    s8->Join(1, 0xF, &k);  // the general form masks
    EXPECT_EQ(k, 15u);
    EXPECT_NE(dynamic_cast<CDivKeySplitter*>(CreateKeySplitter(12).get()), nullptr);
    auto s12 = CreateKeySplitter(12);
    // The largest key has to survive the round trip: it is 12 * 1537228672809129301 + 3, and Join
    // must not overflow while rebuilding it.
    s12->Split(~0ull, &q, &r);
    s12->Join(q, r, &k);
    EXPECT_EQ(k, ~0ull);
    auto s1 = CreateKeySplitter(1);
    // With divisor 1 both halves carry the whole key, so Join can check them against each other
    // and refuses 77 with 76.
    s1->Split(77, &q, &r);
    EXPECT_EQ(q, 77u);
    EXPECT_EQ(r, 77u);
    EXPECT_TRUE(s1->Join(77, 77, &k));
    EXPECT_FALSE(s1->Join(77, 76, &k));
    EXPECT_EQ(Failure([] { CreateKeySplitter(0); }), "engine -9");
    // Pairs of code and divisor. The code 5 has no divisor and gives 0, the value that
    // CreateKeySplitter refuses above.
    const std::uint32_t codes[][2] = {{0, 65536}, {1, 256}, {2, 4096}, {3, 64}, {4, 16}, {10, 100}, {100, 1}, {5, 0}};
    for (const auto& c : codes) EXPECT_EQ(GetKeySplitterDivisor(c[0]), c[1]) << c[0];
}

// A key-table section: the head (V7 n, V15 directory position in 16 bits)
// padded to 4 bytes, then the parts, each from a byte boundary, then the
// directory.
class CSectionWriter {
public:
    explicit CSectionWriter(std::uint32_t n) : m_n(n) {}
    void Part(std::uint32_t id, const Bits& bits) {
        m_parts.push_back({id, bits});
    }
    std::vector<BYTE> Bytes() const {
        std::vector<BYTE> body;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> dir;
        for (const auto& [id, bits] : m_parts) {
            // Positions count from the start of the section, so the 4 bytes of the head are added:
            // the first part lies at 4.
            dir.push_back({id, static_cast<std::uint32_t>(4 + body.size())});
            const auto b = bits.Bytes();
            body.insert(body.end(), b.begin(), b.end());
        }
        const std::uint32_t dirPos = static_cast<std::uint32_t>(4 + body.size());
        Bits head;
        // The position gets 15 bits and a clear bit, so the directory has to start below 32768.
        // The padding then brings the head to the 4 bytes that the positions above assume; a
        // longer head would shift the parts away from them.
        head.V(m_n, 7).N(dirPos & 0x7FFF, 15).B(false);
        while (head.Size() < 32) head.B(false);
        Bits d;
        d.V(dir.size(), 7);
        for (auto& [id, pos] : dir) d.V(id, 7).V(pos, 15);
        std::vector<BYTE> out = head.Bytes();
        out.insert(out.end(), body.begin(), body.end());
        const auto db = d.Bytes();
        out.insert(out.end(), db.begin(), db.end());
        return out;
    }

private:
    std::uint32_t m_n;
    std::vector<std::pair<std::uint32_t, Bits>> m_parts;
};

// Gives the ids of a key, or the error code as a lone element when the lookup fails, so a test
// compares both with one vector; an absent key shows as -9, which is 0xFFFFFFF7 here.
std::vector<std::uint32_t> Ids(CIndexKeyTable& t, std::uint64_t key) {
    CMyUnkPtr<CKeyIdList> list;
    CIMErrorInfo error;
    if (!t.GetList(key, list, &error)) return {static_cast<std::uint32_t>(error.Code())};
    std::vector<std::uint32_t> out;
    list->Reset();
    std::uint32_t v = 0;
    while (list->Next(&v)) out.push_back(v);
    return out;
}

TEST(IndexKeyTable, PlainSixteenBitKeysAndWordIds) {
    CSectionWriter w(3);
    Bits keys, counts, ids;
    keys.N(7, 16).N(300, 16).N(65535, 16);
    // The counts cut the id list up in key order: 2, 1 and 3 give key 7 the first two ids, key 300
    // the next and key 65535 the last three.
    counts.N(2, 32).N(1, 32).N(3, 32);
    for (std::uint32_t id : {4u, 9u, 1u, 5u, 6u, 0xFFFFFFFFu}) ids.N(id, 32);
    // Part 71 holds the keys, 72 the counts and 70 the ids.
    w.Part(71, keys);
    w.Part(72, counts);
    w.Part(70, ids);
    auto s = StreamOf(w.Bytes());
    CMyUnkPtr<CIndexKeyTable> t;
    CreateCounted<CIndexKeyTable>(t);
    const std::uint32_t range[2] = {11, 22};
    // Bits 2 and 3 of the flags pick the key width: 0 for 16 bits, 1 for 32, 2 for 64; the value 3
    // is refused in DamageIsRefused.
    t->Open(range, *s, 0, 5);
    EXPECT_EQ(Ids(*t, 7), (std::vector<std::uint32_t>{4, 9}));
    EXPECT_EQ(Ids(*t, 300), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(Ids(*t, 65535), (std::vector<std::uint32_t>{5, 6, 0xFFFFFFFFu}));
    EXPECT_EQ(Ids(*t, 8), (std::vector<std::uint32_t>{static_cast<std::uint32_t>(-9)}));
    std::uint32_t back[2];
    t->GetRange(back);
    EXPECT_EQ(back[0], 11u);
    EXPECT_EQ(back[1], 22u);
}

TEST(IndexKeyTable, BitRunBlocksAndPerKeyBlocks) {
    // Kind 2, d = 10, bits 1 0 1 for a count of 3: 10, 11, 13; the bits
    // run on over the next key's ids as the index writer sets them: 14, 16.
    CSectionWriter w(2);
    Bits keys, counts, ids;
    keys.N(5, 32).N(6, 32);
    counts.N(3, 32).N(2, 32);
    // Id 10 has no bit of its own; the six bits stand for 11 to 16. The second key starts at the
    // fourth bit, so finding its ids depends on the count 3 of the first key.
    ids.V(2, 7).V(10, 7).S("101").S("101");
    w.Part(71, keys);
    w.Part(72, counts);
    w.Part(70, ids);
    auto s = StreamOf(w.Bytes());
    CMyUnkPtr<CIndexKeyTable> h;
    CIndexKeyTable& t = *CreateCounted<CIndexKeyTable>(h);
    const std::uint32_t range[2] = {};
    // 0x400 says that the id block starts with its kind, here 2; without it the ids are plain
    // 32-bit words.
    t.Open(range, *s, 0x400 | (1 << 2), 0);
    EXPECT_EQ(Ids(t, 5), (std::vector<std::uint32_t>{10, 11, 13}));
    EXPECT_EQ(Ids(t, 6), (std::vector<std::uint32_t>{14, 16}));

    // One block per key at stored positions (64-bit plain keys).
    CSectionWriter p(2);
    Bits k64, c, positions, b0, b1;
    // A 64-bit key is two 32-bit words, low word first, so the keys are 5 and 2^32 + 5. They share
    // the low word, and a comparison of 32 bits would confuse them.
    k64.N(5, 32).N(0, 32).N(5, 32).N(1, 32);
    c.N(1, 32).N(2, 32);
    p.Part(71, k64);
    p.Part(72, c);
    b0.N(42, 32);
    b1.N(7, 32).N(8, 32);
    // Parts lie from byte 4 in order: keys 16, counts 8, positions 8.
    positions.N(4 + 16 + 8 + 8, 32).N(4 + 16 + 8 + 8 + 4, 32);
    p.Part(73, positions);
    p.Part(70, b0);
    p.Part(74, b1);
    auto s2 = StreamOf(p.Bytes());
    CMyUnkPtr<CIndexKeyTable> h2;
    CIndexKeyTable& t2 = *CreateCounted<CIndexKeyTable>(h2);
    // 0x200 selects one block per key, found through the positions in part 73.
    t2.Open(range, *s2, 0x200 | (2 << 2), 0);
    EXPECT_EQ(Ids(t2, 5), (std::vector<std::uint32_t>{42}));
    EXPECT_EQ(Ids(t2, (1ull << 32) | 5), (std::vector<std::uint32_t>{7, 8}));
}

TEST(IndexKeyTable, CodedKeysAndCounts) {
    coderbits::IntColumnSpec spec;
    spec.treeOnly = false;
    spec.fixedTree = false;
    spec.typedDictionary = false;
    CSectionWriter w(3);
    // With 0x100 the keys, counts and ids are coded integer columns. The counts still cut the ids
    // in key order: 1, 2, 1 turns 9, 4, 5, 77 into 9, then 4 and 5, then 77.
    w.Part(71, coderbits::IntColumn(spec, {3, 1000, 1001}));
    w.Part(72, coderbits::IntColumn(spec, {1, 2, 1}));
    w.Part(70, coderbits::IntColumn(spec, {9, 4, 5, 77}));
    auto s = StreamOf(w.Bytes());
    CMyUnkPtr<CIndexKeyTable> h;
    CIndexKeyTable& t = *CreateCounted<CIndexKeyTable>(h);
    const std::uint32_t range[2] = {};
    t.Open(range, *s, 0x100 | (1 << 2), 0);
    EXPECT_EQ(Ids(t, 3), (std::vector<std::uint32_t>{9}));
    EXPECT_EQ(Ids(t, 1000), (std::vector<std::uint32_t>{4, 5}));
    EXPECT_EQ(Ids(t, 1001), (std::vector<std::uint32_t>{77}));
}

TEST(IndexKeyTable, DamageIsRefused) {
    const std::uint32_t range[2] = {};
    // Builds a section from the parts, opens it with the given flags and returns the text of the
    // failure.
    auto open = [&](std::uint32_t n, const Bits& keys, const Bits& counts, const Bits& ids, std::uint32_t flags,
                    bool withIds = true) {
        CSectionWriter w(n);
        w.Part(71, keys);
        w.Part(72, counts);
        if (withIds) w.Part(70, ids);
        auto s = StreamOf(w.Bytes());
        return Failure([&] {
            CIndexKeyTable t;
            t.Open(range, *s, flags, 0);
        });
    };
    Bits equalKeys, twoCounts, twoIds, zeroCount;
    // Keys must rise strictly: 4 followed by 4 is refused although counts and ids fit.
    equalKeys.N(4, 32).N(4, 32);
    twoCounts.N(1, 32).N(1, 32);
    twoIds.N(1, 32).N(2, 32);
    // A stored key has at least one id, so a count of 0 is refused.
    zeroCount.N(1, 32).N(0, 32);
    Bits keys;
    keys.N(4, 32).N(5, 32);
    EXPECT_EQ(open(2, equalKeys, twoCounts, twoIds, 1 << 2), "archive 5");
    EXPECT_EQ(open(2, keys, zeroCount, twoIds, 1 << 2), "archive 5");
    // A missing id part, the key width 3 and the block kind 9 are reported as not supported,
    // whereas contradictory contents give archive 5.
    EXPECT_EQ(open(2, keys, twoCounts, twoIds, 1 << 2, false), "not supported");
    EXPECT_EQ(open(2, keys, twoCounts, twoIds, 3 << 2), "not supported");
    Bits kind9;
    kind9.V(9, 7);
    EXPECT_EQ(open(2, keys, twoCounts, kind9, (1 << 2) | 0x400), "not supported");
    // A count far beyond the section.
    Bits huge;
    // 1 + 0x7FFFFFFF ids of 4 bytes would fill 8 GiB, in a section of a few dozen bytes.
    huge.N(1, 32).N(0x7FFFFFFF, 32);
    EXPECT_EQ(open(2, keys, huge, twoIds, 1 << 2), "archive 5");
}

// A text value that lives until the end of the full expression.
struct Text {
    explicit Text(const char16_t* t) { v.SetText(t); }
    operator const CFieldValue&() const { return v; }
    CStringFieldValue v;
};

std::uint64_t Key(std::uint32_t encoder, const CFieldValue& value);
std::uint64_t Key(std::uint32_t encoder, const Text& t) { return Key(encoder, t.v); }
std::uint64_t Key(std::uint32_t encoder, const CFieldValue& value) {
    CMyUnkPtr<CKeyMaker> maker;
    CreateKeyMaker(encoder, maker);
    std::uint64_t k = 0;
    EXPECT_TRUE(maker->MakeKey(value, &k)) << encoder;
    return k;
}

TEST(KeyMakers, WorkedCases) {
    // The digits are read in base 16 here and in base 8 on the next line: 0x12345 is 74565, octal
    // 12345 is 5349.
    EXPECT_EQ(Key(28, Text(u"12345")), 74565u);
    EXPECT_EQ(Key(30, Text(u"12345")), 5349u);
    EXPECT_EQ(Key(41, Text(u"ab1")), ((0x41u * 256) + 0x42) * 256 + 0x31);
    // 258 is 1 * 256 + 2: here the digits count by value and the letter between them adds nothing,
    // whereas ab1 takes its 1 by the character code 0x31.
    EXPECT_EQ(Key(41, Text(u"1a2")), 258u);
    // Four characters of 8 bits make up the key; the 9 is dropped.
    EXPECT_EQ(Key(2, Text(u"XYZW9")), (std::uint64_t{'X'} << 24) | ('Y' << 16) | ('Z' << 8) | 'W');
    CIntFieldValue minus;
    minus.SetValue(-3);
    EXPECT_EQ(Key(0, minus), static_cast<std::uint64_t>(-3));
    EXPECT_EQ(Key(1, Text(u" 417x")), 417u);
    // The digit maker stops once past its limit: 1, 2, 5, 11, 22, 45, ...
    EXPECT_EQ(Key(21, Text(u"1011011011111111111")), CDigitKeyMaker::Digits({'1', '0', '1', '1', '0', '1', '1',
                                                                             '0', '1', '1', '1', '1', '1', '1'},
                                                                            1, 10000));
    // A surrogate pair counts as one character (U+1F601: low byte 0x01).
    EXPECT_EQ(Key(2, Text(u"\U0001F601A")), 0x0141u);
    CMyUnkPtr<CKeyMaker> maker;
    EXPECT_EQ(Failure([&] { CreateKeyMaker(3, maker); }), "engine -9");
    CreateKeyMaker(41, maker);
    std::uint64_t k = 0;
    // Neither an empty text nor a floating-point value has a key under encoder 41; MakeKey returns
    // false.
    EXPECT_FALSE(maker->MakeKey(Text(u"").v, &k));
    CDoubleFieldValue d;
    d.SetValue(2.5);
    EXPECT_FALSE(maker->MakeKey(d, &k));
}

TEST(KeyMakers, SoundexUsesTheEuropeanRuleSets) {
    CMyUnkPtr<CKeyMaker> m44, m45;
    CreateKeyMaker(44, m44);
    CreateKeyMaker(45, m45);
    auto* s44 = dynamic_cast<CSoundexKeyMaker*>(m44.Object());
    ASSERT_NE(s44, nullptr);
    ASSERT_FALSE(s44->RuleSet().IsEmpty());
    EXPECT_EQ(std::u16string(s44->RuleSet()->GetName().GetString()), u"CENSUS-EUR-16");
    auto* s45 = dynamic_cast<CSoundexKeyMaker*>(m45.Object());
    EXPECT_EQ(std::u16string(s45->RuleSet()->GetName().GetString()), u"CENSUS-EUR-32");
    // The key is the rule set's code, most significant byte first.
    for (const char16_t* name : {u"Schmidt", u"Müller", u"Adlershof", u"Rudower Chaussee"}) {
        expr::CSoundexRuleSetPtr set;
        ASSERT_TRUE(expr::GetSoundexRegistry().Find(u"CENSUS-EUR-32", set));
        expr::CSoundexUpperCalc calc;
        calc.SetRuleSet(set);
        BYTE code[4] = {};
        ULONG length = 4;
        ASSERT_EQ(calc.Calculate(name, code, length), 2);
        // The first byte is widened before the shift because a code of 0x80 or more shifted by 24
        // does not fit a signed 32-bit int; the later bytes do.
        const std::uint64_t want = (std::uint64_t{code[0]} << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
        EXPECT_EQ(Key(45, Text(name)), want) << std::string(name, name + 3);
    }
}

TEST(IndexSettings, FieldRecordsPairsAndConfinedPaths) {
    testsupport::TempDir dir;
    std::string text = "[Index]\nField12Path=streets.ixx\nField12Encoder=20\nField12Separated=1\n";
    // A section far longer than 1024 characters is read whole.
    for (int i = 0; i < 80; ++i) text += "Key" + std::to_string(i) + "=value number " + std::to_string(i) + "\n";
    // Field 7 follows some 1700 characters of other keys, so it is found only if reading goes on
    // that far.
    text += "Field7Path=sub/names.ixx\nField7Encoder=41\n";
    dir.Write("net.rni", text);
    CIndexSettings settings;
    CIMErrorInfo error;
    ASSERT_TRUE(settings.Load(dir.Win("net.rni").c_str(), &error)) << std::u16string(error.Text2()).size();
    ASSERT_EQ(settings.Segments().Size(), 2u);
    SIndexSegment rec;
    ASSERT_TRUE(settings.Segments().FindByField(12, rec));
    EXPECT_EQ(rec.encoder, 20u);
    EXPECT_TRUE(rec.separated);
    EXPECT_EQ(std::u16string(rec.path.GetString()), dir.Win("streets.ixx"));
    ASSERT_TRUE(settings.Segments().FindByField(7, rec));
    EXPECT_FALSE(rec.separated);
    // Keys that are not field records become pairs, kept in file order: position 79 holds Key79.
    EXPECT_EQ(settings.Pairs().Size(), 80u);
    SIndexPair pair;
    ASSERT_TRUE(settings.Pairs().GetAt(79, pair));
    EXPECT_EQ(std::u16string(pair.value.GetString()), u"value number 79");
    EXPECT_FALSE(settings.Load(dir.Win("net.rni").c_str()));  // loaded once

    dir.Write("bad.rni", "[Index]\nField3Path=a.ixx\n");
    CIndexSettings noEncoder;
    EXPECT_FALSE(noEncoder.Load(dir.Win("bad.rni").c_str(), &error));
    EXPECT_EQ(std::u16string(error.Text1()), dir.Win("bad.rni"));

    // The third path starts with a folder name, yet it goes down one folder and up two and so ends
    // outside.
    for (const char* path : {"../outside.ixx", "/etc/passwd", "a/../../b.ixx", "c:\\x.ixx"}) {
        dir.Write("escape.rni", std::string("[Index]\nField1Path=") + path + "\nField1Encoder=0\n");
        CIndexSettings escape;
        CIMErrorInfo e;
        EXPECT_FALSE(escape.Load(dir.Win("escape.rni").c_str(), &e)) << path;
        EXPECT_EQ(std::u16string(e.Text1()), dir.Win("escape.rni")) << path;
        // A refused load leaves no half-read segment behind.
        EXPECT_EQ(escape.Segments().Size(), 0u);
    }
}

}  // namespace
