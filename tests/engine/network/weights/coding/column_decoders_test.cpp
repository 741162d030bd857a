// Run-length, fixed-point, range, pair and symbol columns from bits typed
// after their layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "engine/network/weights/coding/ColumnDecoders.h"
#include "tests/engine/network/model/coders/IntColumnBits.h"

namespace {

using coderbits::Bits;
using coderbits::CombIntCode;
using coderbits::CombIntHead;
using coderbits::Failure;
using coderbits::StreamOf;
using namespace netcoders;

constexpr std::uint32_t kLeaves = 48;  // differences up to about +-4000

template <class T, class Coder>
T ReadAs(Coder& c, CCodedValue* info = nullptr) {
    T v{};
    CCodedValue value;
    value.dest = &v;
    c.Read(value);
    if (info) *info = value;
    return v;
}

TEST(FixFieldCoders, BaseAndRunningForms) {
    {
        // Digits 2, base 10.0; k = 5 gives 10.05.
        CFixCoderParams p;
        p.Digits = 2;
        p.HasBase = 1;
        p.Base = 10.0;
        CBitStream w(0);
        w.OpenMemory(256, 16);
        p.Write(w);
        w.Finish();
        Bits b;
        std::uint64_t base;
        std::memcpy(&base, &p.Base, 8);
        b.V(2).B(false).B(true).N(base, 64);
        b.Append(CombIntHead(true, 0, kLeaves));
        CombIntCode(b, 5, kLeaves);
        auto s = StreamOf(b);
        CFixFieldCoderV1 fix;
        fix.SetStream(s.get());
        fix.Begin();
        CCodedValue info;
        EXPECT_DOUBLE_EQ(ReadAs<double>(fix, &info), 10.05);
        EXPECT_EQ(info.bits, 64u);
        EXPECT_TRUE(fix.End());
    }
    // Without base: k = 150 then -50 give 1.5 then 1.0; a skip keeps the
    // running value. The integer column codes its differences (150, -200, ...).
    for (int skip = 0; skip < 2; ++skip) {
        Bits b;
        b.V(2).S("0 0").Append(CombIntHead(false, 0, kLeaves, false));
        for (std::int64_t d : {150, -200, 120}) CombIntCode(b, d, kLeaves);
        auto s = StreamOf(b);
        CFixFieldCoder fix;
        fix.SetStream(s.get());
        fix.Begin();
        if (skip) fix.Skip();
        else EXPECT_DOUBLE_EQ(ReadAs<double>(fix), 1.5);
        EXPECT_DOUBLE_EQ(ReadAs<double>(fix), 1.0);
        EXPECT_DOUBLE_EQ(ReadAs<double>(fix), 1.7);  // k = 70: 1.0 + 0.70
    }
}

Bits RangeStream(bool runCounts) {
    // EmptyValue 0, run counts as asked; count column head (if any), steps
    // head; records: absent with count 3, then both ranges after P1 = 0:
    // d = (99, 0, 0, 1) -> (100, 100), (100, 100); then d = (0, 10, 2, 3):
    // (101, 111), (103, 111).
    Bits b;
    b.B(true).V(0).B(runCounts);
    if (runCounts) b.Append(CombIntHead(false, 0, kLeaves));
    b.Append(CombIntHead(true, 0, kLeaves));
    b.S("0 1");
    if (runCounts) CombIntCode(b, 3, kLeaves);
    if (!runCounts) b.S("01 01");
    b.S("1");
    for (std::int64_t d : {99, 0, 0, 1}) CombIntCode(b, d, kLeaves);
    b.S("1");
    for (std::int64_t d : {0, 10, 2, 3}) CombIntCode(b, d, kLeaves);
    b.S("000");
    for (std::int64_t d : {4, 5}) CombIntCode(b, d, kLeaves);
    b.S("001");
    for (std::int64_t d : {0, 1}) CombIntCode(b, d, kLeaves);
    return b;
}

TEST(RangeFieldCoders, RunsAndSteps) {
    for (bool runCounts : {true, false}) {
        auto s = StreamOf(RangeStream(runCounts));
        CRangeFieldCoderV1 r;
        r.SetStream(s.get());
        r.Begin();
        struct Want {
            std::int32_t v[4];
        };
        // The formula (and the packed writer) give b2 = a2 + (b1 - a1) + 1 - d4
        // = 111 for the second record of steps.
        const Want want[] = {{{0, 0, 0, 0}},         {{0, 0, 0, 0}},         {{0, 0, 0, 0}},
                             {{100, 100, 100, 100}}, {{101, 111, 103, 111}}, {{116, 121, 0, 0}},
                             {{0, 0, 112, 113}}};
        for (const Want& w : want) {
            CCodedValue info;
            const auto got = ReadAs<std::array<std::int32_t, 4>>(r, &info);
            EXPECT_EQ(info.bits, 128u);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], w.v[k]) << runCounts << " " << k;
        }
        EXPECT_TRUE(r.End());
    }
}

