/*
 * Checks the C runtime's wide and narrow string functions on 16-bit code units: comparison,
 * search, copying, reversal, tokens, number conversion, character classes and case. Most tests
 * walk a table of inputs with the expected results and name the failing row through SCOPED_TRACE.
 * Surrogate pairs run through the tables because most functions count them as two units while
 * reversal keeps them whole. The number tests also depend on errno, which is shared by successive
 * calls and so has to be cleared before a call whose error is checked.
 */
#include "platform/win32/wcrt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// Comparison functions promise only the sign of their result, so 5 becomes 1 - 0 = 1 and -3
// becomes 0 - 1 = -1 before the check.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(WideRuntime, Comparisons) {
    struct Case {
        std::u16string a, b;
        int cmp, icmp;
    };
    // '_' is 0x5F, between 'A' (0x41) and 'a' (0x61), so folding changes its order against 'A'.
    // U+10000 is stored as D800 DC00 and sorts below U+FFFF, although its code point is higher.
    const Case cases[] = {
        {u"", u"", 0, 0},
        {u"abc", u"abd", -1, -1},
        {u"abc", u"ab", 1, 1},
        {u"ABC", u"abc", -1, 0},
        {u"_", u"a", -1, -1},
        {u"_", u"A", 1, -1},  // folding to lower case puts '_' before letters
        {u"\u00C4", u"\u00E4", -1, -1},  // ASCII-only folding
        {u"\U00010000", u"\uFFFF", -1, -1},  // code unit order
        {u"a\U0001F600", u"A\U0001F600", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
        EXPECT_EQ(sign(wcscmp(c.a.c_str(), c.b.c_str())), c.cmp);
        EXPECT_EQ(sign(_wcsicmp(c.a.c_str(), c.b.c_str())), c.icmp);
        // Swapping the operands must flip the sign.
        EXPECT_EQ(sign(wcscmp(c.b.c_str(), c.a.c_str())), -c.cmp);
    }
    EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
    EXPECT_LT(wcsncmp(u"abcX", u"abcY", 4), 0);
    EXPECT_EQ(_wcsnicmp(u"ABCx", u"abcy", 3), 0);
    // The count reaches past the terminator; comparing has to stop there and report equality.
    EXPECT_EQ(wcsncmp(u"ab", u"ab", 10), 0);

    EXPECT_EQ(_stricmp("HELLO", "hello"), 0);
    EXPECT_LT(_stricmp("_", "A"), 0);
    // 0xE4 is 228 unsigned but -28 as a signed char, which would sort before 'a'.
    EXPECT_GT(_stricmp("\xE4", "a"), 0);  // bytes compare unsigned
    EXPECT_EQ(_strnicmp("ABx", "aby", 2), 0);
}

TEST(WideRuntime, SurrogatePairsAreTwoUnits) {
    const WCHAR* s = u"a\U0001F600b\U0001F600";  // a, D83D DE00, b, D83D DE00
    EXPECT_EQ(wcslen(s), 6u);
    // The bound is reached before the terminator, so the bound itself is returned.
    EXPECT_EQ(wcsnlen(s, 3), 3u);
    EXPECT_EQ(wcschr(s, 0xD83D) - s, 1);
    EXPECT_EQ(wcsrchr(s, 0xDE00) - s, 5);
    // The terminator counts as part of the string when searched for.
    EXPECT_EQ(wcschr(s, 0) - s, 6);
    EXPECT_EQ(wcsstr(s, u"\U0001F600b") - s, 1);
    EXPECT_EQ(wcsstr(s, u""), s);
    // U+1F601 is D83D DE01 and shares its first unit with the pairs in the text, so a match on
    // that unit alone must not be enough.
    EXPECT_EQ(wcsstr(s, u"\U0001F601"), nullptr);
    // The set holds half a pair: 'a' and D83D match, DE00 does not, giving 2.
    EXPECT_EQ(wcsspn(s, u"a\xD83D"), 2u);
    EXPECT_EQ(wcscspn(s, u"b"), 3u);
    EXPECT_EQ(wcspbrk(s, u"\xDE00") - s, 2);
    EXPECT_EQ(wcspbrk(s, u"z"), nullptr);

    WCHAR buf[16];
    wcscpy(buf, s);
    EXPECT_EQ(std::u16string(buf), s);
    wcscat(buf, u"\U00010400");
    EXPECT_EQ(wcslen(buf), 8u);
    // The count is larger than the text, so the three units left over are filled with zeros,
    // overwriting the earlier string.
    wcsncpy(buf, u"xy", 5);
    EXPECT_EQ(std::u16string(buf, 5), std::u16string(u"xy\0\0\0", 5));  // zero padding
    // The count is in units: 2 covers exactly the one pair and leaves out "zz".
    wcsncat(buf, u"\U0001F600zz", 2);
    EXPECT_EQ(std::u16string(buf), u"xy\U0001F600");
}

