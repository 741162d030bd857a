/*
 * Checks the Win32 code page and locale calls against fixed tables: conversions both ways, page
 * details, default characters, error codes, locale values, and the process locale that the
 * environment selects. Two helpers ask for the needed size first and then fill a buffer of exactly
 * that size, so size queries are tested along with the output. The round-trip rows also feed the
 * threading test. The test that changes the thread locale puts it back, and the cases that change
 * environment variables run in child processes so that the rest of the run does not see them.
 */
#include "platform/win32/codepage.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/threads.h"

namespace {

// Returns the bytes for text, or the marker "<fail>" when the call reports 0. The length is passed
// explicitly, so no terminator is counted or written.
std::string toBytes(UINT cp, const std::u16string& text, DWORD flags = 0) {
    const int n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return "<fail>";
    std::string out(static_cast<std::size_t>(n), '\0');
    // The capacity is exactly n: a size query that came out too low fails here for lack of room,
    // and one that came out too high shows as a different count.
    EXPECT_EQ(n, WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                                     nullptr));
    return out;
}

// The mirror of toBytes. It drops the error code, so tests that care about GetLastError call the
// API directly.
std::u16string toWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
    const int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    // Empty bytes end up here as well, because a length of 0 is an error and not an empty result.
    if (n <= 0) return u"<fail>";
    std::u16string out(static_cast<std::size_t>(n), u'\0');
    EXPECT_EQ(n, MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n));
    return out;
}

// A pair that must convert exactly in both directions, so only lossless text belongs here. U+FF21
// to "A" in 1252, for example, would not come back and is tested with the default characters
// instead.
struct RoundTrip {
    UINT cp;
    std::u16string text;
    std::string bytes;
};

