/*
 * Checks the printf and scanf families of the Win32 layer against literal texts, return values and
 * errno. The helpers W and N turn one format call into a string by measuring it and then writing
 * it into a buffer of exactly that size, and the table tests put the results in rows that a loop
 * compares. Tests that set environment variables do so in a child process, which reports back
 * through its exit code, so the other tests keep their own settings. The last test compares
 * floating output with the C library's own snprintf.
 */
#include "platform/win32/format.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <algorithm>
#include <limits>
#include <string>

#include "platform/win32/codepage.h"
#include "platform/win32/wcrt.h"

namespace {

// Formats through both the measuring and the writing entry point and checks
// that they agree.
std::u16string W(const WCHAR* format, ...) {
    // Two argument lists are needed because the measuring call uses up the first, and reading it a
    // second time would be undefined. A negative count skips the writing call and leaves the
    // refused marker as the result, which then fails the comparison with any ordinary expected
    // text.
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = _vscwprintf(format, args);
    std::u16string out = u"<refused>";
    if (n >= 0) {
        // The buffer has room for the counted units and one terminator, no more: "42" measures 2
        // and gets 3. If the measure were too small, vswprintf_s could not fit the text and its
        // result would differ from n. The resize afterwards drops the terminator.
        out.assign(static_cast<std::size_t>(n) + 1, u'#');
        EXPECT_EQ(vswprintf_s(out.data(), out.size(), format, again), n);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    va_end(args);
    return out;
}

// Works as W does but for char output, so n counts bytes and a double-byte character adds 2 to it.
std::string N(const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = _vscprintf(format, args);
    std::string out = "<refused>";
    if (n >= 0) {
        out.assign(static_cast<std::size_t>(n) + 1, '#');
        EXPECT_EQ(vsprintf_s(out.data(), out.size(), format, again), n);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    va_end(args);
    return out;
}

// The line is stored because the comparison happens in a shared loop, where a failure would
// otherwise point at the loop and not at the row. The same holds for the narrow rows.
struct WideCase {
    int line;
    std::u16string got, want;
};
struct NarrowCase {
    int line;
    std::string got, want;
};

TEST(Format, Integers) {
    // The low 32 bits of this value are all zero, so a conversion that fetched only 32 bits would
    // print 0 instead of 1099511627776.
    const std::int64_t big = std::int64_t{1} << 40;
    // Several rows pin how flags interact. A precision switches off zero padding, so %08.3d of 7
    // makes 007 and fills up with spaces, and precision 0 prints no digit for the value 0. The h
    // and hh sizes cut the argument down first: 65541 - 65536 gives 5. A negative * width means
    // left-justified, so -4 pads to 4 on the right, while a negative * precision counts as none
    // given.
    const NarrowCase cases[] = {
        {__LINE__, N("%d", 42), "42"},
        {__LINE__, N("%i", -7), "-7"},
        {__LINE__, N("%5d|", -42), "  -42|"},
        {__LINE__, N("%-5d|", 42), "42   |"},
        {__LINE__, N("%05d", -42), "-0042"},
        {__LINE__, N("%-05d|", 42), "42   |"},
        {__LINE__, N("%+d %+d", 5, -5), "+5 -5"},
        {__LINE__, N("% d", 5), " 5"},
        {__LINE__, N("%.3d", 7), "007"},
        {__LINE__, N("%.0d|%.0x", 0, 0), "|"},
        {__LINE__, N("%08.3d", 7), "     007"},
        {__LINE__, N("%x %X", 255, 255), "ff FF"},
        {__LINE__, N("%#x %#X %#x", 255, 255, 0), "0xff 0XFF 0"},
        {__LINE__, N("%#o %#o %o", 8, 0, 8), "010 0 10"},
        {__LINE__, N("%#08x", 255), "0x0000ff"},
        {__LINE__, N("%u", -1), "4294967295"},
        {__LINE__, N("%hd %hu", 65535, 65541), "-1 5"},
        {__LINE__, N("%hhd %hhu", 255, 257), "-1 1"},
        {__LINE__, N("%ld %lu", LONG{-5}, ULONG{4294967295u}), "-5 4294967295"},
        {__LINE__, N("%I32d %I32x", std::int32_t{-1}, std::uint32_t{0xABCDu}), "-1 abcd"},
        {__LINE__, N("%I64d", std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {__LINE__, N("%I64u %d", big, 7), "1099511627776 7"},  // the next argument stays in step
        {__LINE__, N("%I64x %I64X", ~std::uint64_t{0}, std::uint64_t{0xABCDEF0123}), "ffffffffffffffff ABCDEF0123"},
        {__LINE__, N("%lld %llu", std::int64_t{-3}, std::uint64_t{3}), "-3 3"},
        {__LINE__, N("%Id %Iu", std::intptr_t{-1}, SIZE_MAX), "-1 18446744073709551615"},
        {__LINE__, N("%zu %jd", std::size_t{9}, std::intmax_t{-9}), "9 -9"},
        {__LINE__, N("%*d|%-*d|", 4, 1, 3, 2), "   1|2  |"},
        {__LINE__, N("%*d|", -4, 1), "1   |"},
        {__LINE__, N("%.*d|%.*d", 3, 5, -1, 5), "005|5"},
        {__LINE__, N("%p", reinterpret_cast<void*>(0x1234)), "0000000000001234"},
        {__LINE__, N("%p", nullptr), "0000000000000000"},
        {__LINE__, N("%18p|%-18p|", reinterpret_cast<void*>(0xABCDEF), reinterpret_cast<void*>(1)),
         "  0000000000ABCDEF|0000000000000001  |"},
        {__LINE__, N("%%|100%%|%5%"), "%|100%|%"},
        {__LINE__, N("plain"), "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << "line " << c.line;
    // The wide engine is the same; a few to show it.
    EXPECT_EQ(W(u"%d|%5X|%-#6o|%I64d", -12, 0xBEEF, 8, std::int64_t{1} << 62),
              u"-12| BEEF|010   |4611686018427387904");
}

TEST(Format, Floating) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Exact ties go to the even digit: 0.5 and 2.5 round down to 0 and 2, 1.5 rounds up to 2, and
    // 1234.5 with three decimals becomes 1.234e+003. %g picks its style after rounding, so
    // 9.9999996 prints as 10; precision 0 counts as 1 there, which sends 26 to 3e+001. Exponents
    // have at least three digits, except the binary exponent of %a. Infinity and NaN are padded
    // with spaces even under the 0 flag.
    const NarrowCase cases[] = {
        {__LINE__, N("%f", 1.5), "1.500000"},
        {__LINE__, N("%lf", 2.5), "2.500000"},
        {__LINE__, N("%.2f", 2.675), "2.67"},  // the binary value lies below 2.675
        {__LINE__, N("%.0f %.0f %.0f", 0.5, 1.5, 2.5), "0 2 2"},
        {__LINE__, N("%#.0f", 1.0), "1."},
        {__LINE__, N("%f", -0.0), "-0.000000"},
        {__LINE__, N("%f", 1e20), "100000000000000000000.000000"},
        {__LINE__, N("%.20f", 0.1), "0.10000000000000000555"},
        {__LINE__, N("%10.3f|%-10.1f|", -3.14159, 2.25), "    -3.142|2.2       |"},
        {__LINE__, N("%010.2f", -1.5), "-000001.50"},
        {__LINE__, N("%+.1f % .1f", 1.0, 1.0), "+1.0  1.0"},
        {__LINE__, N("%e", 1.5e7), "1.500000e+007"},
        {__LINE__, N("%E", 1.5e7), "1.500000E+007"},
        {__LINE__, N("%.2e", 0.0), "0.00e+000"},
        {__LINE__, N("%e %e", 1e-300, 1e100), "1.000000e-300 1.000000e+100"},
        {__LINE__, N("%.0e|%#.0e", 12345.0, 12345.0), "1e+004|1.e+004"},
        {__LINE__, N("%12.3e|", -1234.5), " -1.234e+003|"},
        {__LINE__, N("%013.3e", 1234.5), "0001.234e+003"},
        {__LINE__, N("%g %g %g", 1234567.0, 123456.0, 0.00001), "1.23457e+006 123456 1e-005"},
        {__LINE__, N("%g %g %g %g", 0.0001, 100.0, 0.0, 9.9999996), "0.0001 100 0 10"},
        {__LINE__, N("%#g %G %.3g", 1.0, 1e-10, 3.14159), "1.00000 1E-010 3.14"},
        {__LINE__, N("%.0g %#.0g", 26.0, 26.0), "3e+001 3.e+001"},
        {__LINE__, N("%a %A %.1a", 1.0, 3.0, 1.0), "0x1p+0 0X1.8P+1 0x1.0p+0"},
        {__LINE__, N("%a", -0.5), "-0x1p-1"},
        {__LINE__, N("%f %F %e %E", inf, inf, -inf, -inf), "inf INF -inf -INF"},
        {__LINE__, N("%5f|%-5g|%05f|%+f", nan, nan, inf, inf), "  nan|nan  |  inf|+inf"},
        {__LINE__, N("%G", nan), "NAN"},
        {__LINE__, N("%Lf %Le", 1.5L, 1.5e300L), "1.500000 1.500000e+300"},
        {__LINE__, N("%.1500f", 1.0).substr(1490), std::string(12, '0')},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << "line " << c.line;

    // Long items are exact in length (the long double one passes 4000 digits).
    EXPECT_EQ(_scprintf("%f", 1e308), 316);
    // The added 4 are the decimal point and three decimals.
    EXPECT_EQ(_scprintf("%.3Lf", 0x1p13000L), 3914 + 4);  // 2^13000 has 3914 digits
    // One digit, the point and 1500 decimals make 1502.
    EXPECT_EQ(_scprintf("%.1500f", 1.0), 1502);
    // One digit, the point, 1200 decimals and the five characters of e+000 make 1207.
    EXPECT_EQ(_scwprintf(u"%.1200e", 1.0), 1207);
    // Cutting at 1195 keeps the last 12 of the 1207 characters: seven zeros and the exponent.
    EXPECT_EQ(N("%.1200e", 1.0).substr(1195), std::string(7, '0') + "e+000");
    EXPECT_EQ(W(u"%.3f|%g|%e", 0.5, 0.25, 100.0), u"0.500|0.25|1.000000e+002");
}

// Returns a bool instead of using expectations for its comparisons, so that the child process
// below can turn the answer into an exit code and the parent can check it directly. Reading is
// covered as well as writing: wcstod must stop at the comma in "2,5", giving 2.0 with end on the
// comma.
bool cLocaleNumbers() {
    double d = 0;
    WCHAR* end = nullptr;
    return N("%.2f|%g|%e", 1.5, 0.5, 2.0) == "1.50|0.5|2.000000e+000" &&
           W(u"%.1f|%G", 1234.5, 1e-7) == u"1234.5|1E-007" && N("%d", 1234567) == "1234567" &&
           swscanf(u"2.75", u"%lf", &d) == 1 && d == 2.75 && wcstod(u"2,5", &end) == 2.0 && *end == u',';
}

TEST(Format, NumbersIgnoreTheProcessLocale) {
    // In a process whose locale is German (decimal comma), both for the C
    // library (where that locale is installed) and for this layer's locale
    // information, numbers keep the C forms.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // LC_ALL has to be set before setlocale is called with an empty name, because that call reads
    // the environment. The result 2 from GetLocaleInfoW counts the comma and its terminator. That
    // check guards against an empty success: if the layer did not report a German separator, the
    // child would exit with 1 even with correct numbers. All these changes end with the child.
    EXPECT_EXIT(
        {
            setenv("LC_ALL", "de_DE.UTF-8", 1);
            std::setlocale(LC_ALL, "");
            WCHAR sep[4] = {};
            const bool german = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, 4) == 2 && sep[0] == u',';
            std::_Exit(german && cLocaleNumbers() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The name is copied because a later setlocale call may overwrite the string that the returned
    // pointer refers to.
    const std::string saved = previous ? previous : "C";
    // The first installed locale wins. If none is installed, each call returns null and changes
    // nothing, so the check below runs in the locale already set.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_ALL, name)) break;
    EXPECT_TRUE(cLocaleNumbers());
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // check above is an EXPECT, not an ASSERT, so a failure still gets here.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Format, TextsAndCharacters) {
    // Typed null pointers let the rows pass a null of the text type that each conversion names.
    // The replacement text obeys precision like any other, so %.3s gives "(nu".
    const char* nullNarrow = nullptr;
    const WCHAR* nullWide = nullptr;
    // In a wide format %s takes wide text and %S narrow text, while the h, l and w prefixes fix
    // the type whatever the format is. Precision counts UTF-16 units: the emoji needs two, so %.1s
    // prints nothing, %.2s the emoji and %.3s the emoji and the x. A lone surrogate given to %c
    // passes through unchanged.
    const WideCase wide[] = {
        {__LINE__, W(u"%s|%ls|%ws", u"abc", u"def", u"ghi"), u"abc|def|ghi"},
        {__LINE__, W(u"%S|%hs", "abc", "def"), u"abc|def"},
        {__LINE__, W(u"%5s|%-5s|%05s", u"ab", u"cd", u"ef"), u"   ab|cd   |000ef"},
        {__LINE__, W(u"%.2s|%.0s|%.9s", u"abc", u"abc", u"abc"), u"ab||abc"},
        {__LINE__, W(u"%5.1S|", "xyz"), u"    x|"},
        {__LINE__, W(u"%s|%S|%ls|%hs", nullWide, nullNarrow, nullWide, nullNarrow), u"(null)|(null)|(null)|(null)"},
        {__LINE__, W(u"%.3s", nullWide), u"(nu"},
        {__LINE__, W(u"%s", u"\U0001F600\u4E2D"), u"\U0001F600\u4E2D"},
        {__LINE__, W(u"[%.1s][%.2s][%.3s]", u"\U0001F600x", u"\U0001F600x", u"\U0001F600x"),
         u"[][\U0001F600][\U0001F600x]"},  // a pair is never split
        {__LINE__, W(u"%c%C%hc%lc%wc", u'a', 'b', 'c', u'\u4E2D', u'e'), u"abc\u4E2De"},
        {__LINE__, W(u"%3c|%-3c|", u'x', u'y'), u"  x|y  |"},
        {__LINE__, W(u"%c", u'\xD83D'), u"\xD83D"},
    };
    for (const auto& c : wide) EXPECT_EQ(c.got, c.want) << "line " << c.line;

    // Here %s and %S swap their meaning, so %S and %C take wide arguments, while %hs, %ls and %ws
    // mean the same as in a wide format.
    const NarrowCase narrow[] = {
        {__LINE__, N("%s|%hs|%S|%ls|%ws", "ab", "cd", u"ef", u"gh", u"ij"), "ab|cd|ef|gh|ij"},
        {__LINE__, N("%c%C%lc%hc", 'a', u'b', u'c', 'd'), "abcd"},
        {__LINE__, N("%s|%S", nullNarrow, nullWide), "(null)|(null)"},
        {__LINE__, N("%6.2S|", u"wxyz"), "    wx|"},
        {__LINE__, N("%-4s|%.1s", "a", "bc"), "a   |b"},
    };
    for (const auto& c : narrow) EXPECT_EQ(c.got, c.want) << "line " << c.line;
}

TEST(Format, CrossTextsUseTheAnsiCodePage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The function pointer can hold the lambdas below only because they capture nothing.
    struct Check {
        const char* acp;
        bool (*ok)();
    };
    // Width and precision apply to the converted text, not to the source. Under 1252 the accented
    // letter becomes one byte, so %5S adds four spaces, and a character that the code page lacks
    // becomes a question mark. Under 932 a character takes two bytes, so %.3S has room for one and
    // leaves the third byte unused.
    const Check checks[] = {
        {"1252",
         [] {
             return W(u"%S|%hc", "Gr\xFC\xDF", '\xE4') == u"Gr\u00FC\u00DF|\u00E4" &&
                    N("%S|%lc|%ls", u"\u00E9\u20AC", u'\u00FC', u"a\u4E2Db") == "\xE9\x80|\xFC|a?b" &&
                    N("%5S|", u"\u00E9") == "    \xE9|";
         }},
        {"1251",
         [] {
             return W(u"%S", "\xCF\xF0\xE8") == u"\u041F\u0440\u0438" &&
                    N("%S", u"\u041F\u0440\u0438") == "\xCF\xF0\xE8" && N("%.2S", u"\u041F\u0440\u0438") == "\xCF\xF0";
         }},
        {"932",
         [] {
             // Precision counts output units; a double-byte character is never split.
             return N("[%.1S][%.2S][%.3S]", u"\u65E5\u672C", u"\u65E5\u672C", u"\u65E5\u672C") ==
                        "[][\x93\xFA][\x93\xFA]" &&
                    W(u"[%.1S][%S]", "\x93\xFA\x96\x7B", "a\x93\xFA") == u"[\u65E5][a\u65E5]" &&
                    N("%lc", u'\u65E5') == "\x93\xFA";
         }},
        {"65001",
         [] {
             // The emoji is four bytes in UTF-8, so precision 3 prints nothing and precision 4 all
             // of it. In the wide direction it becomes two units, and %.1S leaves it out.
             return N("%S|%.3S|%.4S", u"\U0001F600", u"\U0001F600", u"\U0001F600") ==
                        "\xF0\x9F\x98\x80||\xF0\x9F\x98\x80" &&
                    W(u"%S|%.1S", "\xC3\xA9\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80") == u"\u00E9\U0001F600|";
         }},
    };
    for (const auto& c : checks) {
        // Each code page gets a child of its own, where the variable is set before the first
        // conversion. Comparing GetACP with the requested number makes the child fail if the
        // setting did not take effect.
        EXPECT_EXIT(
            {
                setenv("WIN32_ACP", c.acp, 1);
                std::_Exit(c.ok() && GetACP() == static_cast<UINT>(std::atoi(c.acp)) ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << "code page " << c.acp;
    }
}

TEST(Format, ReturnValuesAndTruncation) {
    struct Case {
        const char* what;
        int got, want;
        std::u16string buf, wantBuf;  // the whole buffer, sentinels included
    };
    // The buffer is larger than the count passed on, and the spare units keep their # marks, so a
    // write beyond count shows up in the comparison. The return value leaves through r because the
    // function returns the buffer.
    auto counted = [](std::size_t size, std::size_t count, const WCHAR* format, const WCHAR* arg, int& r) {
        std::u16string b(size, u'#');
        r = _snwprintf(b.data(), count, format, arg);
        return b;
    };
    auto secure = [](std::size_t size, std::size_t count, const WCHAR* format, const WCHAR* arg, int& r) {
        std::u16string b(size, u'#');
        r = swprintf_s(b.data(), count, format, arg);
        return b;
    };
    // The calls run as separate statements before the table is built, since the table copies both
    // the results and the buffers.
    int r1, r2, r3, r4, r5, r6, r7;
    const std::u16string b1 = counted(8, 5, u"%s", u"abcdefg", r1);
    // A text of exactly count units is a success without a terminator: it returns 3 and the fourth
    // unit stays #. Only a shorter text, as in b3, is terminated, so a caller can't rely on
    // finding a zero after every successful call.
    const std::u16string b2 = counted(8, 3, u"%s", u"abc", r2);
    const std::u16string b3 = counted(8, 4, u"%s", u"abc", r3);
    const std::u16string b4 = counted(8, 0, u"%s", u"abc", r4);
    // Four units and a terminator need 5, but only 4 are allowed. The secure form then returns -1
    // and zeroes the first unit, while the units already written after it, bcd, remain.
    const std::u16string b5 = secure(8, 4, u"%s", u"abcd", r5);
    const std::u16string b6 = secure(8, 5, u"%s", u"abcd", r6);
    const std::u16string b7 = secure(8, 3, u"%s%n", u"a", r7);
    // Expected buffers with a zero inside are built with an explicit length of 8, because the
    // plain constructor would stop at that zero.
    const Case cases[] = {
        {"counted, longer than count", r1, -1, b1, u"abcde###"},
        {"counted, exactly count", r2, 3, b2, u"abc#####"},
        {"counted, shorter", r3, 3, b3, std::u16string(u"abc\0####", 8)},
        {"counted, count 0", r4, -1, b4, u"########"},
        {"secure, no room for the terminator", r5, -1, b5, std::u16string(u"\0bcd####", 8)},
        {"secure, fits", r6, 4, b6, std::u16string(u"abcd\0###", 8)},
        {"secure, refused %n", r7, -1, b7, std::u16string(u"\0#######", 8)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.what;
        EXPECT_EQ(c.buf, c.wantBuf) << c.what;
    }

    // With a null buffer and count 0 the counted forms only measure, and return the full length
    // without the terminator.
    EXPECT_EQ(_snwprintf(nullptr, 0, u"%d", 12345), 5);
    EXPECT_EQ(_snprintf(nullptr, 0, "%s", "abc"), 3);
    EXPECT_EQ(_scwprintf(u"%d", 12345), 5);
    EXPECT_EQ(_scprintf("%s", "abc"), 3);
    EXPECT_EQ(swprintf_s(nullptr, 4, u"x"), -1);
    WCHAR one[1] = {u'#'};
    // Size 0 leaves no room even for a terminator, so the call fails and the unit must stay as it
    // was.
    EXPECT_EQ(swprintf_s(one, 0, u"x"), -1);
    EXPECT_EQ(one[0], u'#');

    // The same buffer serves three calls in turn. The counted call fills three bytes and leaves
    // the # alone; the secure call with size 3 can't fit "123" and its terminator, so it empties
    // the text; size 4 is just enough.
    char nb[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(_snprintf(nb, 3, "%s", "abcdef"), -1);
    EXPECT_EQ(std::string(nb, 4), "abc#");
    EXPECT_EQ(sprintf_s(nb, 3, "%d", 123), -1);
    EXPECT_EQ(nb[0], '\0');
    EXPECT_EQ(sprintf_s(nb, 4, "%d", 123), 3);
    EXPECT_STREQ(nb, "123");

    // Array forms take the size from the array.
    WCHAR arr[4];
    EXPECT_EQ(swprintf_s(arr, u"%d", 12), 2);
    EXPECT_EQ(std::u16string(arr), u"12");
    // Four digits and the terminator need five units, one more than the array has.
    EXPECT_EQ(swprintf_s(arr, u"%d", 1234), -1);
    char narr[3];
    EXPECT_EQ(sprintf_s(narr, "%s", "ab"), 2);
}

TEST(Format, RefusedFormats) {
    int count = 77;
    struct Case {
        const char* format;
    };
    // The list covers %n, an unknown conversion, formats that end too early and a width too large
    // for an int.
    for (const char* format : {"ab%n", "%y", "%", "%5", "%ll", "%.", "%99999999999d"}) {
        // Cleared on each round, so that EINVAL left by an earlier format can't satisfy the check.
        errno = 0;
        EXPECT_EQ(_scprintf(format, &count), -1) << format;
        EXPECT_EQ(errno, EINVAL) << format;
        // The x marks make sure that a zero in the first byte was put there by the call. A refused
        // format thus leaves an empty string even in the counted form, which on truncation keeps
        // the cut text.
        char buf[8] = "xxxxxxx";
        EXPECT_EQ(_snprintf(buf, sizeof buf, format, &count), -1) << format;
        EXPECT_EQ(buf[0], '\0') << format;
    }
    EXPECT_EQ(count, 77);  // %n never writes
    EXPECT_EQ(_scwprintf(u"%d%n", 1, &count), -1);
    EXPECT_EQ(_scwprintf(nullptr), -1);
}

TEST(Format, Scan) {
    int i = 0, j = 0;
    unsigned u = 0;
    short h = 0;
    LONG l = 0;
    std::int64_t i64 = 0;
    std::uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    long double ld = 0;
    WCHAR ws[16] = {};
    char ns[16] = {};
    void* p = nullptr;

    struct Case {
        int line;
        int got, want;
        bool ok;
    };
    // Reads ws at the moment of the call, up to the first zero, so it must run right after the
    // scan it checks.
    auto wstr = [&] { return std::u16string(ws); };
    // The rows share their variables. This works because a braced list is evaluated left to right:
    // each row scans, then computes ok, before the next row overwrites anything. Among the rules
    // pinned here, %hd clamps 70000 to 32767, %i reads 017 as octal 15, and %4lf takes only "3.14"
    // and leaves 159 for the next conversion. Neither %n nor a suppressed %*d adds to the returned
    // count.
    const Case cases[] = {
        {__LINE__, swscanf(u"42", u"%d", &i), 1, i == 42},
        {__LINE__, swscanf(u"  -17 abc", u"%d %s", &i, ws), 2, i == -17 && wstr() == u"abc"},
        {__LINE__, swscanf(u"0x1F", u"%x", &u), 1, u == 31},
        {__LINE__, swscanf(u"1f", u"%X", &u), 1, u == 31},
        {__LINE__, swscanf(u"0x1F 017 9", u"%i %i %i", &i, &j, &u), 3, i == 31 && j == 15 && u == 9},
        {__LINE__, swscanf(u"17", u"%o", &u), 1, u == 15},
        {__LINE__, swscanf(u"4294967295", u"%u", &u), 1, u == 4294967295u},
        {__LINE__, swscanf(u"-1", u"%u", &u), 1, u == 4294967295u},
        {__LINE__, swscanf(u"70000 -70000", u"%hd %d", &h, &i), 2, h == 32767 && i == -70000},
        {__LINE__, swscanf(u"-2147483648", u"%ld", &l), 1, l == INT32_MIN},
        {__LINE__, swscanf(u"-9223372036854775808", u"%I64d", &i64), 1, i64 == INT64_MIN},
        {__LINE__, swscanf(u"18446744073709551615", u"%I64u", &u64), 1, u64 == UINT64_MAX},
        {__LINE__, swscanf(u"123", u"%lld", &i64), 1, i64 == 123},
        {__LINE__, swscanf(u"12345", u"%3d%d", &i, &j), 2, i == 123 && j == 45},
        {__LINE__, swscanf(u"1.5", u"%f", &f), 1, f == 1.5f},
        {__LINE__, swscanf(u"2.5e3", u"%lf", &d), 1, d == 2500.0},
        {__LINE__, swscanf(u"-0.125", u"%g", &f), 1, f == -0.125f},
        {__LINE__, swscanf(u"1,5", u"%lf,%d", &d, &i), 2, d == 1.0 && i == 5},
        {__LINE__, swscanf(u"1.25", u"%Lf", &ld), 1, ld == 1.25L},
        {__LINE__, swscanf(u"3.14159", u"%4lf%d", &d, &i), 2, d == 3.14 && i == 159},
        {__LINE__, swscanf(u"hello world", u"%s", ws), 1, wstr() == u"hello"},
        {__LINE__, swscanf(u"abcdefgh", u"%5s", ws), 1, wstr() == u"abcde"},
        {__LINE__, swscanf(u"\U0001F600 x", u"%s", ws), 1, wstr() == u"\U0001F600"},
        {__LINE__, swscanf(u"abc", u"%S", ns), 1, std::string(ns) == "abc"},
        {__LINE__, swscanf(u"def", u"%hs", ns), 1, std::string(ns) == "def"},
        {__LINE__, swscanf(u"ghi", u"%ls", ws), 1, wstr() == u"ghi"},
        {__LINE__, swscanf(u" xyz", u"%c", ws), 1, ws[0] == u' '},
        {__LINE__, swscanf(u"q", u"%C", ns), 1, ns[0] == 'q'},
        {__LINE__, swscanf(u"abc123", u"%[a-z]%d", ws, &i), 2, wstr() == u"abc" && i == 123},
        {__LINE__, swscanf(u"name,5", u"%[^,],%d", ws, &i), 2, wstr() == u"name" && i == 5},
        {__LINE__, swscanf(u"]a]b", u"%[]a]", ws), 1, wstr() == u"]a]"},
        {__LINE__, swscanf(u"a-b+", u"%[-ab]", ws), 1, wstr() == u"a-b"},
        {__LINE__, swscanf(u"aaaa", u"%2[a]", ws), 1, wstr() == u"aa"},
        {__LINE__, swscanf(u"1 2", u"%*d %d", &i), 1, i == 2},
        {__LINE__, swscanf(u"  12ab", u"%d%n", &i, &j), 1, i == 12 && j == 4},
        {__LINE__, swscanf(u"abcdef", u"abc%n", &j), 0, j == 3},
        {__LINE__, swscanf(u"1234ABCD", u"%p", &p), 1, p == reinterpret_cast<void*>(0x1234ABCD)},
        {__LINE__, swscanf(u"50%", u"%d%%", &i), 1, i == 50},
        {__LINE__, swscanf(u"x=\t 5", u"x= %d", &i), 1, i == 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want) << "line " << c.line;
        EXPECT_TRUE(c.ok) << "line " << c.line;
    }

    // End of input before the first conversion is EOF; a mismatch is 0.
    struct Result {
        int line, got, want;
    };
    // A format that goes wrong later on does not undo earlier work: with "1 2" the unknown %y
    // still returns 1 for the %d before it. %3c on two characters stores no complete item and
    // returns 0, not EOF, because input was present.
    const Result results[] = {
        {__LINE__, swscanf(u"", u"%d", &i), -1},
        {__LINE__, swscanf(u"   ", u"%d", &i), -1},
        {__LINE__, swscanf(u"", u"x%d", &i), -1},
        {__LINE__, swscanf(u"abc", u"%d", &i), 0},
        {__LINE__, swscanf(u"1", u"%d %d", &i, &j), 1},
        {__LINE__, swscanf(u"1-2", u"%d,%d", &i, &j), 1},
        {__LINE__, swscanf(u"x", u"%[0-9]", ws), 0},
        {__LINE__, swscanf(u"ab", u"%3c", ws), 0},
        {__LINE__, swscanf(u"1 2", u"%d %y", &i, &j), 1},
        {__LINE__, swscanf(u"1", u"%d %[a", &i, ws), 1},
    };
    for (const auto& r : results) EXPECT_EQ(r.got, r.want) << "line " << r.line;

    // %c writes exactly the characters, no terminator.
    std::fill(std::begin(ws), std::end(ws), u'Z');
    EXPECT_EQ(swscanf(u"xyzw", u"%3c", ws), 1);
    // The length is given because no zero follows the three characters; the Z shows that the
    // fourth unit was not touched.
    EXPECT_EQ(std::u16string(ws, 4), u"xyzZ");
}

// glibc's printf in the C locale is exact; ours must give the same digits,
// with exponents of at least three digits.
TEST(Format, FloatingAgreesWithTheCLibrary) {
    // Pads the exponent to three digits. Position e + 2 skips the letter and the sign, so "1e+15"
    // has two digits there and becomes "1e+015". Text without an exponent, or with three digits
    // already, comes back unchanged.
    auto widened = [](std::string s) {
        const auto e = s.find_first_of("eE");
        if (e != std::string::npos && e + 2 < s.size() && s.size() - (e + 2) < 3)
            s.insert(e + 2, 3 - (s.size() - (e + 2)), '0');
        return s;
    };
    // The values include the smallest subnormal and the smallest normal double, the largest finite
    // one, exact ties such as 0.5 and 9.5, and 2^52 + 1, where doubles are whole numbers spaced 1
    // apart.
    const double values[] = {0.1,     1.0 / 3,  2.0 / 3,  123456789.125, 5e-324, 2.2250738585072014e-308,
                             1e-320,  1.7976931348623157e308, 0.5,  1e15,   9.5,    -7.25e-5,
                             1e21,    4503599627370497.0,     0.0009765625,   -123.456e-10};
    const char* formats[] = {"%.17g", "%g", "%f", "%.0f", "%.3e", "%e", "%#.10g", "%.25f", "%.0e", "%G", "%.40e"};
    for (double v : values) {
        for (const char* format : formats) {
            // The longest text here is %.25f of the largest double: 309 digits, the point and 25
            // decimals, 335 characters in all.
            char expect[2048];
            std::snprintf(expect, sizeof expect, format, v);
            EXPECT_EQ(N(format, v), widened(expect)) << format << " of " << v;
        }
    }
}

}  // namespace