TEST(WideRuntime, ReverseKeepsSurrogatePairs) {
    struct Case {
        std::u16string in, out;
    };
    // The literals with a lone surrogate are split because "\xD800b" would take the 'b' as another
    // hex digit.
    const Case cases[] = {
        {u"", u""},
        {u"a", u"a"},
        {u"abc", u"cba"},
        {u"a\U0001F600b", u"b\U0001F600a"},
        {u"\U0001F600\U0001F601", u"\U0001F601\U0001F600"},
        {u"x\U00010400", u"\U00010400x"},
        {u"a\xD800" u"b", u"b\xD800" u"a"},  // a lone surrogate is one character
    };
    for (const auto& c : cases) {
        std::u16string s = c.in;
        // Works in place and returns its argument. Swapping single units would turn D83D DE00 into
        // DE00 D83D, which is no longer a valid pair.
        EXPECT_EQ(_wcsrev(s.data()), s.data());
        EXPECT_EQ(s, c.out) << testing::PrintToString(c.in);
    }
    char n[] = "abc";
    EXPECT_STREQ(_strrev(n), "cba");
}

TEST(WideRuntime, Tokenizer) {
    // A writable array, since wcstok puts terminators into the text. Leading, doubled and trailing
    // separators yield no empty tokens.
    WCHAR text[] = u",,one, two,,\U0001F600,";
    std::vector<std::u16string> tokens;
    for (WCHAR* t = wcstok(text, u", "); t; t = wcstok(nullptr, u", ")) tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<std::u16string>{u"one", u"two", u"\U0001F600"}));
    // Once the text is used up, further calls keep returning null.
    EXPECT_EQ(wcstok(nullptr, u","), nullptr);

    WCHAR empty[] = u",,,";
    EXPECT_EQ(wcstok(empty, u","), nullptr);

    // The position belongs to the calling thread.
    WCHAR mine[] = u"a b c";
    // The thread starts and finishes its own text between two calls on "a b c". With a shared
    // position, the last call here would not find "b".
    WCHAR theirs[] = u"x y";
    EXPECT_EQ(std::u16string(wcstok(mine, u" ")), u"a");
    std::u16string other;
    std::thread([&] {
        other = wcstok(theirs, u" ");
        other += wcstok(nullptr, u" ");
    }).join();
    EXPECT_EQ(other, u"xy");
    EXPECT_EQ(std::u16string(wcstok(nullptr, u" ")), u"b");
}