// Byte literals are split where a hex digit follows a hex escape: "\xDF" "e" in one piece would be
// read as the single escape \xDFe. In the first UTF-7 row U+2262 U+0391 are the bytes 22 62 03 91,
// whose base64 digits are ImIDkQ; the "." after them ends the run without a closing "-". A literal
// "+" is written "+-".
const RoundTrip kRoundTrips[] = {
    {1252, u"Gr\u00FC\u00DFe \u20AC", "Gr\xFC\xDF" "e \x80"},
    {1252, u"\u0081\u008D", "\x81\x8D"},  // the unassigned bytes keep their C1 values
    {1251, u"\u041F\u0440\u0438\u0432\u0435\u0442", "\xCF\xF0\xE8\xE2\xE5\xF2"},
    {932, u"\u65E5\u672C\u8A9E\\~", "\x93\xFA\x96\x7B\x8C\xEA\\~"},
    {932, u"\uFF71", "\xB1"},  // half-width katakana is one byte
    {936, u"\u4E2D", "\xD6\xD0"},
    {949, u"\uD55C", "\xC7\xD1"},
    {950, u"\u4E2D", "\xA4\xA4"},
    {874, u"\u0E01", "\xA1"},
    {1250, u"\u0141\u00F3d\u017A", "\xA3\xF3" "d\x9F"},
    {1253, u"\u03A9", "\xD9"},
    {1254, u"\u011F", "\xF0"},
    {1255, u"\u05D0", "\xE0"},
    {1256, u"\u0627", "\xC7"},
    {1257, u"\u0161", "\xF0"},
    {1258, u"\u20AB", "\xFE"},
    {437, u"\u00C7\u2591", "\x80\xB0"},
    {850, u"\u00C7", "\x80"},
    {866, u"\u0410", "\x80"},
    {20866, u"\u0410", "\xE1"},
    {21866, u"\u0404", "\xB4"},
    {28591, u"\u00FF", "\xFF"},
    {28605, u"\u20AC", "\xA4"},
    {CP_UTF8, u"\u00E9\u20AC\U0001F600", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    {CP_UTF7, u"A\u2262\u0391.", "A+ImIDkQ."},
    {CP_UTF7, u"Hi Mom -\u263A-!", "Hi Mom -+Jjo--!"},
    {CP_UTF7, u"1+1", "1+-1"},
};

TEST(CodePage, RoundTrips) {
    // Rows with the same code page share a trace message, so the compared texts tell them apart.
    for (const auto& c : kRoundTrips) {
        SCOPED_TRACE(c.cp);
        EXPECT_EQ(toBytes(c.cp, c.text), c.bytes);
        EXPECT_EQ(toWide(c.cp, c.bytes), c.text);
        // -1 lengths include the terminator in the count.
        std::u16string w(c.text.size() + 1, u'x');
        // The buffer has room for the text and its terminator and no more. The first row has 7
        // units, so the call must return 8. The 'x' fill makes a missing terminator visible in the
        // comparison below.
        EXPECT_EQ(MultiByteToWideChar(c.cp, 0, c.bytes.c_str(), -1, w.data(), static_cast<int>(w.size())),
                  static_cast<int>(w.size()));
        EXPECT_EQ(w, c.text + u'\0');
        // The same rule for bytes, as a size query: the UTF-8 row takes 2 + 3 + 4 = 9 bytes, so
        // the answer is 10.
        EXPECT_EQ(WideCharToMultiByte(c.cp, 0, c.text.c_str(), -1, nullptr, 0, nullptr, nullptr),
                  static_cast<int>(c.bytes.size() + 1));
    }
}

TEST(CodePage, EveryListedCodePageConverts) {
    // A page added to the supported set belongs in this list too; each entry must be valid,
    // convert in the wide direction and have a CPINFO.
    const UINT valid[] = {437,  720,  737,  775,  850,   852,   855,   857,   858,   860,   861,   862,   863,
                          864,  865,  866,  869,  874,   932,   936,   949,   950,   1250,  1251,  1252,  1253,
                          1254, 1255, 1256, 1257, 1258,  10000, 10006, 10007, 10029, 10081, 20127, 20866, 21866,
                          28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605, 51932,
                          51949, 54936, 65000, 65001};
    for (UINT cp : valid) {
        SCOPED_TRACE(cp);
        EXPECT_TRUE(IsValidCodePage(cp));
        // Letters and digits of ASCII have the same bytes in each of these pages, so one expected
        // text serves the whole list.
        EXPECT_EQ(toWide(cp, "Az09"), u"Az09");
        // The resulting text differs from page to page, so only success is checked. Pages where
        // the bytes mean nothing, such as 20127 (US-ASCII), must substitute and not fail, as no
        // strict flag is given.
        EXPECT_NE(toWide(cp, "\xC3\xA9"), u"<fail>");  // goes through the ICU converter
        CPINFO info;
        ASSERT_TRUE(GetCPInfo(cp, &info));
        EXPECT_EQ(info.DefaultChar[0], '?');
    }
    // 0 to 3 are the values of CP_ACP, CP_OEMCP, CP_MACCP and CP_THREAD_ACP. They select a page
    // for a conversion but do not count as valid pages themselves.
    for (UINT cp : {0u, 1u, 2u, 3u, 42u, 1200u, 12345u}) EXPECT_FALSE(IsValidCodePage(cp)) << cp;
}

TEST(CodePage, CpInfo) {
    // leadBytes holds inclusive ranges as pairs of first and last byte, without the closing zero.
    // For 932 these are 0x81 to 0x9F and 0xE0 to 0xFC.
    struct Case {
        UINT cp;
        UINT maxCharSize;
        std::vector<BYTE> leadBytes;
    };
    // UTF-8 and UTF-7 use several bytes per character and still report no lead bytes, so an empty
    // list does not imply a single-byte page.
    const Case cases[] = {
        {1252, 1, {}}, {932, 2, {0x81, 0x9F, 0xE0, 0xFC}}, {936, 2, {0x81, 0xFE}}, {CP_UTF8, 4, {}}, {CP_UTF7, 5, {}},
    };
    for (const auto& c : cases) {
        CPINFO info;
        ASSERT_TRUE(GetCPInfo(c.cp, &info)) << c.cp;
        EXPECT_EQ(info.MaxCharSize, c.maxCharSize) << c.cp;
        std::vector<BYTE> lead;
        // The array ends at the first zero byte or at MAX_LEADBYTES, whichever comes first, so the
        // bound has to be tested before the element.
        for (std::size_t i = 0; i < MAX_LEADBYTES && info.LeadByte[i]; ++i) lead.push_back(info.LeadByte[i]);
        EXPECT_EQ(lead, c.leadBytes) << c.cp;
    }
    CPINFO info;
    // Clearing the last error first proves that the failing call sets it, and that it is not left
    // over from an earlier one.
    SetLastError(0);
    EXPECT_FALSE(GetCPInfo(12345, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GetCPInfo(1252, nullptr));
}

TEST(CodePage, DefaultCharAndBestFit) {
    // used is what the call must report through its last parameter: TRUE only when the default
    // character was written. A best-fit replacement changes the text too but leaves it FALSE.
    struct Case {
        UINT cp;
        DWORD flags;
        std::u16string text;
        const char* defaultChar;
        std::string want;
        BOOL used;
    };
    // The same text appears with and without WC_NO_BEST_FIT_CHARS to show the switch: U+FF21
    // becomes "A" by default and "?" under the flag. The astral character is two UTF-16 units yet
    // gives a single "?", so substitution counts code points. WC_COMPOSITECHECK joins e and U+0301
    // into the one byte 0xE9 before looking for a substitute.
    const Case cases[] = {
        {1252, 0, u"a\u4E2Db", nullptr, "a?b", TRUE},
        {1252, 0, u"a\u4E2Db", "#", "a#b", TRUE},
        {1252, 0, u"\u00E9", nullptr, "\xE9", FALSE},
        {1252, 0, u"\uFF21", nullptr, "A", FALSE},  // best fit: full-width A
        {1252, WC_NO_BEST_FIT_CHARS, u"\uFF21", nullptr, "?", TRUE},
        {1252, 0, u"x\xD800y", nullptr, "x?y", TRUE},  // lone surrogate
        {1252, 0, u"\U0001F600", nullptr, "?", TRUE},  // one substitute per code point
        {1251, 0, u"\u00C0", nullptr, "?", TRUE},
        {932, 0, u"\u00A5", nullptr, "\\", FALSE},  // yen sign best-fits to 0x5C
        {932, WC_NO_BEST_FIT_CHARS, u"\u00A5", nullptr, "?", TRUE},
        {932, 0, u"\u0E01", "\x81\x45", "\x81\x45", TRUE},  // a double-byte default char
        {1252, WC_COMPOSITECHECK, u"e\u0301", nullptr, "\xE9", FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cp) + " " + c.want);
        char out[16];
        // Neither TRUE nor FALSE, so the comparison fails if the call leaves the variable
        // untouched.
        BOOL used = 12345;
        const int n = WideCharToMultiByte(c.cp, c.flags, c.text.data(), static_cast<int>(c.text.size()), out,
                                          sizeof out, c.defaultChar, &used);
        // Nothing terminates out when the length is explicit, so the string is built from n. The
        // max keeps a negative result from turning into a huge size.
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(std::max(n, 0))), c.want);
        EXPECT_EQ(used, c.used);
        BOOL preUsed = 12345;
        // A size query has to run the same substitutions as the real call. Both the count and the
        // used flag must match, for example 2 and TRUE for the double-byte default character in
        // 932.
        EXPECT_EQ(WideCharToMultiByte(c.cp, c.flags, c.text.data(), static_cast<int>(c.text.size()), nullptr, 0,
                                      c.defaultChar, &preUsed),
                  n);
    }
    // UTF-8 writes U+FFFD for a lone surrogate, or refuses it on request.
    EXPECT_EQ(toBytes(CP_UTF8, u"a\xDC00"), "a\xEF\xBF\xBD");
    // 0xFF cannot occur in UTF-8, so it alone is replaced and the "b" after it survives.
    EXPECT_EQ(toWide(CP_UTF8, "a\xFF" "b"), u"a\uFFFD" u"b");
    // In 932 the replacement for an invalid sequence is U+30FB and not U+FFFD, so callers cannot
    // detect bad input by looking for one fixed character.
    EXPECT_EQ(toWide(932, "\x82"), u"\u30FB");
}

