/*
 * Compares the results of the wide and narrow text helpers with literals, mostly on small stack
 * buffers, so that each limit falls on a chosen unit. The string-resource tests register a module
 * and its tables first, then load through the helpers. The message tests take their expected text
 * from MessageString, which reads the same ids straight from the module. Two kinds of state
 * outlive a single call: registered modules last for the process, and locale and message texts
 * belong to the calling thread.
 */
#include "engine/core/text/TextFunctions.h"

#include "platform/mirrowen/mirrowen.h"
#include "platform/win32/module.h"
#include "tests/engine/core/thread_locale.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(TextFunctionsTest, BoundedCopiesNeverSplitAPair) {
    WCHAR out[8];
    // The count includes the terminator: 3 leaves room for two units and 1 for none. A count of 0
    // returns null, so that result must not be turned into a string.
    EXPECT_EQ(std::u16string(WideStrCopyN(out, u"abc", 3)), u"ab");
    EXPECT_EQ(std::u16string(WideStrCopyN(out, u"abc", 1)), u"");
    EXPECT_EQ(WideStrCopyN(out, u"abc", 0), nullptr);
    EXPECT_EQ(std::u16string(WideStrCopyN(out, u"a\U0001F600", 3)), u"a");  // pair at n-2, n-1 dropped
    EXPECT_EQ(std::u16string(WideStrCopyN(out, u"a\U0001F600", 4)), u"a\U0001F600");

    // The '#' fill shows which units a copy leaves alone: after a four-unit copy, units[4] must
    // still be '#'.
    WCHAR units[6] = {u'#', u'#', u'#', u'#', u'#', u'#'};
    WideStrCopyUnits(units, u"abcd", 4);
    EXPECT_EQ(std::u16string(units, 5), u"abcd#");  // exactly n units: no terminator
    // The limit of 3 falls between the halves of the pair, so the text ends after "ab". units[2]
    // held 'c' before, so reading back "ab" also proves that a terminator was written there.
    WideStrCopyUnits(units, u"ab\U0001F600", 3);
    EXPECT_EQ(std::u16string(units), u"ab");

    EXPECT_EQ(std::u16string(WideStrCopyBounded(out, u"ab\U0001F600", 4)), u"ab");
    EXPECT_EQ(std::u16string(WideStrCopyBounded(out, u"ab\U0001F600", 5)), u"ab\U0001F600");
    // This count is in characters and includes the terminator: 3 copies two pairs, which is four
    // units, and leaves out the 'x'.
    EXPECT_EQ(std::u16string(WideStrCopyCount(out, u"\U0001F600\U0001F600x", 3)), u"\U0001F600\U0001F600");
    WCHAR app[8] = u"ab";
    // The append count leaves the terminator out: 2 takes the pair and the 'c', three units in
    // all.
    EXPECT_EQ(std::u16string(WideStrAppendCount(app, u"\U0001F600cd", 2)), u"ab\U0001F600c");
    EXPECT_EQ(std::u16string(WideStrAppendCount(app, u"zz", 0)), u"ab\U0001F600c");
    EXPECT_EQ(std::u16string(WideStrCopyN2(out, u"abcdef", 4)), u"abc");
    char narrow[4];
    EXPECT_STREQ(NarrowStrCopyN(narrow, "abcdef", 4), "abc");
    EXPECT_TRUE(GetWideEncodingName(out, 8));
    EXPECT_EQ(std::u16string(out), u"UTF-16");
    // Two characters are the pair and the 'a', so 2 + 1 = 3 units.
    EXPECT_EQ(WideStrUnitsOfChars(u"\U0001F600ab", 2), 3);
    EXPECT_EQ(WideStrUnitsOfChars(nullptr, 2), 0);
}

