/*
 * Checks reading of INI-style files through GetPrivateProfileStringW, GetPrivateProfileSectionW
 * and the stricter ReadProfileFile(). The tests write a file into the fixture's temporary folder
 * and pass its Windows path to the calls. The Win32 calls fall back to a default or an empty list
 * and tell the cause through the last error, while ReadProfileFile() refuses a faulty file and
 * names the line.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/files.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace {

// The NUL-ended items of a returned list.
std::vector<std::u16string> Items(const char16_t* buffer, DWORD count) {
    // An item is added when its NUL is reached, so text without a NUL inside count is left out.
    // The extra NUL that closes the list is not part of count.
    std::vector<std::u16string> out;
    std::u16string current;
    for (DWORD i = 0; i < count; ++i) {
        if (buffer[i] == u'\0') {
            out.push_back(current);
            current.clear();
        } else {
            current.push_back(buffer[i]);
        }
    }
    return out;
}

// Writes files into a temporary folder and returns their paths in the form the calls take.
// GoogleTest builds a new fixture for each test, so files are not shared between tests.
class Profile : public ::testing::Test {
protected:
    std::u16string Write(const std::string& name, const std::string& bytes) {
        dir.Write(name, bytes);
        return dir.Win(name);
    }
    testsupport::TempDir dir;
};

// Holds the awkward cases together: blanks around names and values, a quoted value, a repeated
// key, a comment that looks like an entry, a second section differing in case, names outside
// ASCII, and both kinds of line ending.
constexpr const char* kLoc =
    "; folder lists\r\n"
    "[Other]\r\n"
    "XADef=\\wrong\r\n"
    "  [ loc ]  \r\n"
    "  XADef = \\defs\\a;\\defs\\b  \r\n"
    "xfd=\"\\quoted\\x\"\r\n"
    "empty=\r\n"
    "xadef=\\second\\ignored\r\n"
    "; note=not an entry\r\n"
    "[LOC]\r\n"
    "XADef=\\second\\section\r\n"
    "[Nübel]\n"
    "Schlüssel=Wert\n";

TEST_F(Profile, ValuesAreFoundIgnoringCaseTrimmedAndUnquoted) {
    const std::u16string file = Write("XAD.LOC", kLoc);
    struct Case {
        const char16_t* section;
        const char16_t* key;
        const char16_t* fallback;
        const char16_t* value;
        DWORD error;
    } cases[] = {
        {u"loc", u"XADef", u"x", u"\\defs\\a;\\defs\\b", ERROR_SUCCESS},
        {u"LOC", u"xadef", u"x", u"\\defs\\a;\\defs\\b", ERROR_SUCCESS},  // first section, first entry
        {u"loc", u"xfd", nullptr, u"\\quoted\\x", ERROR_SUCCESS},
        {u"loc", u"empty", u"x", u"", ERROR_SUCCESS},
        {u"loc", u"note", u"none  ", u"none", ERROR_FILE_NOT_FOUND},  // comment; default without trailing blanks
        {u"loc", u"missing", nullptr, u"", ERROR_FILE_NOT_FOUND},
        {u"nowhere", u"XADef", u"d", u"d", ERROR_FILE_NOT_FOUND},
        {u"NÜBEL", u"SCHLÜSSEL", u"", u"Wert", ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::Narrow(std::u16string(c.section) + u"/" + c.key));
        char16_t buffer[64];
        // An unrelated error is set first, so an expected ERROR_SUCCESS proves that the call
        // itself reset it.
        SetLastError(12345);
        const DWORD n = GetPrivateProfileStringW(c.section, c.key, c.fallback, buffer, 64, file.c_str());
        EXPECT_EQ(std::u16string(buffer), c.value);
        EXPECT_EQ(n, std::u16string(c.value).size());
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(Profile, ListsOfSectionsKeysAndLines) {
    const std::u16string file = Write("XAD.LOC", kLoc);
    char16_t buffer[256];
    // Without a section the call lists section names. Both loc and LOC appear, although a lookup
    // stops at the first.
    DWORD n = GetPrivateProfileStringW(nullptr, nullptr, u"", buffer, 256, file.c_str());
    EXPECT_EQ(Items(buffer, n), (std::vector<std::u16string>{u"Other", u"loc", u"LOC", u"Nübel"}));
    EXPECT_EQ(buffer[n], u'\0');
    // With a section but no key it lists the keys of the first matching section; the repeated
    // xadef is listed and the comment is not.
    n = GetPrivateProfileStringW(u"Loc", nullptr, u"", buffer, 256, file.c_str());
    EXPECT_EQ(Items(buffer, n), (std::vector<std::u16string>{u"XADef", u"xfd", u"empty", u"xadef"}));
    // Whole lines come back trimmed at the ends, but the blanks around = and the quotes stay,
    // unlike in a single value.
    n = GetPrivateProfileSectionW(u"loc", buffer, 256, file.c_str());
    EXPECT_EQ(Items(buffer, n), (std::vector<std::u16string>{u"XADef = \\defs\\a;\\defs\\b", u"xfd=\"\\quoted\\x\"",
                                                             u"empty=", u"xadef=\\second\\ignored"}));
    EXPECT_EQ(buffer[n], u'\0');
}

TEST_F(Profile, BuffersTooSmallCutTheTextAsTheCallsPromise) {
    const std::u16string file = Write("p.ini", "[s]\nkey=abcdefgh\nb=1\n");
    struct Case {
        DWORD size;
        DWORD value;    // GetPrivateProfileStringW of s/key
        DWORD section;  // GetPrivateProfileSectionW of s
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {5, 4, 3}, {9, 8, 7}, {10, 8, 8}, {64, 8, 17}};
    // A value is cut to size - 1 units, a section list to size - 2, since the list needs two NULs.
    // The full list takes 13 units for key=abcdefgh and 4 for b=1, so 17 at size 64; at size 10 it
    // is cut to 8.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // One unit more than the call is told about, to catch a write past the end.
        std::u16string buffer(c.size + 1, u'#');
        EXPECT_EQ(GetPrivateProfileStringW(u"s", u"key", u"", buffer.data(), c.size, file.c_str()), c.value);
        if (c.size) {
            EXPECT_EQ(std::u16string(buffer.c_str()), std::u16string(u"abcdefgh").substr(0, c.value));
        }
        EXPECT_EQ(buffer[c.size], u'#');  // nothing written past the buffer
        buffer.assign(c.size + 1, u'#');
        EXPECT_EQ(GetPrivateProfileSectionW(u"s", buffer.data(), c.size, file.c_str()), c.section);
        if (c.size >= 2) {
            EXPECT_EQ(buffer[c.section], u'\0');
            // Equality means the list was cut. The check for size >= 2 above keeps this unsigned
            // subtraction from wrapping.
            if (c.section == c.size - 2) {
                EXPECT_EQ(buffer[c.section + 1], u'\0');  // a cut list ends in two NULs
            }
        }
        EXPECT_EQ(buffer[c.size], u'#');
    }
}

TEST_F(Profile, MissingFileGivesTheDefaultAndAnEmptySection) {
    const std::u16string file = dir.Win("none.ini");
    char16_t buffer[16];
    EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k", u"dflt", buffer, 16, file.c_str()), 4u);
    EXPECT_EQ(std::u16string(buffer), u"dflt");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Marks the buffer, so that the NUL found below must come from the call.
    buffer[0] = buffer[1] = u'#';
    EXPECT_EQ(GetPrivateProfileSectionW(u"s", buffer, 16, file.c_str()), 0u);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Profile, Utf16FilesAndByteOrderMarks) {
    std::string utf16 = "\xFF\xFE";
    // Writes the low byte first, as the mark FF FE announces: ö (0x00F6) becomes F6 00.
    for (char16_t c : std::u16string(u"[loc]\r\nxad=\\d\\ö\r\n"))
        utf16 += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    // Both byte order marks must be removed before parsing, or the first line would not be read as
    // [loc].
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"le.loc", utf16},
                                      {"bom.loc", "\xEF\xBB\xBF[loc]\nxad=\\d\\\xC3\xB6\n"}}) {
        SCOPED_TRACE(name);
        const std::u16string file = Write(name, bytes);
        char16_t buffer[16];
        EXPECT_EQ(GetPrivateProfileStringW(u"loc", u"xad", u"", buffer, 16, file.c_str()), 4u);
        EXPECT_EQ(std::u16string(buffer), u"\\d\\ö");
    }
}

TEST_F(Profile, CheckedReadNamesTheFileLineAndCause) {
    struct Case {
        const char* text;
        const char16_t* error;  // after the path; nullptr: accepted
    } cases[] = {
        {"; c\n\n[loc]\nXADef=\\a;\\b\n", nullptr},
        {"[loc]\nXADef=\\a\nno equals here\n", u": line 3: a line without \"=\""},
        {"stray\n[loc]\n", u": line 1: a line before the first section"},
        {"[loc\nx=1\n", u": line 1: a section name without \"]\""},
        {"[loc]\r\nx=\xFF\r\n", u": line 2: text that is not UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::u16string file = Write("c.loc", c.text);
        std::vector<win32::ProfileSection> sections;
        std::u16string error;
        const bool ok = win32::ReadProfileFile(file, sections, error);
        EXPECT_EQ(ok, c.error == nullptr);
        if (c.error) {
            // The whole message is compared: the path as given, the line counted from 1, and the
            // cause.
            EXPECT_EQ(error, file + c.error);
        }
    }
    std::vector<win32::ProfileSection> sections;
    std::u16string error;
    ASSERT_TRUE(win32::ReadProfileFile(Write("ok.loc", "[loc]\n\nXADef = \\a;\\b\n"), sections, error));
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].name, u"loc");
    ASSERT_EQ(sections[0].entries.size(), 1u);
    EXPECT_EQ(sections[0].entries[0].key, u"XADef");
    EXPECT_EQ(sections[0].entries[0].value, u"\\a;\\b");
    EXPECT_EQ(sections[0].entries[0].line, 3);
    EXPECT_FALSE(win32::ReadProfileFile(dir.Win("missing.loc"), sections, error));
    // rfind with position 0 tests for a prefix; the cause after the path is left open.
    EXPECT_EQ(error.rfind(dir.Win("missing.loc") + u": ", 0), 0u);
}

TEST_F(Profile, OversizedFilesAreRefused) {
    // The entry sits in the first 8 bytes, but with 1048577 semicolons after it the file is over
    // the limit, so the calls must not use even that part.
    const std::u16string file = Write("big.ini", "[s]\nk=v\n" + std::string((1 << 20) + 1, ';'));
    char16_t buffer[8];
    EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k", u"d", buffer, 8, file.c_str()), 1u);
    EXPECT_EQ(std::u16string(buffer), u"d");
    std::vector<win32::ProfileSection> sections;
    std::u16string error;
    EXPECT_FALSE(win32::ReadProfileFile(file, sections, error));
}

}  // namespace