TEST(CodePage, Errors) {
    // call is a plain function pointer, which a lambda converts to only when it captures nothing.
    // That is why the buffers below are static: the lambdas can name them without a capture.
    struct Case {
        const char* what;
        int (*call)();
        DWORD error;
    };
    static WCHAR wbuf[8];
    static char buf[8];
    static BOOL used;
    // The buffer size is tested on 1252 and on 1251 because they take different paths. "abc" needs
    // 3 units and gets 2; U+65E5 needs 2 bytes in 932 and gets 1. The strict flags turn input that
    // would otherwise be substituted, such as 0xFF in UTF-8 or a lone 0x82 in 932, into
    // ERROR_NO_UNICODE_TRANSLATION.
    const Case cases[] = {
        {"wide buffer too small", [] { return MultiByteToWideChar(1252, 0, "abc", 3, wbuf, 2); },
         ERROR_INSUFFICIENT_BUFFER},
        {"wide buffer too small, converter path",
         [] { return MultiByteToWideChar(1251, 0, "\xCF\xF0\xE8", 3, wbuf, 2); }, ERROR_INSUFFICIENT_BUFFER},
        {"narrow buffer too small", [] { return WideCharToMultiByte(932, 0, u"\u65E5", 1, buf, 1, nullptr, nullptr); },
         ERROR_INSUFFICIENT_BUFFER},
        {"invalid UTF-8", [] { return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, wbuf, 8); },
         ERROR_NO_UNICODE_TRANSLATION},
        {"encoded surrogate", [] { return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xED\xA0\x80", 3, wbuf, 8); },
         ERROR_NO_UNICODE_TRANSLATION},
        {"lone lead byte", [] { return MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "\x82", 1, wbuf, 8); },
         ERROR_NO_UNICODE_TRANSLATION},
        {"lone surrogate to UTF-8",
         [] { return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"\xD800", 1, buf, 8, nullptr, nullptr); },
         ERROR_NO_UNICODE_TRANSLATION},
        {"unknown code page", [] { return MultiByteToWideChar(12345, 0, "a", 1, wbuf, 8); }, ERROR_INVALID_PARAMETER},
        {"empty input", [] { return MultiByteToWideChar(1252, 0, "a", 0, wbuf, 8); }, ERROR_INVALID_PARAMETER},
        {"null input", [] { return WideCharToMultiByte(1252, 0, nullptr, 1, buf, 8, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"null output with size", [] { return MultiByteToWideChar(1252, 0, "a", 1, nullptr, 8); },
         ERROR_INVALID_PARAMETER},
        {"default char with UTF-8", [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, buf, 8, nullptr, &used); },
         ERROR_INVALID_PARAMETER},
        {"flags with UTF-8", [] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, wbuf, 8); },
         ERROR_INVALID_FLAGS},
        {"flags with UTF-7", [] { return WideCharToMultiByte(CP_UTF7, WC_ERR_INVALID_CHARS, u"a", 1, buf, 8, nullptr, nullptr); },
         ERROR_INVALID_FLAGS},
        {"unknown flag", [] { return WideCharToMultiByte(1252, 0x10000, u"a", 1, buf, 8, nullptr, nullptr); },
         ERROR_INVALID_FLAGS},
    };
    for (const auto& c : cases) {
        // Reset for each row, since otherwise a row could pass on the error that the row before it
        // left behind.
        SetLastError(0);
        EXPECT_EQ(c.call(), 0) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
}