// Runs of NL32 values: counts and values through V5-headed trees.
Bits RleNL32(std::initializer_list<std::pair<std::int64_t, std::int64_t>> runs) {
    Bits b;
    b.Append(CombIntHead(true, 0, kLeaves, false));  // counts
    b.Append(CombIntHead(true, 0, kLeaves, false));  // values
    for (auto [value, count] : runs) {
        CombIntCode(b, value, kLeaves);
        CombIntCode(b, count, kLeaves);
    }
    return b;
}

TEST(RleFieldCoders, ACountOfKDeliversKPlusOneValues) {
    auto s = StreamOf(RleNL32({{7, 0}, {9, 2}, {-4, 1}}));
    CRleNL32FieldCoder c;
    c.SetStream(s.get());
    c.Begin();
    for (std::int32_t want : {7, 9, 9, 9, -4, -4}) EXPECT_EQ(ReadAs<std::int32_t>(c), want);
    EXPECT_TRUE(c.End());
}

TEST(ZipFieldCoders, PairsComeFromTwoRunValues) {
    auto s = StreamOf(RleNL32({{1, 2}, {2, 0}}));  // keys 1 1 1 2
    CZipFieldCoder z;
    z.SetStream(s.get());
    z.Begin();
    auto p = ReadAs<std::array<std::int32_t, 2>>(z);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 1);
    p = ReadAs<std::array<std::int32_t, 2>>(z);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 2);
}

// A plain-byte symbol column of code 2: tree n = 4 over bytes 0, 'a', 'b',
// 'c' (a comb: codes 0, 10, 110, 111).
Bits PlainTexts(std::uint32_t maxLength, std::initializer_list<const char*> texts, bool repeat) {
    Bits b;
    b.B(repeat).B(true).V(maxLength);
    coderbits::CombTree(b, 4, 8, {0, 'a', 'b', 'c'}, true);
    for (const char* t : texts) {
        if (repeat) b.B(*t == '=');
        if (*t == '=') continue;
        for (const char* p = t; *p; ++p) coderbits::CombCode(b, static_cast<std::uint32_t>(*p - 'a' + 1), 4);
        coderbits::CombCode(b, 0, 4);
    }
    return b;
}

TEST(SymbolFieldCoders, TextsUpToTheLargestLength) {
    auto s = StreamOf(PlainTexts(3, {"abc", "=", "", "ca", "abca"}, true));
    CSymbolFieldCoderV1 c;
    c.SetStream(s.get());
    c.Begin();
    for (const char* want : {"abc", "abc", "", "ca"}) {
        char out[8] = {};
        CCodedValue v;
        v.dest = out;
        c.Read(v);
        EXPECT_EQ(v.bits, 8 * std::strlen(want));
        EXPECT_STREQ(out, want);
    }
    char out[8] = {};
    CCodedValue v;
    v.dest = out;
    EXPECT_EQ(Failure([&] { c.Read(v); }), "memory");  // one byte more than 3
}

TEST(SymbolFieldCoders, RunsOfTextsCarryTheirLargestLength) {
    // CRleSymbolCoderParams (max 3), counts head, then the code-2 column.
    Bits b;
    b.B(false).V(0).V(3).B(true);
    b.Append(CombIntHead(true, 0, kLeaves));
    const Bits texts = PlainTexts(3, {}, false);
    b.Append(texts);
    // Runs: "ab" twice, "c" once.
    for (auto [t, n] : {std::pair{"ab", 1}, {"c", 0}}) {
        for (const char* p = t; *p; ++p) coderbits::CombCode(b, static_cast<std::uint32_t>(*p - 'a' + 1), 4);
        coderbits::CombCode(b, 0, 4);
        CombIntCode(b, n, kLeaves);
    }
    auto s = StreamOf(b);
    CRleSymbolFieldCoderV1 c;
    c.SetStream(s.get());
    c.Begin();
    for (const char* want : {"ab", "ab", "c"}) {
        char out[8] = {};
        CCodedValue v;
        v.dest = out;
        c.Read(v);
        EXPECT_STREQ(out, want);
    }
    EXPECT_TRUE(c.End());
}

}  // namespace

