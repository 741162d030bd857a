#include "platform/win32/paths.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

struct ToHostCase {
    const char16_t* win;
    const char* host;
};

TEST(HostPath, MapsWindowsTextToHostPaths) {
    const ToHostCase cases[] = {
        {u"C:\\dir\\f.txt", "/dir/f.txt"},        // drive dropped, one host tree
        {u"z:/dir/f", "/dir/f"},                  // any letter, either separator
        {u"c:f.txt", "f.txt"},                    // drive-relative: current directory
        {u"C:", "."},                             //
        {u"\\home\\x", "/home/x"},                // rooted text = absolute host path
        {u"a/b\\c\\", "a/b/c/"},                  // mixed separators, trailing kept
        {u"\\\\srv\\share\\f", "//srv/share/f"},  // UNC is not special
        {u"1:\\x", "1:/x"},                       // not a drive designator
        {u"dir\\..\\.\\f", "dir/.././f"},         // dot segments left to the host
        {u"caf\u00e9\\\u65e5\u672c", "caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC"},
        {u"\U0001F600.txt", "\xF0\x9F\x98\x80.txt"},  // surrogate pair -> 4 bytes
        {u"raw\xDCFF\xDC80", "raw\xFF\x80"},          // escaped host bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win32::HostPath(c.win), c.host) << "input " << win32::HostPath(c.win);
        EXPECT_EQ(win32::HostPath(std::u16string(c.win)), c.host);
    }
}

TEST(HostPath, UnusableTextGivesEmpty) {
    const std::u16string cases[] = {
        u"",
        u"a\xD800",          // lone high surrogate at the end
        u"\xD800x",          // lone high surrogate before a letter
        u"x\xDC00",          // low surrogate below the escape range
        std::u16string(u"a\0b", 3),  // embedded terminator
    };
    for (const auto& c : cases) EXPECT_EQ(win32::HostPath(c), "") << c.size();
    EXPECT_EQ(win32::HostPath(static_cast<LPCWSTR>(nullptr)), "");
}

TEST(FromHostPath, MapsHostPathsToWindowsText) {
    struct Case {
        const char* host;
        const char16_t* win;
    } cases[] = {
        {"/home/x", u"\\home\\x"},
        {"rel/a/", u"rel\\a\\"},
        {"caf\xC3\xA9", u"caf\u00e9"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"bad\xFF", u"bad\xDCFF"},                    // not UTF-8: escaped
        {"\xC0\xAF", u"\xDCC0\xDCAF"},                // overlong form
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},      // encoded surrogate
        {"\xE6\x97", u"\xDCE6\xDC97"},                // truncated sequence
        {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},  // above U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(win32::FromHostPath(c.host), c.win) << c.host;
}

TEST(FromHostPath, EveryHostNameSurvivesTheRoundTrip) {
    std::mt19937 rng(20240601);
    for (int i = 0; i < 2000; ++i) {
        std::string name(1 + rng() % 12, ' ');
        for (char& c : name) {
            do c = static_cast<char>(rng() % 255 + 1);
            while (c == '\\');
        }
        const bool drive = name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
        if (!drive) {
            EXPECT_EQ(win32::HostPath(win32::FromHostPath(name)), name);
        }
    }
}

// The files of one data set: extensions without regard to case, the stem as
// written, the exact spelling first.
TEST(FindWithExtension, MatchesTheExtensionInAnyCase) {
    testsupport::TempDir dir;
    for (const char* name : {"ny.SHP", "ny.Prj", "ny.prj.bak", "NY.dbf", "roads.shp", "roads.SHP", "b.shp.kvo"})
        dir.Write(name, "x");
    std::filesystem::create_directory(dir.File("folder.shp"));
    struct Case {
        const char* stem;
        const char* extension;
        const char* found;  // "" for none
    } cases[] = {
        {"ny", ".shp", "ny.SHP"},          // upper-case file, lower-case asked
        {"ny", ".PRJ", "ny.Prj"},          // mixed case
        {"ny", ".dbf", ""},                // the stem is not folded
        {"roads", ".shp", "roads.shp"},    // the exact spelling wins
        {"roads", ".Shp", "roads.SHP"},    // else the first in byte order
        {"b.shp", ".KVO", "b.shp.kvo"},    // extensions of two parts
        {"b", ".SHP.KVO", "b.shp.kvo"},    //
        {"folder", ".shp", ""},            // folders are no files
        {"missing", ".shp", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stem) + c.extension);
        const std::string found = win32::FindWithExtension(dir.File(c.stem), c.extension);
        EXPECT_EQ(found, *c.found ? dir.File(c.found) : "");
        const std::u16string ext(c.extension, c.extension + std::strlen(c.extension));
        EXPECT_EQ(win32::FindWithExtension(dir.Win(c.stem), ext), *c.found ? dir.Win(c.found) : u"");
    }
    // The Windows form keeps the stem as given (a drive, '/' separators).
    EXPECT_EQ(win32::FindWithExtension(u"C:" + dir.Win("ny"), u".shp"), u"C:" + dir.Win("ny.SHP"));
    EXPECT_EQ(win32::FindWithExtension(std::string("nothing/"), ".shp"), "");
    EXPECT_EQ(win32::FindWithExtension(std::u16string(), u".shp"), u"");
}

TEST(WithoutExtension, DropsOnlyTheGivenExtension) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"ny.SHP", u"ny"}, {u"ny.shp", u"ny"}, {u"ny.Shp", u"ny"}, {u"ny", u"ny"},
        {u"ny.dbf", u"ny.dbf"}, {u"ny.shp.shp", u"ny.shp"}, {u".shp", u".shp"}, {u"nyshp", u"nyshp"},
    };
    for (const auto& [name, stem] : cases) EXPECT_EQ(win32::WithoutExtension(name, u".shp"), stem);
}

}  // namespace
