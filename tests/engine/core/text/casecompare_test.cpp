#include "engine/core/text/CaseCompare.h"

#include "engine/core/text/WideString.h"
#include "tests/engine/core/thread_locale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace {

TEST(CaseCompareTest, FullFoldingComparison) {
    EXPECT_EQ(WideStrCompareNoCase(u"Straße", u"STRASSE"), 0);
    EXPECT_LT(WideStrCompareNoCase(u"Strasse", u"STRASSEN"), 0);
    EXPECT_EQ(WideStrNCompareNoCase(u"abcd", u"ABCx", 3), 0);
    EXPECT_NE(WideStrNCompareNoCase(u"abcd", u"ABCx", 4), 0);
}

class CaseMapLocaleTest : public ::testing::TestWithParam<PinnedLocale> {};

TEST_P(CaseMapLocaleTest, StrasseAndTitleCase) {
    ScopedThreadLocale pin(GetParam().language, GetParam().country);
    WCHAR out[32];
    EXPECT_EQ(WideStrCaseMap(kCaseMapUpper, out, 32, u"Straße", -1), 0);
    EXPECT_EQ(std::u16string(out), u"STRASSE");
    int32_t len = 0;
    EXPECT_EQ(WideStrCaseMapLength(kCaseMapUpper, u"Straße", -1, &len), 0);
    EXPECT_EQ(len, 8);  // seven units and the terminator
    EXPECT_EQ(WideStrToUpperLength(u"Straße"), 8);
    EXPECT_EQ(WideStrCaseMap(kCaseMapTitle, out, 32, u"hello world", -1), 0);
    EXPECT_EQ(std::u16string(out), u"Hello World");
    EXPECT_EQ(WideStrCaseMap(16, out, 32, u"x", -1), 4);
    EXPECT_EQ(WideStrCaseMapLength(16, u"x", -1, &len), 4);

    // Canonical forms: precomposed e-acute and e + combining acute.
    EXPECT_EQ(WideStrCaseMap(kCaseMapNfd, out, 32, u"\u00E9", -1), 0);
    EXPECT_EQ(std::u16string(out), u"e\u0301");
    EXPECT_EQ(WideStrCaseMap(kCaseMapNfc, out, 32, u"e\u0301", -1), 0);
    EXPECT_EQ(std::u16string(out), u"\u00E9");
    EXPECT_EQ(WideStrCaseMap(kCaseMapNfkd, out, 32, u"\uFB01", -1), 0);
    EXPECT_EQ(std::u16string(out), u"fi");
    EXPECT_EQ(WideStrCaseMap(kCaseMapFcd, out, 32, u"\u00E9", -1), 0);
    EXPECT_EQ(std::u16string(out), u"\u00E9");
}

INSTANTIATE_TEST_SUITE_P(Locales, CaseMapLocaleTest, ::testing::ValuesIn(kPinnedLocales), LocaleName);

TEST(CaseCompareTest, CapacityLimits) {
    ScopedThreadLocale pin("en", "US");
    WCHAR out[8];
    EXPECT_EQ(WideStrToLower(out, 3, u"ABC"), 1);  // needs room for the terminator
    EXPECT_EQ(WideStrToLower(out, 4, u"ABC"), 0);
    EXPECT_EQ(std::u16string(out), u"abc");
    // In place.
    WCHAR text[] = u"MiXeD";
    EXPECT_EQ(WideStrToLower(text, 6, text), 0);
    EXPECT_EQ(std::u16string(text), u"mixed");
    // A cut never splits a pair: "ab" + pair + "c" into 4 units keeps "ab".
    EXPECT_EQ(WideStrCaseMap(kCaseMapLower, out, 4, u"AB\U0001F600C", -1), 1);
    EXPECT_EQ(std::u16string(out), u"ab");
    // A growing upper-case mapping in place is cut to the old length.
    WCHAR grow[] = u"straße";
    WideStrUpperInPlace(grow);
    EXPECT_EQ(std::u16string(grow), u"STRASS");
    EXPECT_EQ(WideStrUpperInPlace(nullptr), nullptr);
}

TEST(CaseCompareTest, LocaleSensitiveMappingFollowsTheThread) {
    WCHAR out[8];
    {
        ScopedThreadLocale pin("tr", "TR");
        ASSERT_EQ(WideStrToUpper(out, 8, u"i"), 0);
        EXPECT_EQ(std::u16string(out), u"\u0130");
    }
    {
        ScopedThreadLocale pin("en", "US");
        ASSERT_EQ(WideStrToUpper(out, 8, u"i"), 0);
        EXPECT_EQ(std::u16string(out), u"I");
    }
}

TEST(CaseCompareTest, CollationStrengths) {
    ScopedThreadLocale pin("de", "DE");
    EXPECT_EQ(WideStrCollate(u"a", u"\u00E4", -1, 0), 0);   // primary ignores the accent
    EXPECT_EQ(WideStrCollate(u"a", u"\u00E4", -1, 1), -1);  // secondary sees it
    EXPECT_EQ(WideStrCollate(u"abcX", u"abcY", 3, 2), 0);
    EXPECT_EQ(WideStrCollate(u"abcX", u"abcY", -1, 2), -1);
    EXPECT_EQ(CollateCompare(u"b", -1, u"a", -1, 2, "de_DE"), 1);
}