// A GenFreqWord column typed by hand: one-byte atoms, a three-leaf tree
// (terminator "0", 'a' "10", 'b' "11"), the word dictionary, then values.
Bits FreqWordColumn(bool repeat, bool separated, std::uint32_t nullAtom) {
    Bits b;
    b.B(repeat).V(1).V(4);                    // Flag, width 1, at most 4 entries
    b.B(true).V(nullAtom);                    // HasA: the null atom
    b.B(separated);                           // HasB
    if (separated) b.V('-');
    b.V(3).V(2).N(2, 3).N(1, 3).N(3, 3).N(4, 3).N(0, 2).N(1, 2).N(2, 2);  // tree
    b.V(3).V(1).V(3);                         // dictionary: 3 entries, width 1, 3 atoms
    b.B(true).B(false).N(0, 8);               // entry 0: length 1, the terminator
    b.B(false).N('a', 8).B(false).N('b', 8);  // entries 1 and 2
    return b;
}

TEST(FreqWordFieldCoder, WordsJoinedByTheSeparatorAndRepeatBits) {
    auto a = [](Bits& b) { b.B(true).B(false); };
    auto bb = [](Bits& b) { b.B(true).B(true); };
    auto end = [](Bits& b) { b.B(false); };
    {
        // Separated: "ab-b", "" (a first empty word), "a" (a last empty word
        // ends it), over the largest of 4 entries fails.
        Bits b = FreqWordColumn(false, true, 1);
        a(b), bb(b), end(b), bb(b), end(b), end(b);
        end(b);
        a(b), end(b), end(b);
        a(b), bb(b), end(b), a(b), bb(b), end(b), end(b);
        auto s = StreamOf(b);
        CFreqWordFieldCoder c;
        c.SetStream(s.get());
        c.Begin();
        EXPECT_EQ(c.GetMaxValueBytes(), 6u);
        char text[16] = {};
        for (const char* want : {"ab-b", "", "a"}) {
            CCodedValue v;
            v.dest = text;
            c.Read(v);
            EXPECT_EQ(std::string(text, v.bits / 8), want);
        }
        EXPECT_EQ(Failure([&] { c.Skip(); }), "engine -16");
    }
    {
        // One word per value; repeat bits after every value but the first;
        // the one-atom text {'b'} is a null, delivered empty.
        Bits b = FreqWordColumn(true, false, 'b');
        a(b), bb(b), end(b);
        b.B(true);           // "ab" again
        b.B(false), end(b);  // ""
        b.B(false), bb(b), end(b);
        auto s = StreamOf(b);
        CFreqWordFieldCoder c;
        c.SetStream(s.get());
        c.Begin();
        char text[16] = {};
        for (const char* want : {"ab", "ab", "", "null"}) {
            CCodedValue v;
            v.dest = text;
            c.Read(v);
            const bool isNull = std::string(want) == "null";
            EXPECT_EQ(v.isNull, isNull) << want;
            EXPECT_EQ(std::string(text, v.bits / 8), isNull ? "" : want);
        }
        EXPECT_TRUE(c.End());
    }
}

// A column read at once gives the texts, nulls and bits left of reads one
// by one: repeat bits (a repeated null too), nulls, empty words, and the
// column's last codes, fewer bits than a look-up reads; a word over the
// largest fails either way.
TEST(FreqWordFieldCoder, TextsAtOnceEqualTextsOneByOne) {
    struct Case {
        bool repeat;
        std::string words;  // per value: 'r' a repeat, else letters up to '.'
        bool over;          // the last word is over the largest
    };
    const Case cases[] = {
        {true, "ab.r.bb.b.r.a.ab.rr.", false},
        {false, "ab.b..bbaa.a.b.", false},
        {true, "b.r.abba.", false},
        {false, "a.", false},
        {false, "ab.aabba.", true},
        {true, "ab.r.bbbbb.", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.words);
        Bits b = FreqWordColumn(k.repeat, false, 'b');
        std::uint32_t count = 0;
        bool first = true;
        for (std::size_t p = 0; p < k.words.size(); ++p, ++count) {
            const bool repeated = k.words[p] == 'r';
            if (k.repeat && !first) b.B(repeated);
            first = false;
            if (repeated) continue;
            for (; k.words[p] != '.'; ++p) b.B(true).B(k.words[p] == 'b');
            b.B(false);
        }
        auto one = StreamOf(b);
        CFreqWordFieldCoder c;
        c.SetStream(one.get());
        c.Begin();
        std::vector<std::string> want;
        std::vector<bool> wantNulls;
        char text[16] = {};
        for (std::uint32_t r = 0; r < count; ++r) {
            CCodedValue v;
            v.dest = text;
            if (k.over && r + 1 == count) {
                EXPECT_EQ(Failure([&] { c.Read(v); }), "engine -16");
                break;
            }
            c.Read(v);
            want.emplace_back(text, v.bits / 8);
            wantNulls.push_back(v.isNull);
        }
        auto all = StreamOf(b);
        CFreqWordFieldCoder d;
        d.SetStream(all.get());
        d.Begin();
        std::vector<BYTE> data(1);
        std::vector<std::uint32_t> ends(count);
        std::vector<bool> nulls(count, false);
        if (k.over) {
            EXPECT_EQ(Failure([&] { d.ReadTexts(data, ends.data(), count, &nulls); }), "engine -16");
            continue;
        }
        d.ReadTexts(data, ends.data(), count, &nulls);
        EXPECT_EQ(all->GetBitsLeft(), one->GetBitsLeft());
        for (std::uint32_t r = 0; r < count; ++r) {
            const std::uint32_t begin = r ? ends[r - 1] : 0;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()) + begin, ends[r] - begin), want[r]) << r;
            EXPECT_EQ(nulls[r], wantNulls[r]) << r;
        }
    }
}

