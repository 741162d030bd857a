/*
 * Looks up build messages by code, walks the whole catalogue, and formats selected texts with real
 * arguments. Level and wording are pinned for a sample of codes, while the walk holds the entry
 * count, the text length and the permitted conversions for the complete table. The formatting
 * cases then take texts through the same lookup and compare the finished strings, so a changed
 * placeholder shows up there as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/network/build/messages/BuildMessages.h"
#include "platform/win32/format.h"

using namespace netbuild;

namespace {

// Keeps the low byte of a UTF-16 unit, so the ellipsis U+2026 comes out as '&' (0x26). That is
// enough for its one use, the output of a failed check.
std::string Narrow(std::u16string_view t) { return std::string(t.begin(), t.end()); }

std::u16string Text(std::int32_t code) {
    const SBuildMessage* m = FindBuildMessage(code);
    return m ? m->text : u"<none>";
}

}  // namespace

TEST(BuildMessages, CatalogueEntries) {
    // Code 85 is present with an empty text, which differs from an absent code, for which the
    // lookup returns null.
    const struct {
        std::int32_t code;
        EBuildMessageLevel level;
        const char16_t* text;
    } rows[] = {
        {1, kBuildError, u"Unknown exception"},
        {63, kBuildError, u"Not enough memory"},
        {199, kBuildError, u"Build cancelled."},
        {200, kBuildError, u"Failed to build routing data."},
        {51, kBuildError, u"Can not open file: %s"},
        {82, kBuildError, u"Can not read shape info for the record: %d  from file: %s"},
        {67, kBuildError, u"Boolean expected, but found \"%s\""},
        {76, kBuildError, u"CProcessor -> Undefined boolean "},
        {85, kBuildError, u""},
        {255, kBuildWarning, u"Can not convert time domain value %s time domain record ID = %I64u"},
        {1064, kBuildStatus, u"Source:"},
        {1065, kBuildProgress, u"Building routing data..."},
        {1082, kBuildProgress, u"Building Level Topology (Level %d): Step %d of %d"},
        {1092, kBuildStatus, u"Elapsed time:"},
        {1216, kBuildStatus, u"Writing turns file\u2026"},
        {2006, kBuildWarning,
         u"Network hierarchy level %d has no features. Result network hierarchy will contain %d levels. Building "
         u"steps from %d to %d will be skipped."},
        {2019, kBuildWarning, u" Segments Count=%i"},
        {2035, kBuildWarning, u"Can not parse %u time domain records"},
    };
    for (const auto& r : rows) {
        const SBuildMessage* m = FindBuildMessage(r.code);
        // Has to be an ASSERT, as the next lines dereference the pointer.
        ASSERT_NE(m, nullptr) << r.code;
        EXPECT_EQ(m->level, r.level) << r.code;
        // The u16string makes this a comparison of characters, not of addresses.
        EXPECT_EQ(std::u16string(m->text), r.text) << r.code;
    }
    // Gaps inside the number ranges, values just outside them, zero and a negative code give null.
    for (std::int32_t absent : {0, 2, 7, 264, 1000, 1218, 2002, 2036, -1}) EXPECT_EQ(FindBuildMessage(absent), nullptr) << absent;
}

// The texts' blanks and placeholders: only the conversions the build passes
// values for, and every text within the message map's buffer.
TEST(BuildMessages, EveryTextFormats) {
    std::size_t count = 0;
    const SBuildMessage* all = BuildMessages(&count);
    // Adding or removing a catalogue entry means changing this count.
    EXPECT_EQ(count, 244u);
    // The outer blanks are part of these texts; trimming them would change the message.
    for (std::int32_t code : {76, 132, 134, 175, 203}) EXPECT_EQ(Text(code).back(), u' ') << code;
    for (std::int32_t code : {2019, 2020}) EXPECT_EQ(Text(code).front(), u' ') << code;
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string text = all[i].text;
        EXPECT_LE(text.size(), 138u) << all[i].code;
        for (std::size_t p = 0; p < text.size(); ++p) {
            if (text[p] != u'%') continue;
            // Five characters cover the longest accepted conversion, I64u. A percent sign at the
            // very end leaves an empty rest and fails, and so does a doubled one, since '%' is not
            // among the accepted starts.
            const std::u16string rest = text.substr(p + 1, 5);
            const bool known = rest.starts_with(u"d") || rest.starts_with(u"i") || rest.starts_with(u"ld") ||
                               rest.starts_with(u"u") || rest.starts_with(u"I64u") || rest.starts_with(u".6f") ||
                               rest.starts_with(u"s");
            EXPECT_TRUE(known) << all[i].code << ": " << Narrow(text);
        }
    }
}

TEST(BuildMessages, FormattingCases) {
    WCHAR out[256];
    // Joined formats: the text is an argument, never the format.
    ASSERT_GT(swprintf_s(out, u"%s %s:%s:%s", Text(1092).c_str(), u"01", u"02", u"03"), 0);
    EXPECT_EQ(std::u16string(out), u"Elapsed time: 01:02:03");
    ASSERT_GT(swprintf_s(out, u"%s %s", Text(1064).c_str(), u"/data/streets.kvo"), 0);
    EXPECT_EQ(std::u16string(out), u"Source: /data/streets.kvo");
    ASSERT_GT(swprintf_s(out, Text(1082).c_str(), 2, 9, 10), 0);
    EXPECT_EQ(std::u16string(out), u"Building Level Topology (Level 2): Step 9 of 10");
    // The id is above 2^32 (4294967296), so a 32-bit conversion would print other digits.
    ASSERT_GT(swprintf_s(out, Text(2034).c_str(), u"[(h7", 12345678901ull), 0);
    EXPECT_EQ(std::u16string(out), u"Can not parse the string [(h7, time domain record ID = 12345678901");
    ASSERT_GT(swprintf_s(out, Text(82).c_str(), 17, u"streets.kvo"), 0);
    EXPECT_EQ(std::u16string(out), u"Can not read shape info for the record: 17  from file: streets.kvo");
}
