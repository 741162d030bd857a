/*
 * Checks the helpers shared by the forms modules, from unit conversion and text handling to dates,
 * folders and the placing of windows. Tables of inputs and expected results drive many of the
 * tests, and where a locale could sway the outcome the table is run again under each of
 * AllLocales, with a ScopedLocale in force for that pass. Folder tests work in a TempDir. One date
 * test uses Python as its reference, so python3 has to be runnable on the machine.
 */
#include "forms/modules/Common.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "forms/model/Settings.h"
#include "platform/forms/control.h"
#include "platform/forms/form.h"
#include "platform/ui/window.h"
#include "platform/ui/responder.h"
#include "platform/win32/paths.h"
#include "tests/forms/FormsLocales.h"
#include "tests/forms/FormsSession.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

using formstest::AllLocales;
using formstest::ScopedLocale;
using formstest::U8;

namespace forms {
namespace {

TEST(FormsCommon, TwipsAndPixelsAtFifteenTwipsPerPixel) {
    struct Row {
        std::int32_t in;
        std::int32_t pixels;  // TwipsToPixels(in): truncated toward zero
        std::int32_t twips;   // PixelsToTwips(in)
    };
    // 29 twips are still 1 pixel, while 29 pixels are 435 twips. The row -29 tells truncation from
    // rounding down, which would give -2, and 400 / 15 = 26.67 gives 26, where rounding to nearest
    // would give 27.
    const Row rows[] = {{0, 0, 0}, {1, 0, 15}, {14, 0, 210}, {15, 1, 225}, {29, 1, 435}, {30, 2, 450},
                        {-1, 0, -15}, {-29, -1, -435}, {400, 26, 6000}, {1500, 100, 22500}};
    for (const auto& l : AllLocales()) {
        ScopedLocale scope(l.lcid);
        // Stops the test if the locale could not be set, since the pass would then prove nothing
        // about it.
        ASSERT_TRUE(scope.ok()) << l.name;
        for (const Row& r : rows) {
            // Both axes have 15 twips per pixel, so the flag must not change a result.
            for (bool vertical : {false, true}) {
                EXPECT_EQ(TwipsToPixels(r.in, vertical), r.pixels) << l.name << " " << r.in;
                // The forms run time places its windows by the same rule.
                EXPECT_EQ(TwipsToPixels(static_cast<float>(r.in)), r.pixels) << r.in;
                EXPECT_EQ(PixelsToTwips(r.in, vertical), r.twips) << l.name << " " << r.in;
            }
        }
    }
}

TEST(FormsCommon, IsTrueStringWords) {
    // Words match as a whole, without regard to case and with the spaces around them dropped:
    // TRUEX and ye s are false. The number 1 counts as true but -1 does not.
    const std::pair<std::u16string, bool> rows[] = {
        {u"TRUE", true}, {u"true", true}, {u"yes", true}, {u"  yes  ", true}, {u"1", true},
        {u"ON", true},   {u" on ", true}, {u"On", true},  {u"0", false},      {u"", false},
        {u"TRUEX", false}, {u"no", false}, {u"-1", false}, {u"off", false}, {u"ye s", false}};
    for (const auto& l : AllLocales()) {
        ScopedLocale scope(l.lcid);
        for (const auto& [text, want] : rows) EXPECT_EQ(IsTrueString(text), want) << l.name << " '" << U8(text) << "'";
    }
}

TEST(FormsCommon, StringTableInBothLanguages) {
    const std::vector<std::pair<int, std::u16string>> english = {
        {101, u"Do you want to save changes?"},
        {102, u"XADef not found!"},
        {103, u"<xfd_header> node is not defined!"},
        {104, u"Form is already displayed."},
        {105, u"Invalid xPath!"},
        {106, u"Error saving XML file!"},
        {107, u"Error modifying XFDef with <XFD_XPATH>"},
        {108, u"Type mismatch,"},
        {109, u"Dupliate keys are not allowed in groups.\r\nPlease enter a unique key"},
        {110, u"Err reading"},
        {111, u"Warning"},
        {112, u"Rename group key?"},
        {113, u"Entry error"},
        {114, u"% already exists.\nDo you want to replace it?"},
    };
    for (const auto& l : AllLocales()) {
        ScopedLocale scope(l.lcid);
        for (const auto& [id, text] : english) {
            std::u16string want = text;
            // The texts are the same in both languages except for 109, which ends with a full stop
            // in German.
            if (id == 109 && l.lcid == 0x0407) want += u".";
            EXPECT_EQ(U8(LoadResText(id)), U8(want)) << l.name << " " << id;
        }
        // The ids just outside 101 to 114 give an empty text.
        EXPECT_EQ(LoadResText(100), u"") << l.name;
        EXPECT_EQ(LoadResText(115), u"") << l.name;
    }
}

TEST(FormsCommon, ReplaceNonDigitsUsesTheFirstCharacter) {
    std::u16string t = u"2007/05.31x";
    // The second argument lends just its first character: the slash, the dot and the x all become
    // hyphens, and the dot in the argument plays no part. An empty argument leaves the text as it
    // is.
    ReplaceNonDigits(t, u"-.");
    EXPECT_EQ(t, u"2007-05-31-");
    std::u16string same = u"a1";
    ReplaceNonDigits(same, u"");
    EXPECT_EQ(same, u"a1");
}

TEST(FormsCommon, UnescapeSplitAndExpand) {
    // The backslash goes and the character after it stays as it is, so a backslash and n give the
    // letter n, not a line break. A backslash at the very end is dropped.
    const std::pair<std::u16string, std::u16string> unescape[] = {
        {u"a\\;b", u"a;b"}, {u"\\\\", u"\\"}, {u"\\n", u"n"}, {u"end\\", u"end"}, {u"", u""}, {u"\\", u""}};
    for (const auto& [in, want] : unescape) {
        // Holds old text to show that it is replaced, which matters for the inputs that give an
        // empty result.
        std::u16string out = u"stale";
        UnescapeText(in, out);
        EXPECT_EQ(out, want) << U8(in);
    }
    // Items count from 0. An index out of range or an empty source text fails and leaves item
    // alone, while an empty item that exists succeeds and clears it: a;; has three items, and
    // number 2 is empty.
    std::u16string item = u"kept";
    EXPECT_TRUE(GetSplitItem(u"a;b", 1, u";", item));
    EXPECT_EQ(item, u"b");
    EXPECT_TRUE(GetSplitItem(u"a;b", 0, u";", item));
    EXPECT_EQ(item, u"a");
    item = u"kept";
    EXPECT_FALSE(GetSplitItem(u"a;b", 2, u";", item));
    EXPECT_FALSE(GetSplitItem(u"a;b", -1, u";", item));
    EXPECT_FALSE(GetSplitItem(u"", 0, u";", item));
    EXPECT_EQ(item, u"kept");
    EXPECT_TRUE(GetSplitItem(u"a;;", 2, u";", item));
    EXPECT_EQ(item, u"");

    std::u16string out;
    // Unlike in UnescapeText, a backslash and n become CR LF here, and a backslash with nothing
    // after it is kept.
    ExpandNewlines(u"a\\nb\\n", out);
    EXPECT_EQ(out, u"a\r\nb\r\n");
    ExpandNewlines(u"x\\", out);
    EXPECT_EQ(out, u"x\\");
}

TEST(FormsCommon, DateTextGoldens) {
    // The shape is four, two and two digits, with a hyphen, dot, slash or space between them, and
    // the day must exist. 1900 is no leap year because 400 does not divide it, while 2000 is one.
    // Year 0000 is refused and 9999 accepted.
    const std::pair<std::u16string, bool> rows[] = {
        {u"2007-05-31", true},  {u"2007.05.31", true},  {u"2007/05/31", true}, {u"2007 05 31", true},
        {u"2007-5-31", false},  {u"2007-02-30", false}, {u"2008-02-29", true}, {u"1900-02-29", false},
        {u"2000-02-29", true},  {u"07-05-31", false},   {u"2007-05", false},   {u"2007-05-31-1", false},
        {u"", false},           {u"0000-01-01", false}, {u"9999-12-31", true}, {u"2007-13-01", false},
        {u"2007-00-10", false}, {u"2007-01-00", false}};
    for (const auto& l : AllLocales()) {
        ScopedLocale scope(l.lcid);
        for (const auto& [text, want] : rows) {
            std::u16string format;
            EXPECT_EQ(IsValidDateText(text, format), want) << l.name << " " << U8(text);
            // The format is filled in for refused texts as well as for accepted ones.
            EXPECT_FALSE(format.empty()) << l.name;
        }
    }
}

// Valid exactly where Python's datetime.strptime(t, "%Y-%m-%d") accepts a
// text of the shape dddd-dd-dd.
TEST(FormsCommon, DateTextsAgreeWithPythonStrptime) {
    testsupport::TempDir dir("forms-dates");
    // The fixed seed repeats the same texts on each run of a build, so a mismatch can be
    // reproduced.
    std::mt19937 rng(20071);
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) {
        // Months run from 0 to 13 and days from 0 to 32, a little past the calendar at both ends,
        // so that both answers come up. The longest text, 10 characters and its terminator, fits
        // in 16.
        char b[16];
        std::snprintf(b, sizeof b, "%04d-%02d-%02d", static_cast<int>(rng() % 10000), static_cast<int>(rng() % 14),
                      static_cast<int>(rng() % 33));
        texts.push_back(b);
    }
    {
        // The block closes the file, and so flushes it, before python3 reads it.
        std::ofstream f(dir.File("dates.txt"));
        for (const auto& t : texts) f << t << "\n";
    }
    const std::string script =
        "import sys, datetime\n"
        "for line in open(sys.argv[1]):\n"
        "    t = line.strip()\n"
        "    try:\n"
        "        datetime.datetime.strptime(t, '%Y-%m-%d'); print(1)\n"
        "    except ValueError:\n"
        "        print(0)\n";
    {
        std::ofstream f(dir.File("check.py"));
        f << script;
    }
    const std::string out = testsupport::CommandOutput("python3 " + dir.File("check.py") + " " + dir.File("dates.txt"));
    // The script answers each text with a digit and a newline, two characters, so the answer to
    // text i stands at 2 * i. A shorter output stops the test before it is indexed.
    ASSERT_EQ(out.size(), texts.size() * 2) << "python3 did not answer";
    for (const auto& l : AllLocales()) {
        ScopedLocale scope(l.lcid);
        int valid = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            std::u16string format;
            const bool got = IsValidDateText(win32::Utf16FromUtf8(texts[i]), format);
            valid += got;
            ASSERT_EQ(got, out[2 * i] == '1') << l.name << " " << texts[i];
        }
        // Agreement would mean little if nearly all texts were refused. About 12 of 14 months and
        // 30 of 33 days are valid, so well over 2000 of the 3000 should pass.
        EXPECT_GT(valid, 100) << l.name;
    }
}