TEST(WideRuntime, IntegerParsing) {
    struct Case {
        std::u16string text;
        int base;
        std::int64_t value;  // as wcstol gives it
        // Units consumed, counting skipped white space and the sign; 0 when no number was found.
        std::size_t used;
        // Whether errno must be ERANGE afterwards.
        bool range;
    };
    // Limits are those of a 32-bit LONG, so 2147483648 is held at 2147483647 with ERANGE, whatever
    // the width of the host's long.
    constexpr std::int64_t kMax = INT32_MAX, kMin = INT32_MIN;
    // "0x" without a hex digit after it is read as the number 0, and the end points at the 'x'. In
    // base 36 "zZ" is 35 * 36 + 35 = 1295. An overflowing number is still consumed to its last
    // digit, all 23 in the last row.
    const Case cases[] = {
        {u"  -123xyz", 10, -123, 6, false},
        {u"+42", 10, 42, 3, false},
        {u"0x1F", 16, 31, 4, false},
        {u"0x1F", 0, 31, 4, false},
        {u"017", 0, 15, 3, false},
        {u"0x", 16, 0, 1, false},
        {u"0xg", 0, 0, 1, false},
        {u"zZ", 36, 35 * 36 + 35, 2, false},
        {u"abc", 10, 0, 0, false},
        {u"-", 10, 0, 0, false},
        {u"", 10, 0, 0, false},
        {u"\u00A0\u3000" u"7", 10, 7, 3, false},  // Unicode white space is skipped
        {u"\u0663", 10, 0, 0, false},             // only ASCII digits count
        {u"2147483647", 10, kMax, 10, false},
        {u"2147483648", 10, kMax, 10, true},
        {u"-2147483648", 10, kMin, 11, false},
        {u"-2147483649", 10, kMin, 11, true},
        {u"99999999999999999999999", 10, kMax, 23, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        WCHAR* end = nullptr;
        // Successful calls don't reset errno, so it has to be zero beforehand.
        errno = 0;
        const LONG v = wcstol(c.text.c_str(), &end, c.base);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(static_cast<std::size_t>(end - c.text.c_str()), c.used);
        EXPECT_EQ(errno == ERANGE, c.range);
        // _wtol and _wtoi take no base, so just the decimal rows apply; they must saturate in the
        // same way.
        if (c.base == 10) {
            errno = 0;
            EXPECT_EQ(_wtol(c.text.c_str()), c.value);
            EXPECT_EQ(_wtoi(c.text.c_str()), c.value);
            EXPECT_EQ(errno == ERANGE, c.range);
        }
    }
    errno = 0;
    // 1 is no valid base; 0 and 2 to 36 are.
    EXPECT_EQ(wcstol(u"12", nullptr, 1), 0);
    EXPECT_EQ(errno, EINVAL);

    struct Wide {
        std::u16string text;
        std::int64_t i64;
        std::uint64_t u64;
        ULONG u32;
        // True if the signed or the unsigned 64-bit call reports ERANGE.
        bool range64;
    };
    // The 32-bit column is 0xFFFFFFFF throughout, but "-1" gets there by negation and the other
    // rows by saturation. 9223372036854775808 is 2^63, which overflows the signed type alone.
    const Wide wide[] = {
        {u"-1", -1, UINT64_MAX, 0xFFFFFFFFu, false},
        {u"4294967296", 4294967296LL, 4294967296ULL, 0xFFFFFFFFu, false},
        {u"9223372036854775807", INT64_MAX, 9223372036854775807ULL, 0xFFFFFFFFu, false},
        {u"9223372036854775808", INT64_MAX, 9223372036854775808ULL, 0xFFFFFFFFu, true},
        {u"-9223372036854775808", INT64_MIN, 9223372036854775808ULL, 0xFFFFFFFFu, false},
        {u"18446744073709551616", INT64_MAX, UINT64_MAX, 0xFFFFFFFFu, true},
    };
    for (const auto& c : wide) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        errno = 0;
        EXPECT_EQ(_wcstoi64(c.text.c_str(), nullptr, 10), c.i64);
        // Kept before errno is cleared for the unsigned call.
        const bool range = errno == ERANGE;
        errno = 0;
        EXPECT_EQ(_wcstoui64(c.text.c_str(), nullptr, 10), c.u64);
        EXPECT_EQ(range || errno == ERANGE, c.range64);
        EXPECT_EQ(wcstoul(c.text.c_str(), nullptr, 10), c.u32);
        EXPECT_EQ(_wtoi64(c.text.c_str()), c.i64);
    }
    EXPECT_EQ(wcstoul(u"-1", nullptr, 10), 0xFFFFFFFFu);  // negated in the unsigned type
}

