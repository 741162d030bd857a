/*
 * Checks the lookups between charset names and Windows code page numbers in both directions, and
 * the packing of short texts into 32-bit tags. Several names may lead to one number, but a number
 * gives one name, and that name has to lead back to it. Unknown names or numbers and buffers that
 * are too small are reported as false.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/expr/Charsets.h"

using namespace expr;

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
    // Five bytes cannot hold the name and its terminator, so the call fails instead of cutting the
    // text.
    EXPECT_FALSE(CodePageName(1252, name, 5));

    // Letter case does not matter, and aliases share a number: latin1 and both spellings of
    // ISO-8859-1 give 28591.
    const struct {
        const char* name;
        std::uint32_t codePage;
    } cases[] = {{"UTF-8", 65001},  {"utf-8", 65001},      {"Utf-8", 65001},        {"latin1", 28591},
                 {"ISO-8859-1", 28591}, {"ISO_8859-1", 28591}, {"ISO-8859-8", 28598}, {"windows-1252", 1252},
                 {"cp1252", 1252},  {"Shift_JIS", 932},     {"KOI8-U", 21866},       {"UTF-16BE", 1201}};
    for (const auto& c : cases) {
        // Reset for each row, so a number left from the previous one cannot pass for a result.
        std::uint32_t cp = 0;
        ASSERT_TRUE(CharsetCodePage(c.name, cp)) << c.name;
        EXPECT_EQ(cp, c.codePage) << c.name;
    }
    // Every name the table gives leads back to its number.
    for (std::uint32_t cp : {437u, 850u, 1250u, 1251u, 1252u, 1257u, 20866u, 28592u, 65001u, 12000u}) {
        ASSERT_TRUE(CodePageName(cp, name, sizeof(name))) << cp;
        std::uint32_t back = 0;
        ASSERT_TRUE(CharsetCodePage(name, back)) << name;
        EXPECT_EQ(back, cp) << name;
    }
    std::uint32_t cp = 0;
    EXPECT_FALSE(CharsetCodePage("no-such-charset", cp));
    EXPECT_FALSE(CharsetCodePage("", cp));
    EXPECT_TRUE(IsSingleByteCharset("windows-1252"));
    EXPECT_FALSE(IsSingleByteCharset("UTF-8"));
    EXPECT_FALSE(IsSingleByteCharset("no-such-charset"));
}

TEST(Charsets, Tags) {
    // The first character goes into the lowest byte: A is 0x41 and B is 0x42, which gives 0x4241.
    // Characters after the fourth are ignored.
    EXPECT_EQ(TextToTag("AB"), 0x4241u);
    EXPECT_EQ(TextToTag("APDGXY"), TextToTag("APDG"));
    EXPECT_EQ(TextToTag(""), 0u);
    // A wide character contributes its low byte, so U+0141 gives the same tag as A.
    EXPECT_EQ(WideTextToTag(u"\u0141"), 0x41u);
    EXPECT_EQ(WideTextToTag(u"APDG"), TextToTag("APDG"));
    char text[5] = {'x', 'x', 'x', 'x', 'x'};
    // Four characters and a terminator need five bytes. A smaller buffer is refused even for a tag
    // of two letters, and nothing is written to it.
    EXPECT_FALSE(TagToText(0x4241, text, 4));
    EXPECT_EQ(text[0], 'x');
    ASSERT_TRUE(TagToText(TextToTag("SMDG"), text, 5));
    EXPECT_STREQ(text, "SMDG");
}