TEST(FormsCommon, MakeFolderPathCreatesEachMissingFolder) {
    testsupport::TempDir dir("forms-folders");
    const std::u16string root = win32::FromHostPath(dir.Path());
    std::u16string error;
    EXPECT_TRUE(MakeFolderPath(root + u"\\a\\b\\c", &error)) << U8(error);
    struct stat st {};
    // stat looks at the host's own path, so the check sees the folders on disk and not the
    // function's word for them.
    EXPECT_EQ(::stat(dir.File("a/b/c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Forward slashes are the native separator: the same folders.
    EXPECT_TRUE(MakeFolderPath(win32::Utf16FromUtf8(dir.File("a/b/d")), &error)) << U8(error);
    EXPECT_EQ(::stat(dir.File("a/b/d").c_str(), &st), 0);
    // An existing folder: true, nothing made.
    EXPECT_TRUE(MakeFolderPath(root + u"\\a", &error));
    // A file in the way: false, naming the folder and the cause.
    { std::ofstream(dir.File("file")) << "x"; }
    // Cleared so that the text found below is known to come from the failing call.
    error.clear();
    EXPECT_FALSE(MakeFolderPath(root + u"\\file\\sub", &error));
    // The message names file, the part that blocks the way, and not the sub folder that was asked
    // for.
    EXPECT_NE(U8(error).find("'" + dir.File("file") + "'"), std::string::npos) << U8(error);
    EXPECT_NE(U8(error).find("in the way"), std::string::npos) << U8(error);
    // The system's reason for a folder it refuses.
    const std::string longName(300, 'n');
    // Common file systems allow 255 bytes in one name, so 300 are refused by the system, whose own
    // wording is expected in the message.
    EXPECT_FALSE(MakeFolderPath(root + u"\\a\\" + win32::Utf16FromUtf8(longName) + u"\\x", &error));
    EXPECT_NE(U8(error).find(dir.File("a/" + longName) + "'"), std::string::npos) << U8(error);
    EXPECT_NE(U8(error).find("File name too long"), std::string::npos) << U8(error);
    EXPECT_FALSE(MakeFolderPath(u"", &error));
}

TEST(FormsCommon, FolderExistsShowsOnlyWhenAllowed) {
    testsupport::TempDir dir("forms-exists");
    clssGlobals_ settings;
    EXPECT_TRUE(FolderExists(win32::FromHostPath(dir.Path()), true, &settings));
    // Discards the modal calls recorded so far, so that those taken later belong to the missing
    // folder.
    ui::TakeModalCalls();
    settings.gbAllowUI = false;
    EXPECT_FALSE(FolderExists(win32::FromHostPath(dir.File("missing")), true, &settings));
    EXPECT_TRUE(ui::TakeModalCalls().empty());
    ASSERT_EQ(settings.gszMessagesNotShown.size(), 1u);
    // Searching backwards from position 0 can match at the start alone, so this checks for a
    // prefix and lets more text follow.
    EXPECT_EQ(U8(settings.gszMessagesNotShown[0]).rfind("Invalid directory!\r\n", 0), 0u);
    // With the UI allowed, the same failure puts up one message box.
    settings.gbAllowUI = true;
    EXPECT_FALSE(FolderExists(win32::FromHostPath(dir.File("missing")), true, &settings));
    const auto calls = ui::TakeModalCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].caption, u"Ptq");
    EXPECT_EQ(calls[0].style, MB_ICONINFORMATION | MB_OK);
}

TEST(FormsCommon, NoMatrixGridComponent) {
    // A dummy that is not null, so that the null afterwards proves the function wrote it.
    void* rs = reinterpret_cast<void*>(1);
    EXPECT_FALSE(CreateMatGridRecordset(&rs));
    EXPECT_EQ(rs, nullptr);
}


// The primary screen is 1280 x 1024 pixels at 15 twips per pixel. Pixel
// mode takes the size in whole pixels and halves it there, so odd sizes
// land up to a pixel apart from twips mode.
TEST(FormsCommon, CenterFormOnScreenInTwipsAndPixels) {
    // In twips, left is (1280 x 15 - 3000) / 2 = 8100 and top (1024 x 15 - 2000) / 2 = 6680. In
    // pixels, a height of 2000 becomes 133, its half 66, and (512 - 66) x 15 = 6690. A form wider
    // than the screen gets a negative left. Modes 0, 2 and 6 fail and leave the -1 in place.
    struct Case {
        std::int32_t mode, width, height;
        bool ok;
        std::int32_t left, top;
    } cases[] = {
        {kScaleTwips, 3000, 2000, true, 8100, 6680},  {kScalePixels, 3000, 2000, true, 8100, 6690},
        {kScaleTwips, 1001, 1001, true, 9100, 7180},  {kScalePixels, 1001, 1001, true, 9105, 7185},
        {kScaleTwips, 30000, 0, true, -5400, 7680},   {kScalePixels, 0, 0, true, 9600, 7680},
        {0, 3000, 2000, false, -1, -1},               {2, 3000, 2000, false, -1, -1},
        {6, 3000, 2000, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.width << "x" << c.height);
        std::int32_t left = -1, top = -1;
        EXPECT_EQ(CenterFormOnScreen(c.mode, c.width, c.height, left, top), c.ok);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(top, c.top);
    }
    // A form's window: centred by its outer size, the size kept; other
    // modes move nothing.
    formstest::WindowScope scope;
    Form form(u"f", u"Centred", 3000, 2000);
    RECT before{}, after{};
    ASSERT_TRUE(GetWindowRect(form.Window(), &before));
    EXPECT_FALSE(CenterFormOnScreen(form.Window(), 0));
    ASSERT_TRUE(GetWindowRect(form.Window(), &after));
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    ASSERT_TRUE(CenterFormOnScreen(form.Window(), kScaleTwips));
    ASSERT_TRUE(GetWindowRect(form.Window(), &after));
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    // Left plus right is twice the centre, so 1280 means centred. An odd size cannot hit it
    // exactly: a window 201 wide at 539 gives 1279, hence the tolerance of 1.
    EXPECT_LE(std::abs(after.left + after.right - 1280), 1);
    EXPECT_LE(std::abs(after.top + after.bottom - 1024), 1);
    EXPECT_FALSE(CenterFormOnScreen(nullptr, kScaleTwips));
}

}  // namespace
}  // namespace forms