TEST(WideRuntime, FloatParsingInCLocale) {
    struct Case {
        std::u16string text;
        double value;
        std::size_t used;
        bool range;
    };
    // The comma ends the number, as the C locale's decimal point is '.'. In the last row the
    // no-break space is skipped and the superscript two is not a digit, so 1 + 3 = 4 units are
    // used.
    const Case cases[] = {
        {u"  1.5e3xyz", 1500.0, 7, false},
        {u"1,5", 1.0, 1, false},
        {u"-.25", -0.25, 4, false},
        {u"0x1p4", 16.0, 5, false},
        {u"inf", HUGE_VAL, 3, false},
        {u"-Infinity", -HUGE_VAL, 9, false},
        {u"1e999", HUGE_VAL, 5, true},
        {u".", 0.0, 0, false},
        {u"\u0661", 0.0, 0, false},
        {u"\u00A0" u"2.5\u00B2", 2.5, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        WCHAR* end = nullptr;
        errno = 0;
        EXPECT_EQ(wcstod(c.text.c_str(), &end), c.value);
        EXPECT_EQ(static_cast<std::size_t>(end - c.text.c_str()), c.used);
        EXPECT_EQ(errno == ERANGE, c.range);
        EXPECT_EQ(_wtof(c.text.c_str()), c.value);
    }
    // NaN is unequal to itself and can't stand in the table above.
    EXPECT_TRUE(std::isnan(wcstod(u"nan", nullptr)));
    // A long mantissa is parsed whole.
    std::u16string longText = u"1." + std::u16string(300, u'0') + u"1";
    WCHAR* end = nullptr;
    EXPECT_EQ(wcstod(longText.c_str(), &end), 1.0);
    // The final digit is too small to change 1.0, so only the end position, 303 units on, shows
    // that the text was not cut short.
    EXPECT_EQ(static_cast<std::size_t>(end - longText.c_str()), longText.size());
}

TEST(WideRuntime, NumberToText) {
    struct Case {
        std::int64_t value;
        int radix;
        const char* i32;   // _itow / _ltow / _itoa of the low 32 bits
        const char* i64;   // _i64tow / _i64toa
        const char* u64;   // _ui64tow / _ui64toa
    };
    // A minus sign appears only in radix 10; elsewhere the bit pattern is printed, so -1 in radix
    // 16 is all f. INT64_MIN has 32 zero low bits, which is why its 32-bit text is "0".
    const Case cases[] = {
        {0, 10, "0", "0", "0"},
        {255, 16, "ff", "ff", "ff"},
        {-255, 10, "-255", "-255", "18446744073709551361"},
        {-1, 16, "ffffffff", "ffffffffffffffff", "ffffffffffffffff"},
        {INT32_MIN, 10, "-2147483648", "-2147483648", "18446744071562067968"},
        {INT64_MIN, 10, "0", "-9223372036854775808", "9223372036854775808"},
        {5, 2, "101", "101", "101"},
        {35, 36, "z", "z", "z"},
    };
    auto widen = [](const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " radix " + std::to_string(c.radix));
        // The longest result is 64 binary digits and a terminator, 65 units.
        WCHAR w[72];
        char n[72];
        const int v32 = static_cast<int>(static_cast<std::uint32_t>(c.value));
        EXPECT_EQ(std::u16string(_itow(v32, w, c.radix)), widen(c.i32));
        EXPECT_EQ(std::u16string(_ltow(v32, w, c.radix)), widen(c.i32));
        EXPECT_STREQ(_itoa(v32, n, c.radix), c.i32);
        EXPECT_EQ(std::u16string(_i64tow(c.value, w, c.radix)), widen(c.i64));
        EXPECT_STREQ(_i64toa(c.value, n, c.radix), c.i64);
        EXPECT_EQ(std::u16string(_ui64tow(static_cast<std::uint64_t>(c.value), w, c.radix)), widen(c.u64));
        EXPECT_STREQ(_ui64toa(static_cast<std::uint64_t>(c.value), n, c.radix), c.u64);
    }
    WCHAR w[72];
    EXPECT_EQ(std::u16string(_ultow(0xFFFFFFFFu, w, 10)), u"4294967295");
    EXPECT_EQ(std::u16string(_ui64tow(UINT64_MAX, w, 2)), std::u16string(64, u'1'));
}