namespace {

// The first count texts of a column read at once (ReadTexts from a
// buffer of one byte); answers the stream, past them.
std::unique_ptr<CBitStream> TextsAtOnce(const Bits& b, std::vector<BYTE>& data, std::uint32_t* ends,
                                        std::uint32_t count) {
    auto s = StreamOf(b);
    CFreqWordFieldCoder d;
    d.SetStream(s.get());
    d.Begin();
    data.assign(1, 0);
    d.ReadTexts(data, ends, count);
    return s;
}

}  // namespace

// Words whose codes and entries take every road of the reader: one-byte
// and four-byte entries with short codes (the look-up), a five-byte entry
// with a short code and letters whose codes are longer than the look-up
// holds (the tree), and the column's last codes, fewer bits than a
// look-up reads; one by one and at once, with and without a null atom
// (texts at once then run back to back). Comb tree of 15 leaves: leaf i
// is i one-bits and a zero.
TEST(FreqWordFieldCoder, LongCodesAndLongEntriesInsideOneWord) {
    for (const bool nullAtom : {true, false}) {
        SCOPED_TRACE(nullAtom);
        // Entry numbers: 0 the terminator, 1..12 'a'..'l', 13 "abcd", 14 "abcde".
        const std::vector<std::uint32_t> leafEntry = {1, 0, 14, 13, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        const auto leafOf = [&](std::uint32_t entry) {
            return static_cast<std::uint32_t>(std::find(leafEntry.begin(), leafEntry.end(), entry) - leafEntry.begin());
        };
        const auto code = [&](Bits& b, std::uint32_t entry) { coderbits::CombCode(b, leafOf(entry), 15); };
        const auto letter = [](char c) { return static_cast<std::uint32_t>(c - 'a' + 1); };
        Bits b;
        b.B(false).V(1).V(12);  // no repeat bits, width 1, at most 12 atoms
        b.B(nullAtom);          // the null atom, never met
        if (nullAtom) b.V('z');
        b.B(false);             // one word per value
        coderbits::CombTree(b, 15, 4, leafEntry, false);
        b.V(15).V(1).V(22);  // 15 entries of width 1, 22 atoms in all
        b.B(true).B(false).N(0, 8);
        for (char c = 'a'; c <= 'l'; ++c) b.B(false).N(static_cast<std::uint64_t>(c), 8);
        b.B(true).B(true).B(true).B(false);  // j = 4: "abcd"
        for (char c : {'a', 'b', 'c', 'd'}) code(b, letter(c));
        b.B(true).B(false);  // j = 5: "abcde"
        for (char c : {'a', 'b', 'c', 'd', 'e'}) code(b, letter(c));
        const auto word = [&](std::initializer_list<std::uint32_t> entries) {
            for (std::uint32_t e : entries) code(b, e);
            code(b, 0);
        };
        word({letter('a'), 14, letter('l'), 13, letter('k')});  // twelve bytes, the largest
        word({});
        word({letter('b'), letter('b'), letter('b'), letter('b'), 13});
        word({13, 13, 13, letter('a')});  // thirteen bytes
        auto s = StreamOf(b);
        CFreqWordFieldCoder c;
        c.SetStream(s.get());
        c.Begin();
        char text[32] = {};
        const char* const wants[] = {"aabcdelabcdk", "", "bbbbabcd"};
        for (const char* want : wants) {
            CCodedValue v;
            v.dest = text;
            c.Read(v);
            EXPECT_EQ(std::string(text, v.bits / 8), want);
        }
        CCodedValue v;
        v.dest = text;
        EXPECT_EQ(Failure([&] { c.Read(v); }), "engine -16");
        std::vector<BYTE> data;
        std::uint32_t ends[4] = {};
        TextsAtOnce(b, data, ends, 3);
        for (std::uint32_t r = 0; r < 3; ++r) {
            const std::uint32_t begin = r ? ends[r - 1] : 0;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()) + begin, ends[r] - begin), wants[r]) << r;
        }
        EXPECT_EQ(Failure([&] { TextsAtOnce(b, data, ends, 4); }), "engine -16");
    }
}

