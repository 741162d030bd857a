/*
 * Checks the mapping between charset names and Windows code pages in both directions, and the
 * packing of short texts into 32-bit tags. Two golden tables drive the exhaustive tests: one lists
 * the names that must lead to a page, the other the single name given back for a page. The smaller
 * tests then pin the edges: precedence over ICU, unknown names and numbers, and output buffers
 * that are too short. The lookups return a bool and pass their answer through an out parameter, so
 * the tests check both.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "engine/expr/files/Charsets.h"

using namespace expr;

namespace {

// The alias table, by code page, and the code-page table as the format
// description gives them.
const struct {
    std::uint32_t codePage;
    // All of these must resolve to the page of their row. A name stands in one row only, even
    // where spellings are close: ISO_8859-1 belongs to 1252 and ISO-8859-1 to 28591.
    std::vector<std::string> names;
} kAliasGolden[] = {
        {437, {"cp437", "csPC8CodePage437", "IBM437"}},
        {708, {"ASMO-708"}},
        {775, {"cp775", "csPC775Baltic", "IBM775"}},
        {850, {"cp850", "csPC850Multilingual", "IBM850"}},
        {852, {"cp852", "csPCp852", "IBM852"}},
        {855, {"cp855", "csIBM855", "IBM855"}},
        {857, {"cp857", "csIBM857", "IBM857"}},
        {860, {"cp860", "csIBM860", "IBM860"}},
        {861, {"cp-is", "cp861", "csIBM861", "IBM861"}},
        {862, {"cp862", "csPC862LatinHebrew", "IBM862"}},
        {863, {"cp863", "csIBM863", "IBM863"}},
        {864, {"cp864", "csIBM864", "IBM864"}},
        {865, {"cp865", "csIBM865", "IBM865"}},
        {866, {"cp866", "csIBM866", "IBM866"}},
        {869, {"cp-gr", "cp869", "csIBM869", "IBM869"}},
        {874, {"windows-874"}},
        {932, {"csShiftJIS", "csWindows31J", "MS_Kanji", "Shift_JIS", "Windows-31J"}},
        {936, {"chinese", "csGB2312", "csISO58GB231280", "GB2312", "GB_2312-80", "iso-ir-58"}},
        {949, {"csEUCKR", "csKSC56011987", "EUC-KR", "iso-ir-149", "korean", "KS_C_5601-1987", "KS_C_5601-1989", "KSC_5601"}},
        {950, {"Big5", "csBig5"}},
        {1200, {"UTF-16LE"}},
        {1201, {"UTF-16BE"}},
        {1250, {"windows-1250"}},
        {1251, {"windows-1251"}},
        {1252, {"ANSI_X3.4-1968", "ANSI_X3.4-1986", "ASCII", "cp367", "csASCII", "csDECMCS", "dec", "DEC-MCS", "IBM367", "iso-ir-100", "iso-ir-6", "ISO646-US", "ISO_646.irv:1991", "ISO_8859-1", "ISO_8859-1:1987", "us", "US-ASCII", "windows-1252"}},
        {1253, {"windows-1253"}},
        {1254, {"csISOLatin5", "ISO-8859-9", "iso-ir-148", "ISO_8859-9", "ISO_8859-9:1989", "l5", "latin5", "windows-1254"}},
        {1255, {"csISOLatinHebrew", "hebrew", "ISO-8859-8", "iso-ir-138", "ISO_8859-8", "ISO_8859-8:1988", "windows-1255"}},
        {1256, {"windows-1256"}},
        {1257, {"ISO-8859-13", "windows-1257"}},
        {1258, {"windows-1258"}},
        {12000, {"UTF-32LE"}},
        {12001, {"UTF-32BE"}},
        {20105, {"csISO2IntlRefVersion", "irv", "iso-ir-2", "ISO_646.irv:1983"}},
        {20106, {"csISO21German", "de", "DIN_66003", "iso-ir-21", "ISO646-DE"}},
        {20107, {"csISO10Swedish", "FI", "iso-ir-10", "ISO646-FI", "ISO646-SE", "se", "SEN_850200_B"}},
        {20108, {"csISO60DanishNorwegian", "csISO60Norwegian1", "iso-ir-60", "ISO646-NO", "no", "NS_4551-1"}},
        {20866, {"csKOI8R", "KOI8-R"}},
        {21866, {"KOI8-U"}},
        {28591, {"CP819", "csISOLatin1", "IBM819", "ISO-8859-1", "l1", "latin1"}},
        {28592, {"csISOLatin2", "ISO-8859-2", "iso-ir-101", "ISO_8859-2", "ISO_8859-2:1987", "l2", "latin2"}},
        {28593, {"csISOLatin3", "ISO-8859-3", "iso-ir-109", "ISO_8859-3", "ISO_8859-3:1988", "l3", "latin3"}},
        {28594, {"csISOLatin4", "ISO-8859-4", "iso-ir-110", "ISO_8859-4", "ISO_8859-4:1988", "l4", "latin4"}},
        {28595, {"csISOLatinCyrillic", "cyrillic", "ISO-8859-5", "iso-ir-144", "ISO_8859-5", "ISO_8859-5:1988"}},
        {28596, {"arabic", "csISOLatinArabic", "ECMA-114", "ISO-8859-6", "iso-ir-127", "ISO_8859-6", "ISO_8859-6:1987"}},
        {28597, {"csISOLatinGreek", "ECMA-118", "ELOT_928", "greek", "greek8", "ISO-8859-7", "iso-ir-126", "ISO_8859-7", "ISO_8859-7:1987"}},
        {28605, {"ISO-8859-15"}},
        {38598, {"csISO88598I", "ISO-8859-8-I", "ISO_8859-8-I"}},
        {50221, {"csISO2022JP", "ISO-2022-JP"}},
        {50225, {"csISO2022KR", "ISO-2022-KR"}},
        {51932, {"csEUCPkdFmtJapanese", "EUC-JP"}},
        {52936, {"HZ-GB-2312"}},
        {65000, {"csUnicode11UTF7", "UNICODE-1-1-UTF-7", "UTF-7"}},
        {65001, {"UTF-8"}},
};

// The preferred name of each page. This is not the inverse of the alias table: 28598 is named
// ISO-8859-8, yet that name resolves to 1255, and pages 20105 to 20108 have aliases but no name
// here. A page added to one table therefore does not automatically belong in the other.
const struct {
    std::uint32_t codePage;
    const char* name;
} kCodePageGolden[] = {
    {437, "cp437"}, {708, "ASMO-708"}, {775, "cp775"}, {850, "cp850"}, {852, "cp852"}, {855, "cp855"},
    {857, "cp857"}, {860, "cp860"}, {861, "cp861"}, {862, "cp862"}, {863, "cp863"}, {864, "cp864"}, {865, "cp865"},
    {866, "cp866"}, {869, "cp869"}, {874, "windows-874"}, {932, "Shift_JIS"}, {936, "GB2312"}, {949, "EUC-KR"},
    {950, "Big5"}, {1200, "UTF-16LE"}, {1201, "UTF-16BE"}, {1250, "windows-1250"}, {1251, "windows-1251"},
    {1252, "windows-1252"}, {1253, "windows-1253"}, {1254, "windows-1254"}, {1255, "windows-1255"},
    {1256, "windows-1256"}, {1257, "windows-1257"}, {1258, "windows-1258"}, {12000, "UTF-32LE"}, {12001, "UTF-32BE"},
    {20866, "KOI8-R"}, {21866, "KOI8-U"}, {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"}, {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"}, {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"}, {28605, "ISO-8859-15"}, {38598, "ISO-8859-8-I"}, {50221, "ISO-2022-JP"},
    {50225, "ISO-2022-KR"}, {51932, "EUC-JP"}, {52936, "HZ-GB-2312"}, {65000, "UTF-7"}, {65001, "UTF-8"},
};

// Swaps the case of each letter, so Shift_JIS becomes sHIFT_jis. Digits and punctuation go through
// toupper unchanged. A mixed-case name thus yields a spelling that differs from both its
// upper-case and its lower-case form.
std::string Flipped(std::string s) {
    for (char& c : s) c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : static_cast<char>(std::toupper(c));
    return s;
}

TEST(Charsets, EveryAliasOfTheTableInAnyLetterCase) {
    std::size_t count = 0;
    for (const auto& g : kAliasGolden) {
        for (const std::string& name : g.names) {
            ++count;
            for (const std::string& spelling : {name, Flipped(name)}) {
                // Starts from 0 for each spelling, so that the answer for the previous one cannot
                // pass for this one.
                std::uint32_t cp = 0;
                ASSERT_TRUE(CharsetCodePage(spelling.c_str(), cp)) << spelling;
                EXPECT_EQ(cp, g.codePage) << spelling;
            }
        }
    }
    // Pins the size of the golden table itself: a name dropped from it by accident would otherwise
    // just go untested. Adding or removing an alias means changing this number too.
    EXPECT_EQ(count, 200u);
}

TEST(Charsets, EveryCodePageOfTheTableAndNoOther) {
    // An exact fit for the longest names, such as windows-1252 and ISO-8859-8-I: 12 characters and
    // the terminator. A longer name in the table would need a larger buffer here.
    char name[13];
    std::set<std::uint32_t> known;
    for (const auto& g : kCodePageGolden) {
        known.insert(g.codePage);
        ASSERT_TRUE(CodePageName(g.codePage, name, sizeof(name))) << g.codePage;
        EXPECT_STREQ(name, g.name) << g.codePage;
    }
    // A set drops duplicates, so this also shows that no page is listed twice.
    EXPECT_EQ(known.size(), 51u);
    // The range runs past 65001, the highest known page, so numbers just above the table are tried
    // as well as the gaps within it. Page 20106 is one such gap: it has aliases, but asking for
    // its name must fail.
    for (std::uint32_t cp = 0; cp <= 70000; ++cp)
        if (!known.count(cp)) {
            EXPECT_FALSE(CodePageName(cp, name, sizeof(name))) << cp;
        }
}

// The alias table answers before ICU: its ISO names of Latin sets keep the
// Windows page; ICU's loose match (UTF8 for UTF-8) adds nothing, its listed
// aliases of a table converter add their page.
TEST(Charsets, AnswersOfTheTableWinOverIcu) {
    // The codePage of a row counts only when known is true; the zeros in the other rows are
    // fillers. The name cp1252 is not in the alias table above, so its answer comes from ICU,
    // while ISO_8859-1 is in the table and must give 1252 whatever ICU says.
    const struct {
        const char* name;
        bool known;
        std::uint32_t codePage;
    } cases[] = {{"ISO_8859-1", true, 1252}, {"ISO-8859-1", true, 28591}, {"latin1", true, 28591},
                 {"ISO-8859-8", true, 1255}, {"ISO-8859-9", true, 1254},  {"ISO-8859-13", true, 1257},
                 {"US-ASCII", true, 1252},   {"UTF-8", true, 65001},      {"uTf-8", true, 65001},
                 {"UTF8", false, 0},         {"utf_8", false, 0},         {"ISO88591", false, 0},
                 {"cp1252", true, 1252},     {"", false, 0},              {"no-such-charset", false, 0}};
    for (const auto& c : cases) {
        std::uint32_t cp = 0;
        EXPECT_EQ(CharsetCodePage(c.name, cp), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(cp, c.codePage) << c.name;
        }
    }
}

}  // namespace

TEST(Charsets, NamesAndCodePagesAgreeWithTheEngineTable) {
    char name[32];
    ASSERT_TRUE(CodePageName(1252, name, sizeof(name)));
    EXPECT_STREQ(name, "windows-1252");
    ASSERT_TRUE(CodePageName(65001, name, sizeof(name)));
    EXPECT_STREQ(name, "UTF-8");
    ASSERT_TRUE(CodePageName(1200, name, sizeof(name)));
    EXPECT_STREQ(name, "UTF-16LE");
    EXPECT_FALSE(CodePageName(0, name, sizeof(name)));
    EXPECT_FALSE(CodePageName(1100, name, sizeof(name)));
    EXPECT_FALSE(CodePageName(511, name, sizeof(name)));  // an internal id, no Windows number
    // The name needs 13 bytes with its terminator. A buffer that is too small makes the call fail
    // rather than return a shortened name, which could be taken for another charset.
    EXPECT_FALSE(CodePageName(1252, name, 5));

    const struct {
        const char* name;
        std::uint32_t codePage;
    } cases[] = {{"UTF-8", 65001},  {"utf-8", 65001},      {"Utf-8", 65001},        {"latin1", 28591},
                 {"ISO-8859-1", 28591}, {"ISO_8859-1", 1252}, {"ISO-8859-8", 1255}, {"windows-1252", 1252},
                 {"cp1252", 1252},  {"Shift_JIS", 932},     {"KOI8-U", 21866},       {"UTF-16BE", 1201}};
    for (const auto& c : cases) {
        std::uint32_t cp = 0;
        ASSERT_TRUE(CharsetCodePage(c.name, cp)) << c.name;
        EXPECT_EQ(cp, c.codePage) << c.name;
    }
    // Every name the table gives leads back to its number.
    for (std::uint32_t cp : {437u, 850u, 1250u, 1251u, 1252u, 1257u, 20866u, 28592u, 65001u, 12000u}) {
        ASSERT_TRUE(CodePageName(cp, name, sizeof(name))) << cp;
        // A separate variable receives the result, because cp holds the expected number and a
        // failed lookup must not be compared with itself.
        std::uint32_t back = 0;
        ASSERT_TRUE(CharsetCodePage(name, back)) << name;
        EXPECT_EQ(back, cp) << name;
    }
    std::uint32_t cp = 0;
    EXPECT_FALSE(CharsetCodePage("no-such-charset", cp));
    EXPECT_FALSE(CharsetCodePage("", cp));
    EXPECT_TRUE(IsSingleByteCharset("windows-1252"));
    EXPECT_FALSE(IsSingleByteCharset("UTF-8"));
    // An unknown name also gives false, so false alone does not prove that a charset is
    // multi-byte.
    EXPECT_FALSE(IsSingleByteCharset("no-such-charset"));
}

TEST(Charsets, Tags) {
    // The first character goes into the lowest byte: 'A' is 0x41 and 'B' is 0x42, which gives
    // 0x4241. Characters after the fourth are ignored, and an empty text gives 0.
    EXPECT_EQ(TextToTag("AB"), 0x4241u);
    EXPECT_EQ(TextToTag("APDGXY"), TextToTag("APDG"));
    EXPECT_EQ(TextToTag(""), 0u);
    // Only the low byte of a wide character is kept: 0x0141 becomes 0x41, the same tag as for a
    // plain "A". Different wide texts can therefore share a tag.
    EXPECT_EQ(WideTextToTag(u"\u0141"), 0x41u);
    EXPECT_EQ(WideTextToTag(u"APDG"), TextToTag("APDG"));
    char text[5] = {'x', 'x', 'x', 'x', 'x'};
    // The buffer must hold four characters and a terminator even when the tag has just two
    // letters, so a size of 4 is refused, and the first byte shows that nothing was written there.
    EXPECT_FALSE(TagToText(0x4241, text, 4));
    EXPECT_EQ(text[0], 'x');
    ASSERT_TRUE(TagToText(TextToTag("SMDG"), text, 5));
    EXPECT_STREQ(text, "SMDG");
}