TEST(CodePage, ComposedInputForms) {
    // MB_COMPOSITE gives decomposed output, the default keeps what the table gives.
    EXPECT_EQ(toWide(1252, "\xE9", MB_COMPOSITE), u"e\u0301");
    // MB_PRECOMPOSED asks for the default form, so one byte stays one unit, where MB_COMPOSITE
    // makes two units out of it.
    EXPECT_EQ(toWide(1252, "\xE9", MB_PRECOMPOSED), u"\u00E9");
    // An invalid sequence takes the default character here too.
    EXPECT_EQ(toWide(932, "a\x82", MB_COMPOSITE), u"a\u30FB");
    // Asking for decomposed output does not weaken the strict flag: the lone lead byte is still
    // refused and not replaced.
    EXPECT_EQ(toWide(932, "\x82", MB_COMPOSITE | MB_ERR_INVALID_CHARS), u"<fail>");
}

TEST(CodePage, ConcurrentConversionsAgree) {
    // Each thread has its own converters; mixed code pages on many threads
    // must give the same results as on one.
    std::vector<std::thread> workers;
    // One slot per thread, sized before any thread starts. Each worker writes only its own
    // element, so no lock is needed as long as the vector is not resized.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([t, &failures] {
            for (int i = 0; i < 300; ++i) {
                // The thread number shifts the starting row, so threads at the same step work on
                // different rows. With 27 rows, thread 3 at step 25 wraps to row 1, and 300 steps
                // visit each row at least 11 times.
                const auto& c = kRoundTrips[static_cast<std::size_t>(t + i) % std::size(kRoundTrips)];
                if (toBytes(c.cp, c.text) != c.bytes || toWide(c.cp, c.bytes) != c.text) ++failures[static_cast<std::size_t>(t)];
            }
        });
    }
    // Joining comes before the counts are read; it is what makes the workers' writes visible to
    // this thread.
    for (auto& w : workers) w.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
}

