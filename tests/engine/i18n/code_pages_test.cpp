/*
 * Checks conversions between code pages and UTF-16, in both directions and from page to page, and
 * the look-ups of names, widths and lengths. Most conversions go through the two helpers below,
 * which turn the returned byte counts into strings so that a test can compare whole texts. The
 * remaining tests call the functions directly, where the return value itself, an unknown page or
 * the bounds of the destination matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/i18n/CodePages.h"

namespace {

using namespace kvodb_utils;

std::u16string ToWide(const std::string& bytes, std::uint32_t id) {
    WCHAR out[64] = {};
    const int n = CodePageToWide(bytes.data(), id, out, static_cast<int>(bytes.size()), 64);
    return n >= 2 ? std::u16string(out, static_cast<std::size_t>(n / 2 - 1)) : std::u16string(u"<none>");
}
std::string FromWide(const std::u16string& text, std::uint32_t id) {
    char out[64] = {};
    const int n = CodePageFromWide(text.c_str(), id, out, sizeof out);
    // This count has no terminator to take off. Building from n rather than from a C string keeps
    // the zero bytes of UTF-32 output.
    return std::string(out, static_cast<std::size_t>(n));
}

TEST(CodePages, SingleBytePages) {
    EXPECT_EQ(ToWide("\x80", 1252), u"\u20AC");
    EXPECT_EQ(FromWide(u"\u20AC", 1252), "\x80");
    // A character the page lacks becomes a question mark, and the text around it is kept.
    EXPECT_EQ(FromWide(u"a\u4E00b", 1252), "a?b");
    EXPECT_EQ(ToWide("\xC0", 1251), u"\u0410");
    EXPECT_EQ(ToWide("\xC1", 1047), u"A");   // EBCDIC
    EXPECT_EQ(ToWide("\x1A\x7F", 437), u"\x1A\x7F");  // controls stay themselves
    EXPECT_EQ(ToWide("\xE9", 28591), u"\u00E9");
    EXPECT_EQ(ToWide("\xA4", 28605), u"\u20AC");
    EXPECT_EQ(ToWide("\xC1", 21866), u"\u0430");  // KOI8-U
    EXPECT_EQ(ToWide("\xA4", 21866), u"\u0454");  // KOI8-U only (KOI8-R has a box piece)
    EXPECT_TRUE(CodePageIsKnown(38598));
    // A packed id carries the code page in its high word.
    EXPECT_EQ(ToWide("\x80", 0x04E40000), u"\u20AC");
    EXPECT_EQ(DecodeCodePageId(0x000001FF | 0x10000), 65001u);
    EXPECT_EQ(CodePageToWide("x", 12345, nullptr, 1, 0), 0);
    WCHAR buf[4];
    EXPECT_EQ(CodePageToWide("x", 12345, buf, 1, 4), 0);
}

TEST(CodePages, UnicodeForms) {
    // Seven bytes become four units, since the last four bytes form a surrogate pair.
    EXPECT_EQ(ToWide("h\xC3\xA9\xF0\x9F\x98\x80", kCodePageUtf8), u"h\u00E9\U0001F600");
    EXPECT_EQ(FromWide(u"h\u00E9", kCodePageUtf8), "h\xC3\xA9");
    // The length is given because the text holds a zero byte. The literal is split so that the a
    // is not read as another hex digit of \xFE. The byte order mark selects the order and is not
    // part of the result.
    EXPECT_EQ(ToWide(std::string("\xFF\xFE" "a\0", 4), kCodePageUtf16), u"a");
    EXPECT_EQ(ToWide(std::string("\xFE\xFF\0a", 4), kCodePageUtf16), u"a");
    WCHAR out[8];
    EXPECT_EQ(CodePageTableToWide("a\0b\0", kCodePageUtf16, 4, out, 16), -1);
    EXPECT_EQ(ToWide(std::string("\0a", 2), kCodePageUtf16BE), u"a");
    EXPECT_EQ(ToWide(std::string("a\0\0\0", 4), kCodePageUtf32LE), u"a");
    // Output for this id starts with a little-endian byte order mark: four bytes of mark and four
    // of text.
    EXPECT_EQ(FromWide(u"a", kCodePageUtf32), std::string("\xFF\xFE\0\0a\0\0\0", 8));
    EXPECT_EQ(ToWide("+AKM-", kCodePageUtf7), u"\u00A3");
}

TEST(CodePages, WidthsAndNames) {
    EXPECT_EQ(CodePageCharWidth(1023), 2);
    EXPECT_EQ(CodePageCharWidth(0x04FF), 4);  // UTF-32BE
    EXPECT_EQ(CodePageCharWidth(0x08FF), -1);
    EXPECT_EQ(CodePageCharWidth(1535), 4);
    EXPECT_EQ(CodePageCharWidth(1252), 1);
    EXPECT_STREQ(CodePageName(932), "Shift_JIS");
    EXPECT_STREQ(CodePageName(21866), "KOI8-U");
    EXPECT_EQ(CodePageName(12345), nullptr);
    EXPECT_EQ(CodePageIdOfName("windows-1252"), 1252u);
    EXPECT_EQ(CodePageIdOfName("nonsense"), 0u);
    const char16_t wide[] = u"ab";
    // Two units of two bytes, without the terminator.
    EXPECT_EQ(CodePageTextBytes(wide, kCodePageUtf16LE, 100), 4);
    EXPECT_EQ(CodePageTextBytes("abc", 1252, 2), 2);
}

TEST(CodePages, MultiBytePagesThroughIcu) {
    EXPECT_EQ(ToWide("\x93\xFA\x96\x7B", 932), u"\u65E5\u672C");  // Shift_JIS
    EXPECT_EQ(FromWide(u"\u65E5\u672C", 932), "\x93\xFA\x96\x7B");
    // This length is in units without a terminator, unlike the byte count of CodePageToWide.
    EXPECT_EQ(CodePageWideLength("\x93\xFA\x96\x7B", 932, 4), 2);
    char out[16];
    const int n = ConvertCodePage("\xE9", 1252, out, kCodePageUtf8, 1, 8);
    EXPECT_EQ(n, 3);  // two bytes and the terminator
    EXPECT_EQ(std::string(out, 2), "\xC3\xA9");
    EXPECT_EQ(ConvertCodePage("a", 4242, out, kCodePageUtf8, 1, 8), 0);
}

TEST(CodePages, MultiBytePageFillsItsDestinationAndNoMore) {
    struct Case {
        const char* text;
        int bytes;
        std::u16string want;
    };
    // The third text has one character more than fits: c is dropped, and the result is still 4.
    const Case cases[] = {{"ab", 2, u"ab"}, {"\x93\xFA\x96\x7B", 4, u"\u65E5\u672C"}, {"abc", 3, u"ab"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        WCHAR dst[4] = {u'#', u'#', u'#', u'#'};  // two units of room, then guards
        // The room is given in bytes, so 4 means two units, and the text may fill both with no
        // terminator.
        EXPECT_EQ(CodePageTableToWide(c.text, 932, c.bytes, dst, 4), 4);
        EXPECT_EQ(std::u16string(dst, 2), c.want);
        EXPECT_EQ(dst[2], u'#');
        EXPECT_EQ(dst[3], u'#');
    }
}

}  // namespace