TEST(TextFunctionsTest, TrimmingAndSkipping) {
    WCHAR two[] = u"ab  ";
    WideTrimSpacesN(two, 4);
    EXPECT_EQ(std::u16string(two), u"ab");
    WCHAR four[] = u"    ";
    WideTrimSpacesN(four, 4);
    EXPECT_EQ(std::u16string(four), u"");
    WCHAR partial[] = u"a b c";
    // Just the first two units, "a ", are looked at. Trimming the space at index 1 ends the string
    // there, so "b c" is lost as well.
    WideTrimSpacesN(partial, 2);
    EXPECT_EQ(std::u16string(partial), u"a");

    int count = 3;
    const char* text = "  xy";
    // Two of the three counted units are spaces, which leaves a count of 1. With a count of 1
    // below, one space is skipped and the second stays.
    EXPECT_STREQ(WideSkipSpacesN(text, &count), "xy");
    EXPECT_EQ(count, 1);
    count = 1;
    EXPECT_STREQ(WideSkipSpacesN(text, &count), " xy");

    WCHAR spaced[] = u"\t\u00A0 mid dle \u3000";
    EXPECT_EQ(std::u16string(WideStrTrim(spaced)), u"mid dle");
}

TEST(TextFunctionsTest, NumbersToAndFromText) {
    WCHAR buf[12];
    EXPECT_EQ(std::u16string(UIntToWide(buf, 4294967295u)), u"4294967295");
    EXPECT_EQ(std::u16string(UIntToWide(buf, 2147483648u)), u"2147483648");
    EXPECT_EQ(std::u16string(UIntToWide(buf, 0)), u"0");
    // Leading spaces and an empty text are accepted, but anything after the digits is refused,
    // even a space. The lowest LONG passes and one above the highest fails. It is written as
    // -2147483647 - 1 because 2147483648 does not fit an int.
    struct {
        const char16_t* text;
        bool ok;
        LONG value;
    } rows[] = {{u"12a", false, 0}, {u" 12", true, 12}, {u"", true, 0}, {u"-2147483648", true, -2147483647 - 1},
                {u"2147483648", false, 0}, {u"99999999999", false, 0}, {u"12 ", false, 0}};
    for (const auto& r : rows) {
        LONG v = -7;
        EXPECT_EQ(WideStrToIntStrict(r.text, &v), r.ok);
        if (r.ok) {
            EXPECT_EQ(v, r.value);
        }
    }
}

TEST(TextFunctionsTest, ComparisonsIgnoringCase) {
    // The count is in characters, so 3 covers the pair, 'a' and 'b', and 4 reaches X against y.
    // Counted in units, 4 would stop after the 'b' and find the texts equal.
    EXPECT_EQ(WcsNCaseCompare(u"\U0001F600abX", u"\U0001F600ABy", 3), 0);
    EXPECT_NE(WcsNCaseCompare(u"\U0001F600abX", u"\U0001F600ABy", 4), 0);
    EXPECT_EQ(WideStrNormCompare(u"\u00C9t\u00E9", u"e\u0301TE\u0301", 0), 0);
    EXPECT_NE(WideStrNormCompare(u"a", u"b", 2), 0);
    // Code-point order puts a supplementary character after U+FFFD; code-unit
    // order before it.
    EXPECT_GT(WideStrNormCompare(u"\U00010000", u"\uFFFD", 0), 0);
    // With 2 the first units decide: the pair for U+10000 begins with 0xD800, which is below
    // 0xFFFD.
    EXPECT_LT(WideStrNormCompare(u"\U00010000", u"\uFFFD", 2), 0);
    {
        ScopedThreadLocale pin("ru", "RU");  // windows-1251: C0 is U+0410, E0 is U+0430
        EXPECT_EQ(NarrowStrCompareNoCase("\xC0\xC1", "\xE0\xE1"), 0);
    }
    // The block above has ended, so its pin has already removed the thread's record before this
    // one sets another.
    ScopedThreadLocale pin("en", "US");
    EXPECT_EQ(NarrowStrCompareNoCase("ABC", "abc"), 0);
    EXPECT_LT(NarrowStrCompareNoCase("abc", "abd"), 0);
    EXPECT_TRUE(WideIsAlpha(u'\u00E9'));
    EXPECT_TRUE(WideIsDigit(u'\u0663'));
    EXPECT_FALSE(WideIsAlnum(u'-'));
    EXPECT_EQ(WideToUpperChar(u'\u00E9'), u'\u00C9');
    EXPECT_EQ(WideCharUnits(u"\U0001F600"), 2);
    // A high surrogate without its low half counts as one unit. The literal is in two pieces
    // because the hex escape would otherwise take in the 'a' as a digit.
    EXPECT_EQ(WideCharUnits(u"\xD800" u"a"), 1);
}

std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