TEST(CodePage, ConvertsInThreadExitCallbacksRunAfterTheConvertersWentAway) {
    // The exit callback is registered before the thread's first conversion,
    // so the thread's converters are torn down before the callback runs; it
    // must still convert (with a code page the thread has not used yet).
    static std::u16string seen;
    // The variable is static so that the callback can reach it without a capture, and therefore
    // keeps its text when the test is repeated in one process. Clearing it stops an old result
    // from passing.
    seen.clear();
    std::thread worker([] {
        // The registration must stay the first statement of the thread. After a conversion the
        // order of teardown would no longer be the one under test.
        ASSERT_TRUE(win32::AtThreadExit([](void*) { seen = toWide(1251, "\xCF\xF0"); }, nullptr));
        // Nine pages, none of them 1251, so the callback's conversion cannot reuse anything
        // prepared here.
        for (UINT cp : {1250u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 932u, 936u})
            EXPECT_NE(toWide(cp, "\xA4"), u"<fail>") << cp;
    });
    // The callback runs while the thread ends, so seen may be read only after the join.
    worker.join();
    EXPECT_EQ(seen, u"\u041F\u0440");
}

// ---- Locale information ------------------------------------------------------

TEST(LocaleInfo, CodePagesOfIcuLcids) {
    // The expected values are text because GetLocaleInfoA returns code pages as decimal strings.
    struct Case {
        const char* locale;
        const char* ansi;
        const char* oem;
    };
    // The two Serbian rows show that the script decides and not the country: sr_RS gives 1251 and
    // sr_Latn_RS gives 1250. hi_IN has no page of its own and expects "0" and "1", the values of
    // CP_ACP and CP_OEMCP.
    const Case cases[] = {
        {"en_US", "1252", "437"}, {"en_GB", "1252", "850"}, {"de_DE", "1252", "850"}, {"fr_FR", "1252", "850"},
        {"ru_RU", "1251", "866"}, {"uk_UA", "1251", "866"}, {"pl_PL", "1250", "852"}, {"cs_CZ", "1250", "852"},
        {"hu_HU", "1250", "852"}, {"el_GR", "1253", "737"}, {"tr_TR", "1254", "857"}, {"he_IL", "1255", "862"},
        {"ar_SA", "1256", "720"}, {"fa_IR", "1256", "720"}, {"ja_JP", "932", "932"},  {"zh_CN", "936", "936"},
        {"zh_SG", "936", "936"},  {"zh_TW", "950", "950"},  {"zh_HK", "950", "950"},  {"ko_KR", "949", "949"},
        {"th_TH", "874", "874"},  {"vi_VN", "1258", "1258"}, {"lt_LT", "1257", "775"}, {"lv_LV", "1257", "775"},
        {"et_EE", "1257", "775"}, {"sr_RS", "1251", "855"}, {"sr_Latn_RS", "1250", "852"}, {"hi_IN", "0", "1"},
    };
    for (const auto& c : cases) {
        const LCID lcid = uloc_getLCID(c.locale);
        SCOPED_TRACE(c.locale);
        // ICU returns 0 for a name it has no LCID for, and the rest of the row would then test the
        // wrong thing.
        ASSERT_NE(lcid, 0u);
        char buf[7];  // the size the engine passes
        // The returned count includes the terminator: 5 for "1252", 4 for "932".
        EXPECT_EQ(GetLocaleInfoA(lcid, LOCALE_IDEFAULTANSICODEPAGE, buf, sizeof buf),
                  static_cast<int>(std::strlen(c.ansi) + 1));
        EXPECT_STREQ(buf, c.ansi);
        EXPECT_GT(GetLocaleInfoA(lcid, LOCALE_IDEFAULTCODEPAGE, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, c.oem);
    }
}

TEST(LocaleInfo, Values) {
    struct Case {
        LCID lcid;
        LCTYPE type;
        std::u16string want;
    };
    // LOCALE_ILANGUAGE is four lower-case hex digits with leading zeros, so 0x0C0A reads "0c0a".
    // The last row adds LOCALE_NOUSEROVERRIDE, which must not change which value is looked up.
    const Case cases[] = {
        {0x0409, LOCALE_SDECIMAL, u"."},        {0x0407, LOCALE_SDECIMAL, u","},
        {0x0409, LOCALE_STHOUSAND, u","},       {0x0407, LOCALE_STHOUSAND, u"."},
        {0x0409, LOCALE_SLIST, u","},           {0x0407, LOCALE_SLIST, u";"},
        {0x0409, LOCALE_SSHORTDATE, u"M/d/yyyy"}, {0x0407, LOCALE_SSHORTDATE, u"dd.MM.yyyy"},
        {0x0409, LOCALE_SDATE, u"/"},           {0x0407, LOCALE_SDATE, u"."},
        {0x0409, LOCALE_STIME, u":"},           {0x0409, LOCALE_SLONGDATE, u"dddd, MMMM d, yyyy"},
        {0x0409, LOCALE_IMEASURE, u"1"},        {0x0407, LOCALE_IMEASURE, u"0"},
        {0x0409, LOCALE_ILANGUAGE, u"0409"},    {0x0C0A, LOCALE_ILANGUAGE, u"0c0a"},
        {0x0419, LOCALE_SISO639LANGNAME, u"ru"}, {0x0419, LOCALE_SISO3166CTRYNAME, u"RU"},
        {0x0407, LOCALE_SNAME, u"de-DE"},       {0x0407, LOCALE_SENGLANGUAGE, u"German"},
        {0x0407, LOCALE_SENGCOUNTRY, u"Germany"}, {0x0411, LOCALE_IDEFAULTMACCODEPAGE, u"10001"},
        {LOCALE_INVARIANT, LOCALE_IDEFAULTANSICODEPAGE, u"1252"},
        {0x0409, LOCALE_SDECIMAL | LOCALE_NOUSEROVERRIDE, u"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lcid) + "/" + std::to_string(c.type));
        WCHAR buf[64];
        const int n = GetLocaleInfoW(c.lcid, c.type, buf, 64);
        // An assertion and not an expectation, because after a failed call buf would hold no
        // terminated text to compare.
        ASSERT_EQ(n, static_cast<int>(c.want.size() + 1));
        EXPECT_EQ(std::u16string(buf), c.want);
        EXPECT_EQ(GetLocaleInfoW(c.lcid, c.type, nullptr, 0), n);  // size query
    }
}

TEST(LocaleInfo, NumbersBuffersAndErrors) {
    DWORD number = 0;
    // With LOCALE_RETURN_NUMBER the buffer receives a binary DWORD. The size is still counted in
    // the units of the call, so the same 4 bytes are 2 for the W form and 4 for the A form.
    EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                             reinterpret_cast<LPWSTR>(&number), 2),
              2);
    EXPECT_EQ(number, 932u);
    EXPECT_EQ(GetLocaleInfoA(0x0419, LOCALE_IDEFAULTCODEPAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPSTR>(&number),
                             4),
              4);
    EXPECT_EQ(number, 866u);

    // The A form writes texts in the locale's code page: the German decimal comma,
    // the Russian language name in English.
    char buf[64];
    EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_SDECIMAL, buf, sizeof buf), 2);
    EXPECT_STREQ(buf, ",");
    // The user default depends on the machine, so only success can be checked.
    EXPECT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf), 0);

    struct Case {
        const char* what;
        LCID lcid;
        LCTYPE type;
        int size;
        DWORD error;
    };
    // "1252" needs 5 bytes with its terminator and gets 4. A number needs 4 bytes and gets 3.
    // Asking for the number of a value that is text is an error in the flags, not in the buffer.
    const Case cases[] = {
        {"too small", 0x0409, LOCALE_IDEFAULTANSICODEPAGE, 4, ERROR_INSUFFICIENT_BUFFER},
        {"unknown lcid", 0x0999, LOCALE_IDEFAULTANSICODEPAGE, 8, ERROR_INVALID_PARAMETER},
        {"unknown type", 0x0409, 0x7777, 8, ERROR_INVALID_FLAGS},
        {"number of a text", 0x0409, LOCALE_SDECIMAL | LOCALE_RETURN_NUMBER, 8, ERROR_INVALID_FLAGS},
        {"number too small", 0x0409, LOCALE_IMEASURE | LOCALE_RETURN_NUMBER, 3, ERROR_INSUFFICIENT_BUFFER},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(GetLocaleInfoA(c.lcid, c.type, buf, c.size), 0) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
}