TEST(FreqWordFieldCoder, ShortCodesReadManyUnitsAtOnceUpToTheLargestWord) {
    // Entry numbers: 0 the terminator, 1 'a', 2 'b', 3 "abab"; codes of 1, 2,
    // 3 and 3 bits, so one look-up spans several units and the word's end.
    const std::vector<std::uint32_t> leafEntry = {1, 0, 3, 2};
    const auto leafOf = [&](std::uint32_t entry) {
        return static_cast<std::uint32_t>(std::find(leafEntry.begin(), leafEntry.end(), entry) - leafEntry.begin());
    };
    constexpr std::uint32_t a = 1, b = 2, abab = 3;
    struct Case {
        std::uint32_t largest;
        std::vector<std::uint32_t> entries;
        const char* want;  // nullptr: the word is over the largest
    };
    const Case cases[] = {
        {8, {a, a, a, a, a, a, a, a}, "aaaaaaaa"},
        {8, {a, a, a, a, a, a, a, a, a}, nullptr},
        {5, {a, a, a, a, a}, "aaaaa"},
        {4, {a, a, a, a, a}, nullptr},
        {7, {abab, a, a, a}, "ababaaa"},
        {7, {abab, abab}, nullptr},
        {8, {abab, abab}, "abababab"},
        {12, {a, abab, b, a, abab, b}, "aababbaababb"},
        {11, {a, abab, b, a, abab, b}, nullptr},
        {3, {b, a, b}, "bab"},
        {3, {}, ""},
    };
    for (const bool nullAtom : {true, false}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(k.want ? k.want : "over");
            SCOPED_TRACE(nullAtom);
            Bits bits;
            bits.B(false).V(1).V(k.largest);
            bits.B(nullAtom);
            if (nullAtom) bits.V('z');
            bits.B(false);
            coderbits::CombTree(bits, 4, 4, leafEntry, false);
            bits.V(4).V(1).V(7);
            bits.B(true).B(false).N(0, 8);
            bits.B(false).N('a', 8);
            bits.B(false).N('b', 8);
            bits.B(true).B(true).B(true).B(false);  // j = 4: "abab"
            for (std::uint32_t e : {a, b, a, b}) coderbits::CombCode(bits, leafOf(e), 4);
            // The word again and again, over more words than the stream
            // buffers, for the column read at once.
            constexpr std::uint32_t kTimes = 300;
            for (std::uint32_t t = 0; t < kTimes; ++t) {
                for (std::uint32_t e : k.entries) coderbits::CombCode(bits, leafOf(e), 4);
                coderbits::CombCode(bits, leafOf(0), 4);
            }
            bits.N(0, 40);  // the look-up needs bits past the word's end
            auto s = StreamOf(bits);
            CFreqWordFieldCoder c;
            c.SetStream(s.get());
            c.Begin();
            char text[32] = {};
            CCodedValue v;
            v.dest = text;
            if (k.want) {
                for (std::uint32_t t = 0; t < kTimes; ++t) {
                    c.Read(v);
                    ASSERT_EQ(std::string(text, v.bits / 8), k.want) << t;
                }
            } else {
                EXPECT_EQ(Failure([&] { c.Read(v); }), "engine -16");
            }
            std::vector<BYTE> data;
            std::vector<std::uint32_t> ends(kTimes);
            if (!k.want) {
                // The first word alone is over.
                EXPECT_EQ(Failure([&] { TextsAtOnce(bits, data, ends.data(), 1); }), "engine -16");
                continue;
            }
            const auto all = TextsAtOnce(bits, data, ends.data(), kTimes);
            const std::string want = k.want;
            for (std::uint32_t t = 0; t < kTimes; ++t) {
                const std::uint32_t begin = t ? ends[t - 1] : 0;
                ASSERT_EQ(std::string(reinterpret_cast<const char*>(data.data()) + begin, ends[t] - begin), want) << t;
            }
            EXPECT_EQ(all->GetBitsLeft(), s->GetBitsLeft());
        }
    }
}
