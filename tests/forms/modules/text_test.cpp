/*
 * Checks the text helpers: file URLs turned into quoted paths, messages shown or held back,
 * splitting at marks and separators, cached texts, and lookups that depend on the user's locale.
 * Most tests run a table of inputs against expected texts, some of them once per locale to show
 * that the locale does not matter. The URL decoder is also compared with Python on random input,
 * passed through files in a temporary directory. Output arguments are preset where a test must
 * show that a call leaves them alone or adds to them.
 */
#include "forms/modules/Text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "forms/model/Settings.h"
#include "forms/modules/Common.h"
#include "platform/ui/responder.h"
#include "platform/win32/paths.h"
#include "tests/forms/FormsLocales.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

using formstest::AllLocales;
using formstest::ScopedLocale;
using formstest::U8;

namespace forms {
namespace {

TEST(FormsText, UrlToQuotedPathGoldens) {
    const std::pair<std::u16string, std::u16string> rows[] = {
        {u"file:///C:/My%20Data/a.xml", u"\"C:\\My Data\\a.xml\""},
        {u"file://srv/share/a.xml", u"\"\\\\srv\\share\\a.xml\""},
        // The root of a Unix file URL stays, every escape is decoded.
        {u"file:///home/a%23b/x.xml", u"\"\\home\\a#b\\x.xml\""},
        {u"file:///tmp/%C3%A9t%C3%A9.xml", u"\"\\tmp\\\u00e9t\u00e9.xml\""},
        {u"file:///tmp/100%25", u"\"\\tmp\\100%\""},
        {u"file:///tmp/bad%2", u"\"\\tmp\\bad%2\""},
        {u"file:///tmp/bad%G1", u"\"\\tmp\\bad%G1\""},
        {u"file:///tmp/a+b", u"\"\\tmp\\a+b\""},
        {u"file:///", u"\"\\\""},
        {u"file://", u"\"\\\\\""},
        {u"file", u""},
        {u"", u""},
    };
    for (const auto& l : AllLocales()) {
        ScopedLocale scope(l.lcid);
        for (const auto& [url, want] : rows) EXPECT_EQ(U8(UrlToQuotedPath(url)), U8(want)) << l.name << " " << U8(url);
    }
    // A decoded local path is the host file it names.
    std::u16string p = UrlToQuotedPath(u"file:///home/a%23b/x.xml");
    // The substr call takes off the quotes, which are not part of the path. In the second case the
    // drive letter also disappears: C:\My Data\a.xml is /My Data/a.xml on the host.
    EXPECT_EQ(win32::HostPath(p.substr(1, p.size() - 2)), "/home/a#b/x.xml");
    p = UrlToQuotedPath(u"file:///C:/My%20Data/a.xml");
    EXPECT_EQ(win32::HostPath(p.substr(1, p.size() - 2)), "/My Data/a.xml");
}

// 1,000 random local file URLs decode as urllib.parse.unquote decodes them
// (bytes outside UTF-8 kept as surrogate escapes, which the path rules keep
// as the raw bytes).
TEST(FormsText, UrlDecodingAgreesWithPythonUnquote) {
    testsupport::TempDir dir("forms-urls");
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing URL
    // comes up again on the next run.
    std::mt19937 rng(4242);
    // There is no percent sign here, so every "%" in a URL begins one of the escapes added below.
    const std::string plain = "abcXYZ019-._~!$&'()*+,;=:@ ";
    std::vector<std::string> urls;
    for (int i = 0; i < 1000; ++i) {
        std::string path = "/tmp/";  // no drive letter: the root stays
        const int n = 1 + static_cast<int>(rng() % 30);
        for (int k = 0; k < n; ++k) {
            const unsigned pick = rng() % 10;
            if (pick < 5) {
                path += plain[rng() % plain.size()];
            } else if (pick < 6) {
                path += '/';
            } else if (pick < 9) {
                unsigned byte = rng() % 256;
                // These bytes are replaced because the comparison could not handle them: a decoded
                // newline would split a row of paths.txt, and a decoded backslash could not be
                // told from the separators in the quoted path.
                if (byte == '/' || byte == '\\' || byte == 0 || byte == '\n' || byte == '\r') byte = 'q';
                char b[4];
                // Upper and lower case hex digits are mixed on purpose. Four chars hold "%", two
                // digits and the closing null.
                std::snprintf(b, sizeof b, (rng() % 2) ? "%%%02X" : "%%%02x", byte);
                path += b;
            } else {
                path += "%E2%82%AC";  // a whole UTF-8 sequence
            }
        }
        urls.push_back("file://" + path);
    }
    {
        // The inner block closes the stream, which flushes the file before Python opens it; the
        // script below is written the same way.
        std::ofstream f(dir.File("urls.txt"));
        for (const auto& u : urls) f << u << "\n";
    }
    {
        std::ofstream f(dir.File("unquote.py"));
        f << "import sys, urllib.parse\n"
             "out = open(sys.argv[2], 'wb')\n"
             "for line in open(sys.argv[1], encoding='ascii'):\n"
             "    u = line.rstrip('\\n')\n"
             "    p = urllib.parse.unquote(u[7:], errors='surrogateescape')\n"
             "    out.write(p.encode('utf-8', 'surrogateescape') + b'\\n')\n";
    }
    // This needs python3 on the search path; if the script fails, the test stops here rather than
    // comparing against a missing or partial file.
    ASSERT_EQ(std::system(("python3 " + dir.File("unquote.py") + " " + dir.File("urls.txt") + " " +
                           dir.File("paths.txt"))
                              .c_str()),
              0);
    std::ifstream in(dir.File("paths.txt"), std::ios::binary);
    std::string want;
    for (const auto& url : urls) {
        // Row and URL are matched by position alone, so both files must keep the order of the urls
        // vector.
        ASSERT_TRUE(std::getline(in, want)) << url;
        const std::u16string q = UrlToQuotedPath(win32::Utf16FromUtf8(url));
        // Without this check the size minus 2 below would wrap around for a text shorter than its
        // two quotes.
        ASSERT_GE(q.size(), 2u) << url;
        ASSERT_EQ(win32::HostPath(q.substr(1, q.size() - 2)), want) << url;
    }
}

TEST(FormsText, ShowMessageOnlyWhenTheHostAllows) {
    clssGlobals_ settings;
    // Throws away calls recorded earlier, so the counts below belong to this test.
    ui::TakeModalCalls();
    std::u16string title;
    // With the settings as constructed, the message is not shown: its text goes to
    // gszMessagesNotShown and the empty title is not filled in.
    ShowMessage(u"quiet", MB_OK, settings, title);
    EXPECT_TRUE(ui::TakeModalCalls().empty());
    EXPECT_EQ(title, u"");
    ASSERT_EQ(settings.gszMessagesNotShown.size(), 1u);
    EXPECT_EQ(settings.gszMessagesNotShown[0], u"quiet");

    settings.gbAllowUI = true;
    // The title is also an output: an empty one is replaced by the default caption, while the
    // caller's own "Mine" is used as it is.
    ShowMessage(u"loud", 16, settings, title);
    EXPECT_EQ(title, u"Ptq");
    std::u16string own = u"Mine";
    ShowMessage(u"titled", 0, settings, own);
    const auto calls = ui::TakeModalCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, u"loud");
    EXPECT_EQ(calls[0].caption, u"Ptq");
    EXPECT_EQ(calls[0].style, 16u);
    EXPECT_EQ(calls[1].caption, u"Mine");
    EXPECT_EQ(settings.gszMessagesNotShown.size(), 1u);
}

TEST(FormsText, SplitAtLineMarks) {
    struct Row {
        std::u16string in;
        std::vector<std::u16string> pieces;
    };
    // The mark is the two characters backslash and n, not a newline. In a\nb\\nc\n the first mark
    // splits, the doubled backslash protects the second, and the last one ends a piece without
    // opening another, which leaves "a" and "b\\nc". So a lone mark gives one empty piece, and
    // empty text gives none.
    const Row rows[] = {
        {u"a\\nb\\\\nc\\n", {u"a", u"b\\\\nc"}},
        {u"\\n", {u""}},
        {u"\\n\\n", {u"", u""}},
        {u"a\\n\\nb", {u"a", u"", u"b"}},
        {u"abc", {u"abc"}},
        {u"", {}},
        {u"a\\", {u"a\\"}},
        {u"\\\\n", {u"\\\\n"}},
    };
    for (const auto& l : AllLocales()) {
        ScopedLocale scope(l.lcid);
        for (const Row& r : rows) {
            // The entry already in the vector must survive, because the function appends and does
            // not clear.
            std::vector<std::u16string> pieces = {u"before"};
            SplitAtLineMarks(r.in, pieces);
            std::vector<std::u16string> want = {u"before"};
            want.insert(want.end(), r.pieces.begin(), r.pieces.end());
            EXPECT_EQ(pieces, want) << l.name << " " << U8(r.in);
        }
    }
}

TEST(FormsText, SplitAtUnescaped) {
    std::u16string left = u"L", right = u"R";
    // Empty input is the case that returns false, and it leaves both sides as they were.
    EXPECT_FALSE(SplitAtUnescaped(u"", u';', left, right));
    EXPECT_EQ(left, u"L");
    EXPECT_EQ(right, u"R");
    // The first separator without a backslash splits, so "a;b;c" gives "a" and "b;c". Finding none
    // still returns true and puts the whole text on both sides. A backslash before the separator
    // is removed in the result: "x\;y;z" gives "x;y" and "z".
    const std::tuple<std::u16string, std::u16string, std::u16string> rows[] = {
        {u"x\\;y;z", u"x;y", u"z"}, {u"abc", u"abc", u"abc"}, {u";z", u"", u"z"},
        {u"a;", u"a", u""},         {u"a\\;b", u"a;b", u"a;b"}, {u"a;b;c", u"a", u"b;c"},
        {u"a\\\\;b", u"a\\\\;b", u"a\\\\;b"}};
    for (const auto& [in, l, r] : rows) {
        (void)0;
        EXPECT_TRUE(SplitAtUnescaped(in, u';', left, right)) << U8(in);
        // These are copies because the expected sides of the last row are replaced below; the
        // values in the table are not the ones compared for it.
        std::u16string wl = l, wr = r;
        if (in == u"a\\\\;b") {
            // The separator follows a backslash: none found, both sides are
            // the whole text unescaped.
            wl = wr = u"a\\;b";
        }
        EXPECT_EQ(left, wl) << U8(in);
        EXPECT_EQ(right, wr) << U8(in);
    }
}

TEST(FormsText, CacheItems) {
    TextCollection c;
    c.Add(u"SRS", u"a\r\nb");
    // An item stored with empty text is reported like a missing one, so a caller cannot tell the
    // two apart. Keys match without regard to case, as "srs" shows.
    c.Add(u"Empty", u"");
    std::u16string v = u"kept";
    EXPECT_TRUE(GetCacheItem(u"srs", &c, v));
    EXPECT_EQ(v, u"a\r\nb");
    v = u"kept";
    EXPECT_FALSE(GetCacheItem(u"EMPTY", &c, v));
    EXPECT_FALSE(GetCacheItem(u"none", &c, v));
    EXPECT_FALSE(GetCacheItem(u"SRS", nullptr, v));
    EXPECT_EQ(v, u"kept");
}

TEST(FormsText, LocalizedKeysAndLanguage) {
    // German, French and Arabic put their language code into the key. Spanish and Turkish get the
    // plain key that English uses, yet IsEnglishUser is false for them, so the key must not be
    // used to decide the language.
    const std::tuple<LCID, const char*, bool> rows[] = {
        {0x0409, "depth_DESCRIPTION_", true},     {0x0809, "depth_DESCRIPTION_", true},
        {0x0407, "depth_DESCRIPTION_DEU_", false}, {0x0C0A, "depth_DESCRIPTION_", false},
        {0x040C, "depth_DESCRIPTION_FRA_", false}, {0x0401, "depth_DESCRIPTION_ARA_", false},
        {0x041F, "depth_DESCRIPTION_", false}};
    for (const auto& [lcid, want, english] : rows) {
        ScopedLocale scope(lcid);
        // Without this stop, a locale that cannot be set would leave the row running under some
        // other one.
        ASSERT_TRUE(scope.ok()) << lcid;
        EXPECT_EQ(U8(LocalizedKey(u"depth", u"_DESCRIPTION_")), want) << lcid;
        EXPECT_EQ(IsEnglishUser(), english) << lcid;
    }
}

TEST(FormsText, LocaleTextOfTheUser) {
    const std::pair<LCID, std::u16string> rows[] = {
        {0x0409, u"."}, {0x0407, u","}, {0x040C, u","}, {0x041F, u","}};
    for (const auto& [lcid, decimal] : rows) {
        ScopedLocale scope(lcid);
        std::u16string text = u"x";
        EXPECT_TRUE(GetLocaleText(LOCALE_SDECIMAL, text));
        EXPECT_EQ(text, decimal) << lcid;
    }
    ScopedLocale ar(0x0401);
    std::u16string text = u"x";
    EXPECT_TRUE(GetLocaleText(LOCALE_SDECIMAL, text));
    EXPECT_FALSE(text.empty());
    // An unknown locale item returns false and clears the text, unlike GetCacheItem, which keeps
    // the old value on failure.
    EXPECT_FALSE(GetLocaleText(0x7FFF, text));
    EXPECT_EQ(text, u"");
}

}  // namespace
}  // namespace forms