TEST(TextFunctionsTest, StringResourcesOfAnyLength) {
    // A module of its own for every run (modules live as long as the process).
    static int run = 0;
    const std::u16string name = u"TextFunctionsTestStrings" + std::u16string(1, static_cast<char16_t>(u'a' + run));
    run = (run + 1) % 26;
    const WCHAR* mod = name.c_str();
    HMODULE m = win32::RegisterModule(mod);
    ASSERT_NE(m, nullptr);
    // The lengths lie just below, at and above 256, so a loader that stops at a fixed 256-unit
    // buffer would cut at least one of them.
    const std::u16string s255 = Repeat(u'a', 255), s256 = Repeat(u'b', 256), s300 = Repeat(u'c', 300);
    const win32::StringEntry entries[] = {{1, s255.c_str()}, {2, s256.c_str()}, {3, s300.c_str()}, {4, u"x"}};
    ASSERT_TRUE(win32::RegisterStringTable(m, entries, std::size(entries)));
    CWideString out;
    for (UINT id = 1; id <= 3; ++id) {
        ASSERT_TRUE(LoadStringResource(out, mod, id));
        EXPECT_EQ(std::u16string(out.GetString()), entries[id - 1].text) << id;
    }
    EXPECT_FALSE(LoadStringResource(out, mod, 99));
    EXPECT_FALSE(LoadStringResource(out, u"NoSuchModuleAnywhere", 1));

    // Loaded once; neither a later change nor a failure is reloaded.
    CLazyMessageText lazy;
    EXPECT_EQ(std::u16string(lazy.GetText(mod, 4)), u"x");
    const win32::StringEntry changed[] = {{4, u"y"}, {5, u"late"}};
    // The count of 1 registers just the new text of id 4. Id 5 is held back so that its first
    // lookup fails.
    ASSERT_TRUE(win32::RegisterStringTable(m, changed, 1));
    EXPECT_EQ(std::u16string(lazy.GetText(mod, 4)), u"x");
    CLazyMessageText missing;
    EXPECT_EQ(std::u16string(missing.GetText(mod, 5)), u"");
    ASSERT_TRUE(win32::RegisterStringTable(m, changed + 1, 1));
    EXPECT_EQ(std::u16string(missing.GetText(mod, 5)), u"");
}

// Reads the expected text without the helpers under test. A buffer size of 0 makes LoadStringW
// store a pointer to the resource itself and return its length; that text need not be terminated,
// so the length bounds the copy. A missing id gives an empty string, which is why callers also
// check that a text is not empty.
std::u16string MessageString(UINT id) {
    mirrowen::EnsureRegistered();
    const WCHAR* p = nullptr;
    const int n = LoadStringW(GetModuleHandleW(u"Mirrowen"), id, reinterpret_cast<LPWSTR>(&p), 0);
    return n > 0 ? std::u16string(p, static_cast<size_t>(n)) : std::u16string();
}

TEST(TextFunctionsTest, EngineMessages) {
    WCHAR buf[257] = u"stale";
    GetEngineMessageText(0, buf, 257);
    EXPECT_EQ(std::u16string(buf), u"");
    GetEngineMessageText(-14, buf, 257);
    // Both codes tested here fit id = 151 - code: -14 gives 165 and -1 gives 152.
    EXPECT_EQ(std::u16string(buf), MessageString(165));
    EXPECT_FALSE(std::u16string(buf).empty());
    GetEngineMessageText(-1, buf, 4);
    EXPECT_EQ(std::u16string(buf), MessageString(152).substr(0, 3));
}

TEST(TextFunctionsTest, PerThreadMessageTexts) {
    const std::u16string name134 = GetThreadMessageText134();
    EXPECT_EQ(name134, MessageString(134));
    EXPECT_FALSE(name134.empty());
    EXPECT_EQ(std::u16string(GetThreadMessageText133()), MessageString(133));
    const WCHAR* mine = GetThreadMessageText134();
    EXPECT_EQ(GetThreadMessageText134(), mine);  // loaded once per thread
    const WCHAR* theirs = nullptr;
    std::u16string theirText;
    // The text is copied inside the thread because its buffer belongs to that thread. After the
    // join the pointer serves merely as an address to compare, and the join makes both writes
    // visible here.
    std::thread([&] {
        theirs = GetThreadMessageText134();
        theirText = theirs;
    }).join();
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(theirText, name134);
}

}  // namespace
