#include <gtest/gtest.h>

#include <vector>

#include "engine/expr/matching/Soundex.h"

using namespace expr;

namespace {

std::vector<BYTE> Code(const char16_t* set, const char16_t* text, bool upper = false, ULONG capacity = 16) {
    CSoundexRuleSetPtr rules;
    EXPECT_TRUE(GetSoundexRegistry().Find(set, rules)) << "rule set";
    CSoundexUpperCalc upperCalc;
    CSoundexRuleCalc plainCalc;
    CSoundexRuleCalc& calc = upper ? upperCalc : plainCalc;
    calc.SetRuleSet(rules);
    std::vector<BYTE> out(capacity, 0xEE);
    ULONG length = capacity;
    EXPECT_EQ(calc.Calculate(text, out.data(), length), 2);
    out.resize(length);
    return out;
}

using Bytes = std::vector<BYTE>;

}  // namespace

TEST(SoundexTrie, LongestMatchAndDefault) {
    CSoundexClassSet set;
    ASSERT_TRUE(AddCharSet(set, u"AEHIOUWY01", 0));
    ASSERT_TRUE(set.AddString(u"", 7));
    ASSERT_TRUE(set.AddChar(u'C', 2));
    ASSERT_TRUE(set.AddString(u"CH", 9));
    CSoundexTriePtr trie;
    ASSERT_TRUE(set.GetTrie(trie));
    struct Case {
        const char16_t* text;
        int length;
        LONG code;
    } cases[] = {{u"E", 1, 0}, {u"X", 1, 7}, {u"CHR", 2, 9}, {u"CA", 1, 2}, {u"\U0001F600", 1, 7}};
    for (const Case& c : cases) {
        const WCHAR* end = nullptr;
        int length = 0;
        LONG code = -1;
        ASSERT_TRUE(MatchLongest(*trie, c.text, end, length, code));
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(code, c.code);
    }
    const WCHAR* end = nullptr;
    int length = 0;
    LONG code = -1;
    EXPECT_FALSE(MatchLongest(*trie, u"", end, length, code));

    // CH alone: on CA the walk stops at the codeless C, so the default holds.
    CSoundexClassSet only;
    ASSERT_TRUE(only.AddString(u"CH", 9));
    ASSERT_TRUE(only.AddString(u"", 7));
    ASSERT_TRUE(only.GetTrie(trie));
    ASSERT_TRUE(MatchLongest(*trie, u"CA", end, length, code));
    EXPECT_EQ(length, 1);
    EXPECT_EQ(code, 7);

    // Units sharing a low byte fall back to the ordered search.
    CSoundexClassSet shared;
    ASSERT_TRUE(shared.AddChar(u'\u0141', 1));
    ASSERT_TRUE(shared.AddChar(u'A', 2));
    ASSERT_TRUE(shared.AddChar(u'\u0241', 3));
    ASSERT_TRUE(shared.GetTrie(trie));
    ASSERT_TRUE(MatchLongest(*trie, u"\u0241", end, length, code));
    EXPECT_EQ(code, 3);
    ASSERT_TRUE(MatchLongest(*trie, u"A", end, length, code));
    EXPECT_EQ(code, 2);
}

TEST(SoundexTrie, BuildFailuresAndRebuild) {
    CSoundexClassSet set;
    CSoundexTriePtr trie;
    EXPECT_FALSE(set.GetTrie(trie));
    ASSERT_TRUE(set.AddString(u"AB", 1));
    ASSERT_TRUE(set.AddString(u"AB", 2));
    EXPECT_FALSE(set.GetTrie(trie));
    set.Clear();
    ASSERT_TRUE(set.AddString(u"", 1));
    ASSERT_TRUE(set.AddString(u"", 4));
    ASSERT_TRUE(set.GetTrie(trie));
    LONG code = 0;
    ASSERT_TRUE(trie->GetCode(code));
    EXPECT_EQ(code, 4);
    CSoundexTriePtr old = trie;
    set.Clear();
    ASSERT_TRUE(set.AddChar(u'Z', 5));
    ASSERT_TRUE(set.GetTrie(trie));
    EXPECT_NE(old.Object(), trie.Object());
    EXPECT_TRUE(old->GetCode(code));  // handed-out tries stay valid
}

TEST(Soundex, WorkedCodes) {
    EXPECT_EQ(Code(u"CENSUS-32", u"BOB"), (Bytes{0x20, 0x80}));
    EXPECT_EQ(Code(u"CENSUS-16", u"LLOYD"), (Bytes{0x61, 0x80}));
    EXPECT_EQ(Code(u"CENSUS-EUR-32", u"ÉMILE"), (Bytes{0x06, 0xC0}));
    EXPECT_EQ(Code(u"CENSUS-EUR-32", u"EMILE"), (Bytes{0x06, 0xC0}));
    // 0 00000 010 010 110 001 011: H separates S and C.
    EXPECT_EQ(Code(u"CENSUS-32", u"ASHCRAFT"), (Bytes{0x01, 0x2C, 0x58}));
    // 0 011001 001: one code for RR, none for the vowels.
    EXPECT_EQ(Code(u"EXT-FR-16", u"PIERRE"), (Bytes{0x32, 0x40}));
    // Without fill bits the first six bits are the first letter.
    EXPECT_EQ(Code(u"EXT-FR-L", u"A"), (Bytes{0x04}));
    EXPECT_EQ(Code(u"CENSUS-32", u""), Bytes{});
    // Capacity 1 for a 15-bit code.
    EXPECT_EQ(Code(u"CENSUS-16", u"LLOYD", false, 1), Bytes{0x61});
}