TEST(WideRuntime, CharacterClasses) {
    struct Case {
        WCHAR c;
        // One letter for each class expected: space, digit, alphabetic, upper, lower, hex digit,
        // punctuation, control. Classes without a letter must answer false.
        const char* classes;  // s d a u l x p c
    };
    // U+01C5 is a titlecase letter, alphabetic but neither upper nor lower. U+0663 counts as a
    // digit here, although wcstol above does not accept it.
    const Case cases[] = {
        {u' ', "s"},      {u'\t', "sc"},    {u'\n', "sc"},     {0x00A0, "s"},   {0x2028, "s"},
        {0x3000, "s"},    {0x200B, ""},     {u'5', "dx"},      {0x0663, "d"},   {0x00B2, ""},
        {u'A', "aux"},    {u'z', "al"},     {u'f', "alx"},     {u'g', "al"},    {0x00C4, "au"},
        {0x00E4, "al"},   {0x4E2D, "a"},    {0x01C5, "a"},     {u'!', "p"},     {u'$', "p"},
        {u'_', "p"},      {0x20AC, "p"},    {0x00A7, "p"},     {0, "c"},        {0x7F, "c"},
        {0x0085, "sc"},   {0xD800, ""},     {0xDC00, ""},      {0xFEFF, ""},
    };
    for (const auto& c : cases) {
        const std::string want = c.classes;
        auto has = [&](char k) { return want.find(k) != std::string::npos; };
        SCOPED_TRACE(testing::Message() << std::hex << static_cast<unsigned>(c.c));
        EXPECT_EQ(iswspace(c.c) != 0, has('s'));
        EXPECT_EQ(iswdigit(c.c) != 0, has('d'));
        EXPECT_EQ(iswalpha(c.c) != 0, has('a'));
        EXPECT_EQ(iswalnum(c.c) != 0, has('a') || has('d'));
        EXPECT_EQ(iswupper(c.c) != 0, has('u'));
        EXPECT_EQ(iswlower(c.c) != 0, has('l'));
        // The hex class stays within ASCII: U+0663 has 'd' and must still fail here.
        EXPECT_EQ(iswxdigit(c.c) != 0, has('x') || (c.c >= u'0' && c.c <= u'9'));
        EXPECT_EQ(iswpunct(c.c) != 0, has('p'));
        EXPECT_EQ(iswcntrl(c.c) != 0, has('c'));
    }
}

TEST(WideRuntime, CaseIsAsciiOnly) {
    EXPECT_EQ(towupper(u'a'), u'A');
    EXPECT_EQ(towlower(u'Z'), u'z');
    // Mapping is narrower than classification: U+00E4 is lower case to iswlower, yet has no upper
    // form here.
    EXPECT_EQ(towupper(WCHAR{0x00E4}), 0x00E4);
    EXPECT_EQ(towlower(WCHAR{0x0410}), 0x0410);
    std::u16string s = u"abc\u00E4\U0001F600XyZ";
    EXPECT_EQ(std::u16string(_wcsupr(s.data())), u"ABC\u00E4\U0001F600XYZ");
    // Runs on the upper-cased result of the line above, since both functions change the buffer in
    // place.
    EXPECT_EQ(std::u16string(_wcslwr(s.data())), u"abc\u00E4\U0001F600xyz");
    char n[] = "MiXeD\xC4";
    EXPECT_STREQ(_strupr(n), "MIXED\xC4");
    EXPECT_STREQ(_strlwr(n), "mixed\xC4");
}

TEST(WideRuntime, Duplicate) {
    WCHAR* copy = _wcsdup(u"x\U0001F600");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy), u"x\U0001F600");
    // The copy belongs to the caller and is released with free.
    std::free(copy);
    EXPECT_EQ(_wcsdup(nullptr), nullptr);
}

}  // namespace