TEST(CaseCompareTest, WhiteSpaceClasses) {
    struct Case {
        char16_t c;
        bool space;
    } cases[] = {{u'\t', true}, {u' ', true}, {0x00A0, true}, {0x2028, true},
                 {0x001C, false}, {0x001F, false}, {u'a', false}, {0x200B, false}};
    for (const Case& k : cases) EXPECT_EQ(WideIsSpace(k.c), k.space) << std::hex << int(k.c);
}

TEST(CaseCompareTest, NarrowClassesUseTheThreadCodePage) {
    const char yeUkrainian = static_cast<char>(0xA5);  // windows-1251: U+0490; windows-1252: yen sign
    {
        ScopedThreadLocale pin("ru", "RU");
        EXPECT_TRUE(IsAlphaNarrow(yeUkrainian));
    }
    {
        ScopedThreadLocale pin("en", "US");
        EXPECT_FALSE(IsAlphaNarrow(yeUkrainian));
    }
    EXPECT_TRUE(IsDigitNarrow('7'));
    EXPECT_TRUE(IsAlnumNarrow('x'));
    EXPECT_EQ(NarrowCharToWide('\x80', nullptr), 0x80);
}

TEST(CaseCompareTest, TextElementSteps) {
    struct Case {
        const char16_t* text;
        int units;
        int status;
    } cases[] = {
        {u"e\u0301x", 2, 0},        // base and combining mark
        {u"\r\n", 1, 0},            // CR alone
        {u"\xDC00" u"a", 1, 7},     // lone low surrogate at the start
        {u"a\xD800", 1, 7},         // lone surrogate after a base ends the step
        {u"\U0001F600\u0301", 2, 0},// a pair is a step of its own
        {u"a^\u0300b", 3, 0},       // '^' (Sk) and a combining grave go with the base
        {u"\u00B4\u00B4", 2, 0},    // acute accent (Sk) after a base-like Sk
        {u"\u200Dz", 1, 0},         // format character
    };
    for (const Case& k : cases) {
        int status = -1;
        const WCHAR* next = WideNextLineChar(k.text, &status);
        EXPECT_EQ(next - k.text, k.units) << int(k.text[0]);
        EXPECT_EQ(status, k.status) << int(k.text[0]);
    }
}

TEST(CaseCompareTest, TokenizersKeepTheirPositionPerThread) {
    ScopedThreadLocale pin("en", "US");
    char narrow[] = "a,,b";
    EXPECT_STREQ(ThreadStrTok(narrow, ","), "a");
    EXPECT_STREQ(ThreadStrTok(nullptr, ","), "b");
    EXPECT_EQ(ThreadStrTok(nullptr, ","), nullptr);

    // A delimiter may be a surrogate pair.
    WCHAR wide[] = u"one\U0001F600two\U0001F600";
    EXPECT_EQ(std::u16string(ThreadWcsTok(wide, u"\U0001F600")), u"one");
    // Another thread's tokenizing does not move this thread's position.
    std::thread other([] {
        WCHAR mine[] = u"x;y";
        EXPECT_EQ(std::u16string(ThreadWcsTok(mine, u";")), u"x");
        EXPECT_EQ(std::u16string(ThreadWcsTok(nullptr, u";")), u"y");
    });
    other.join();
    EXPECT_EQ(std::u16string(ThreadWcsTok(nullptr, u"\U0001F600")), u"two");
    EXPECT_EQ(ThreadWcsTok(nullptr, u"\U0001F600"), nullptr);

    char* next = nullptr;
    EXPECT_EQ(NarrowStrTokSet(nullptr, ",", &next), nullptr);
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(WideStrFindCharInSet(u"ab", u"c"), nullptr);
}

}  // namespace

// The ASCII run taken before ICU's full folding gives ICU's answers: sign
// and equality, whole and with a character limit, where folding maps other
// characters onto ASCII letters (Kelvin sign, long s, sharp s).
TEST(CaseCompare, AsciiRunAgreesWithFullFolding) {
    const char16_t* texts[] = {u"", u"a", u"A", u"abc", u"ABD", u"ab", u"k", u"\u212A", u"s", u"\u017F",
                               u"strasse", u"STRA\u00DFE", u"Stra\u00DFe!", u"net:Level", u"NET:LEVEL",
                               u"x\u212Ay", u"XKY", u"[", u"_", u"a\u00E9", u"A\u00C9", u"AND", u"and ",
                               u"restrictionminallowed", u"RestrictionMinAllowed"};
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const char16_t* a : texts)
        for (const char16_t* b : texts) {
            EXPECT_EQ(sign(WideStrCompareNoCase(a, b)), sign(u_strcasecmp(a, b, U_FOLD_CASE_DEFAULT)));
            for (int32_t n : {0, 1, 2, 3, 5, 40})
                EXPECT_EQ(sign(WideStrNCompareNoCase(a, b, n)), sign(u_strncasecmp(a, b, n, U_FOLD_CASE_DEFAULT)));
        }
}