TEST(Soundex, PlaceNamesOfOntarioAndQuebec) {
    // Names from the populated places of the bundled base map, upper-cased
    // by the calculator.
    // MONTRÉAL: 0, M = 14, then N 5, T 3, R 6, L 4 (É is a vowel here).
    EXPECT_EQ(Code(u"CENSUS-EUR-32", u"Montréal", true), (Bytes{0x3A, 0xBD, 0x00}));
    // Plain census: É is no letter and takes the default 7.
    EXPECT_EQ(Code(u"CENSUS-32", u"Montréal", true), (Bytes{0x3A, 0xBD, 0xE0}));
    // SAINT-JÉRÔME: 0, S = 17, then N 5, T 3 and the hyphen 7; three codes.
    EXPECT_EQ(Code(u"CENSUS-EUR-16", u"Saint-Jérôme", true), (Bytes{0x46, 0xBE}));
    // CHÂTEAUGUAY: fill 00, C = 5, then T 3, G 6 (Â, vowels and Y skipped).
    EXPECT_EQ(Code(u"EXT-FR-32", u"Châteauguay", true), (Bytes{0x05, 0x78}));
    // Lower case letters are no letters unless upper-cased first.
    EXPECT_NE(Code(u"CENSUS-32", u"bob"), Code(u"CENSUS-32", u"BOB"));
    // Š, Œ, Ž, Ÿ are matched by their code points.
    EXPECT_EQ(Code(u"CENSUS-EUR-32", u"ŠMID"), Code(u"CENSUS-EUR-32", u"SMID"));
    EXPECT_EQ(Code(u"CENSUS-EUR-32", u"ŒUVRE"), Code(u"CENSUS-EUR-32", u"OUVRE"));
    EXPECT_EQ(Code(u"CENSUS-EUR-32", u"ŽOLA"), Code(u"CENSUS-EUR-32", u"ZOLA"));
}

TEST(Soundex, RegistryCopiesShareTries) {
    CSoundexRuleSetPtr a, b;
    ASSERT_TRUE(GetSoundexRegistry().Find(u"CENSUS-32", a));
    ASSERT_TRUE(GetSoundexRegistry().Find(u"CENSUS-32", b));
    EXPECT_NE(a.Object(), b.Object());
    CSoundexRulePtr ra, rb;
    ASSERT_TRUE(a->GetRule(2, ra));
    ASSERT_TRUE(b->GetRule(2, rb));
    EXPECT_NE(ra.Object(), rb.Object());
    EXPECT_EQ(ra->CodeTrie().Object(), rb->CodeTrie().Object());
    EXPECT_FALSE(GetSoundexRegistry().Find(u"census-32", a));
    const struct {
        const char16_t* name;
        LONG kind;
    } sets[] = {{u"CENSUS-16", 0}, {u"CENSUS-32", 1}, {u"CENSUS-L", 10}, {u"CENSUS-EUR-16", 0},
                {u"CENSUS-EUR-32", 1}, {u"CENSUS-EUR-L", 10}, {u"EXT-FR-16", 0}, {u"EXT-FR-32", 1},
                {u"EXT-FR-L", 10}};
    for (const auto& s : sets) {
        ASSERT_TRUE(GetSoundexRegistry().Find(s.name, a));
        EXPECT_EQ(a->keyKind, s.kind);
    }
    CSoundexRuleSetPtr none;
    EXPECT_FALSE(BuildCensusRuleSet(none, 8));
}

TEST(Soundex, CalculatorDefaultsAndFailures) {
    CSoundexRuleCalc calc;
    EXPECT_EQ(calc.GetKeyKind(), kSoundexKeyVariable);
    BYTE out[4] = {9, 9, 9, 9};
    ULONG length = 4;
    ASSERT_EQ(calc.Calculate(u"BOB", out, length), 2);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(out[0], 0x20);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(calc.GetKeyKind(), kSoundexKey32);

    // A code trie without default fails on an unknown character.
    CSoundexClassSet classes;
    ASSERT_TRUE(classes.AddChar(u'A', 1));
    CSoundexTriePtr trie;
    ASSERT_TRUE(classes.GetTrie(trie));
    CSoundexRuleSetPtr set;
    CreateCounted<CSoundexRuleSet>(set);
    CSoundexRulePtr rule;
    CreateCounted<CSoundexRule>(rule, SoundexRuleParams{2, false, false, true, 5, 0}, CSoundexTriePtr(), trie);
    set->AddRule(rule);
    CSoundexRuleCalc custom;
    custom.SetRuleSet(set);
    length = 4;
    EXPECT_EQ(custom.Calculate(u"AA", out, length), 2);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(out[0], 0x50);
    length = 4;
    EXPECT_EQ(custom.Calculate(u"AB", out, length), 0);
    EXPECT_EQ(length, 4u);

    // Upper-cased texts longer than the copy fail instead of reading past it.
    std::u16string longText(2000, u'A');
    CSoundexUpperCalc upper;
    length = 4;
    EXPECT_EQ(upper.Calculate(longText.c_str(), out, length), 0);
}
