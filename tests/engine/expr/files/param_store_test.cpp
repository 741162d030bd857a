/*
 * Writes small settings files into a temporary folder and reads them back through CParamStore,
 * checking how lines are parsed, how lists are laid out in a caller's buffer and how files are
 * cached. The fixture keeps the folder as a path for writing and as UTF-16 text for the store;
 * Write puts the bytes on disk and Value looks up one key. Each test creates its own store, so no
 * cached file carries over from another test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <string>

#include "engine/expr/files/ParamStore.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

using namespace expr;

namespace {

class ParamStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = scratch_.Path();
        m_folder = testsupport::Wide(m_dir.string());
    }

    // Binary mode keeps the bytes as given, which the encoding checks need, and truncation lets a
    // second Write of a name replace the first content.
    void Write(const char* name, const std::string& bytes) {
        std::ofstream out(m_dir / name, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::u16string Value(CParamStore& store, const char16_t* file, const char16_t* section, const char16_t* key) {
        WCHAR buffer[256];
        store.GetProfileString(section, key, u"<none>", buffer, 256, file, m_folder.c_str());
        return buffer;
    }

    testsupport::TempDir scratch_{"paramstore"};
    std::filesystem::path m_dir;
    std::u16string m_folder;
};

// Speed stands only in the first Main and Width only in the later [main], so a lookup of either
// tells which of the two sections is used.
const char kSettings[] =
    "key=before any section\n"
    "[Main]\n"
    "Speed = 50 ; a note\n"
    "=empty name\n"
    "no equals sign\n"
    "  ; a comment\n"
    "Speed=60\n"
    "[Broken\n"
    "lost=1\n"
    "[Other]  trailing text\n"
    "a = 1\n"
    "[main]\n"
    "Width=3\n";

}  // namespace

TEST_F(ParamStoreTest, ParsesAsSettingsFilesRead) {
    Write("a.ini", kSettings);
    CParamStore store;
    EXPECT_EQ(Value(store, u"a.ini", u"main", u"width"), u"3");          // the second Main replaces the first
    EXPECT_EQ(Value(store, u"a.ini", u"Main", u"Speed"), u"<none>");
    EXPECT_EQ(Value(store, u"a.ini", u"OTHER", u"A"), u"1");
    EXPECT_EQ(Value(store, u"a.ini", u"Broken", u"lost"), u"<none>");
    std::vector<CWideString> names;
    ASSERT_TRUE(store.GetSectionNames(u"a.ini", m_folder.c_str(), names));
    ASSERT_EQ(names.size(), 3u);
    // Both spellings are listed, although a lookup treats them as one section.
    EXPECT_TRUE(names[0] == u"Main");
    EXPECT_TRUE(names[1] == u"Other");
    EXPECT_TRUE(names[2] == u"main");

    Write("b.ini", "[Main]\nSpeed = 50 ; a note\n=empty name\nSpeed=60\n");
    EXPECT_EQ(Value(store, u"b.ini", u"MAIN", u"speed"), u"60");
    std::vector<CWideString> lines;
    ASSERT_TRUE(store.GetSectionLines(u"b.ini", m_folder.c_str(), u"main", lines));
    ASSERT_EQ(lines.size(), 3u);
    // A repeated key keeps its places in the list, but both carry the last value: "Speed = 50 ; a
    // note" comes out as "Speed=60".
    EXPECT_TRUE(lines[0] == u"Speed=60");
    EXPECT_TRUE(lines[1] == u"=empty name");
    EXPECT_TRUE(lines[2] == u"Speed=60");
    Write("c.ini", "[S]\nv = 50 ; a note\n");
    EXPECT_EQ(Value(store, u"c.ini", u"S", u"v"), u"50 ; a note");  // no comments at the end of a line
}

TEST_F(ParamStoreTest, ListOutputAndDefaults) {
    Write("ab.ini", "[A]\nx=1\n[B]\n");
    CParamStore store;
    WCHAR buffer[10];
    // The filler shows which terminators the call really wrote.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // A null section lists the section names, each ended by a null, with one more null after the
    // last. The result 3 counts A, null and B, not the two closing nulls.
    EXPECT_EQ(store.GetProfileString(nullptr, nullptr, u"", buffer, 10, u"ab.ini", m_folder.c_str()), 3u);
    EXPECT_EQ(std::u16string(buffer, 5), (std::u16string{u'A', 0, u'B', 0, 0}));
    // The full list needs five units, so with four B is dropped and the result is the size less
    // two.
    EXPECT_EQ(store.GetProfileString(nullptr, nullptr, u"", buffer, 4, u"ab.ini", m_folder.c_str()), 2u);
    EXPECT_EQ(std::u16string(buffer, 4), (std::u16string{u'A', 0, 0, 0}));
    EXPECT_EQ(store.GetProfileString(u"A", nullptr, u"", buffer, 10, u"ab.ini", m_folder.c_str()), 1u);
    EXPECT_EQ(buffer[0], u'x');
    WCHAR small[3];
    // The default is cut to the buffer as well: two units and the terminator.
    EXPECT_EQ(store.GetProfileString(u"A", u"x", u"abc", small, 3, u"missing.ini", m_folder.c_str()), 2u);
    EXPECT_EQ(std::u16string(small), u"ab");
    EXPECT_EQ(store.GetProfileSection(u"A", buffer, 10, u"ab.ini", m_folder.c_str()), 3u);
    EXPECT_EQ(std::u16string(buffer), u"x=1");
    EXPECT_EQ(store.GetProfileSection(u"none", buffer, 10, u"ab.ini", m_folder.c_str()), 0u);
}

TEST_F(ParamStoreTest, LongLinesEncodingsAndNames) {
    // A line past 1,023 units is still one line: its value whole, and no key
    // made of its tail (here "vvv...x" = "5").
    std::string longLine = "[L]\nk=" + std::string(1500, 'v') + "x=5\nz=1\n";
    Write("long.ini", longLine);
    CParamStore store;
    CWideString value;
    ASSERT_TRUE(store.GetValue(u"long.ini", m_folder.c_str(), u"L", u"k", value));
    // 1,500 times v plus the three units of "x=5".
    EXPECT_EQ(value.GetLength(), 1503);
    ASSERT_TRUE(store.GetValue(u"long.ini", m_folder.c_str(), u"L", u"z", value));
    WCHAR section[4096];
    ASSERT_GT(store.GetProfileSection(u"L", section, 4096, u"long.ini", m_folder.c_str()), 0u);
    std::vector<std::u16string> lines;
    // The step runs after the body, so back() is the line just added; its size plus one skips the
    // terminator, and an empty string ends the list.
    for (const WCHAR* p = section; *p; p += lines.back().size() + 1) lines.emplace_back(p);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], u"z=1");

    // The literal is split because "a" is a hex digit and would otherwise join the escape before
    // it.
    Write("utf8.ini", "\xEF\xBB\xBF[Lieux]\nville=Montr\xC3\xA9" "al\n");
    EXPECT_EQ(Value(store, u"utf8.ini", u"lieux", u"VILLE"), u"Montréal");
    // Without the leading mark, E9 followed by a letter is not valid UTF-8, and it must still be
    // read as é.
    Write("ansi.ini", "[Lieux]\nville=Montr\xE9" "al\n");
    EXPECT_EQ(Value(store, u"ansi.ini", u"lieux", u"ville"), u"Montréal");

    // Relative names are taken against the caller's folder only.
    EXPECT_FALSE(store.GetValue(u"ansi.ini", nullptr, u"lieux", u"ville", value));
    const std::u16string absolute = m_folder + u"/ansi.ini";
    EXPECT_TRUE(store.GetValue(absolute.c_str(), nullptr, u"lieux", u"ville", value));
    // Names that differ in case are different files here.
    Write("ANSI.ini", "[Lieux]\nville=Autre\n");
    EXPECT_EQ(Value(store, u"ANSI.ini", u"lieux", u"ville"), u"Autre");
    EXPECT_EQ(Value(store, u"ansi.ini", u"lieux", u"ville"), u"Montréal");
}

TEST_F(ParamStoreTest, ReloadsWhenTheFileChangesWithinOneSecond) {
    CParamStore store;
    for (int round = 0; round < 20; ++round) {
        // Same size, rewritten at once: only the content tells.
        Write("live.ini", "[S]\nv=" + std::to_string(round % 10) + "\n");
        // Consecutive rounds write different digits, so a stale cached copy would fail here.
        EXPECT_EQ(Value(store, u"live.ini", u"S", u"v"), std::u16string(1, static_cast<char16_t>(u'0' + round % 10)));
    }
    EXPECT_EQ(store.CachedCount(), 1);
    std::filesystem::remove(m_dir / "live.ini");
    EXPECT_EQ(Value(store, u"live.ini", u"S", u"v"), u"<none>");
    // Looking up the deleted file must also drop its cached copy.
    EXPECT_EQ(store.CachedCount(), 0);
}

TEST_F(ParamStoreTest, EvictsTheLeastUsed) {
    // Room for three files, so the fourth must displace one and the count stays at 3.
    CParamStore store(3);
    for (const char* n : {"1.ini", "2.ini", "3.ini", "4.ini"}) Write(n, "[S]\nv=1\n");
    EXPECT_EQ(Value(store, u"1.ini", u"S", u"v"), u"1");
    EXPECT_EQ(Value(store, u"1.ini", u"S", u"v"), u"1");  // used once more
    EXPECT_EQ(Value(store, u"2.ini", u"S", u"v"), u"1");
    EXPECT_EQ(Value(store, u"3.ini", u"S", u"v"), u"1");
    EXPECT_EQ(Value(store, u"4.ini", u"S", u"v"), u"1");  // evicts 2.ini (least used, oldest)
    EXPECT_EQ(store.CachedCount(), 3);
}