TEST(LocaleInfo, PerCallerLocale) {
    // Read before any change, as it is both the expected value for new threads and the value to
    // restore at the end.
    const LCID process = GetUserDefaultLCID();
    EXPECT_EQ(GetThreadLocale(), process);
    EXPECT_TRUE(SetThreadLocale(0x0419));
    EXPECT_EQ(GetThreadLocale(), 0x0419u);
    LCID other = 0;
    // The thread is joined within the same statement, so capturing by reference is fine and other
    // is set before the next line. A new thread starts with the process locale, not with that of
    // the thread that made it.
    std::thread([&] { other = GetThreadLocale(); }).join();
    EXPECT_EQ(other, process);
    EXPECT_FALSE(SetThreadLocale(0x0999));
    // Later tests run on this same thread and expect the default locale.
    EXPECT_TRUE(SetThreadLocale(process));
}

// ---- Process locale from the environment (each case in a fresh process) --------

struct EnvCase {
    // A null pointer in the four text fields means that the variable is removed, which differs
    // from setting it to an empty text.
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    const char* acpOverride;
    UINT acp;
    UINT oemcp;
    LCID lcid;
};

// Variables without a value must be removed and not skipped, because the child process inherits
// the environment of the test run.
void setOrUnset(const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

TEST(ProcessLocale, FromEnvironment) {
    // The threadsafe style starts the test program anew for each death test, so a process locale
    // already worked out in this process cannot carry over into the case.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // LC_ALL wins over LC_CTYPE, and that over LANG. The encoding and the "@" modifier do not
    // affect the result: "ru_RU.UTF-8" still gives 1251. "C", no variables and an unknown name
    // fall back to 1252, 437 and 0x0409. WIN32_ACP replaces the ANSI page only, so 65001 goes with
    // OEM page 850, and a value that is no valid page is ignored.
    const EnvCase cases[] = {
        {"ru_RU.UTF-8", nullptr, "de_DE.UTF-8", nullptr, 1251, 866, 0x0419},
        {nullptr, "pl_PL", "de_DE", nullptr, 1250, 852, 0x0415},
        {nullptr, nullptr, "ja_JP.UTF-8", nullptr, 932, 932, 0x0411},
        {nullptr, nullptr, "el_GR@euro", nullptr, 1253, 737, 0x0408},
        {"C", nullptr, "ru_RU", nullptr, 1252, 437, 0x0409},
        {nullptr, nullptr, nullptr, nullptr, 1252, 437, 0x0409},
        {nullptr, nullptr, "xx_YY", nullptr, 1252, 437, 0x0409},
        {nullptr, nullptr, "de_DE.UTF-8", "65001", 65001, 850, 0x0407},
        {nullptr, nullptr, "de_DE.UTF-8", "1251", 1251, 850, 0x0407},
        {nullptr, nullptr, "ru_RU", "bogus", 1251, 866, 0x0419},
        {nullptr, nullptr, "ru_RU", "12345", 1251, 866, 0x0419},
    };
    for (const auto& c : cases) {
        // The variables are set before the first call that depends on them, and the exit code
        // carries the verdict back to the parent. Under the 65001 override the byte 0xCF is an
        // incomplete sequence, but both selectors must still give the same unit for it.
        EXPECT_EXIT(
            {
                setOrUnset("LC_ALL", c.lcAll);
                setOrUnset("LC_CTYPE", c.lcCtype);
                setOrUnset("LANG", c.lang);
                setOrUnset("WIN32_ACP", c.acpOverride);
                WCHAR w[2] = {};
                // CP_ACP and CP_THREAD_ACP both follow the process ANSI code page.
                const bool sameAcp = MultiByteToWideChar(CP_ACP, 0, "\xCF", 1, w, 2) > 0 &&
                                     MultiByteToWideChar(CP_THREAD_ACP, 0, "\xCF", 1, w + 1, 1) > 0 && w[0] == w[1];
                const bool ok = GetACP() == c.acp && GetOEMCP() == c.oemcp && GetUserDefaultLCID() == c.lcid &&
                                GetThreadLocale() == c.lcid && sameAcp;
                if (!ok)
                    std::fprintf(stderr, "acp %u oem %u lcid %x\n", GetACP(), GetOEMCP(),
                                 static_cast<unsigned>(GetUserDefaultLCID()));
                std::_Exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << (c.lang ? c.lang : "-") << " / " << (c.acpOverride ? c.acpOverride : "-");
    }
}

TEST(ProcessLocale, AnsiCodePageConversions) {
    // As above, the child must not start with a locale that an earlier test has already fixed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The Russian locale gives ANSI page 1251 and OEM page 866, so 0xCF 0xF0 becomes U+041F
    // U+0440, U+0416 becomes 0xC6, and 0x80 read through CP_OEMCP becomes U+0410.
    EXPECT_EXIT(
        {
            setenv("LC_ALL", "ru_RU.UTF-8", 1);
            WCHAR w[4] = {};
            char b[4] = {};
            const bool ok = MultiByteToWideChar(CP_ACP, 0, "\xCF\xF0", 2, w, 4) == 2 && w[0] == 0x041F &&
                            w[1] == 0x0440 &&
                            WideCharToMultiByte(CP_ACP, 0, u"\u0416", 1, b, 4, nullptr, nullptr) == 1 &&
                            b[0] == '\xC6' &&
                            // the locale's OEM code page through CP_OEMCP
                            MultiByteToWideChar(CP_OEMCP, 0, "\x80", 1, w, 4) == 1 && w[0] == 0x0410;
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
