// The compiler against the GNU resource compiler's output for the same
// scripts, and the errors a script can meet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/resfile.h"
#include "platform/win32/resource_layouts.h"
#include "tools/rc/Compiler.h"
#include "tools/rc/Constants.h"

namespace {

// The folder holds the scripts with their goldens. It is also the start of the path that the
// expected error messages carry, so ScriptErrors prefixes it to every message it compares.
const std::string kData = QUILLON_RC_DATA;

// Compiles one script from disk and keeps just the resources. An rc::Error is not caught here, so
// a script that does not compile ends the calling test.
std::vector<win32::ResourceEntry> CompileFile(const std::string& path) {
    rc::Script script({}, {});
    script.Load(path);
    return rc::Compile(script, path, {}).resources;
}

// Compiles text held in the test as if it were inline.rc in the data folder. That name is passed
// both to the loader and to the compiler, and ScriptErrors expects it at the head of each message.
std::vector<win32::ResourceEntry> CompileText(const std::string& text) {
    rc::Script script({}, {});
    script.LoadText(kData + "/inline.rc", text);
    return rc::Compile(script, kData + "/inline.rc", {}).resources;
}

// A label of type, name and decimal language for failure messages, for instance ending in /1033
// for US English. The UTF-16 text is narrowed unit by unit, so it reads properly for ASCII names.
std::string Name(const win32::ResourceEntry& e) {
    std::u16string t = e.type.Display() + u"/" + e.name.Display();
    return std::string(t.begin(), t.end()) + "/" + std::to_string(e.language);
}

// The parameter is a file stem: the script is stem.rc and the golden is stem.res.
class WindresGolden : public testing::TestWithParam<const char*> {};

// Every resource of the golden file, and no other, with the same type,
// name, language, memory flags and bytes.
TEST_P(WindresGolden, SameResourcesAsTheGnuCompiler) {
    const std::string stem = kData + "/" + GetParam();
    std::ifstream in(stem + ".res", std::ios::binary);
    ASSERT_TRUE(in) << stem << ".res";
    const std::vector<std::uint8_t> golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<win32::ResourceEntry> expected;
    std::string why;
    ASSERT_TRUE(win32::ReadResourceFile(golden.data(), golden.size(), expected, why)) << why;
    const std::vector<win32::ResourceEntry> got = CompileFile(stem + ".rc");
    // Together with the lookup below this rules out extra resources: with equal counts and every
    // golden entry found, nothing is left over as long as no two golden entries share type, name
    // and language.
    ASSERT_EQ(got.size(), expected.size());
    for (const win32::ResourceEntry& want : expected) {
        // Entries are matched by type, name and language and not by position, so the two compilers
        // may write them in a different order.
        const win32::ResourceEntry* match = nullptr;
        for (const win32::ResourceEntry& g : got)
            if (g.type == want.type && g.name == want.name && g.language == want.language) match = &g;
        // This has to stop the test, because the lines below dereference the match.
        ASSERT_NE(match, nullptr) << "missing " << Name(want);
        EXPECT_EQ(match->memoryFlags, want.memoryFlags) << Name(want);
        EXPECT_EQ(match->data, want.data) << Name(want);
    }
    // The table the build embeds reads back as the entries compiled.
    const std::vector<std::uint8_t> table = win32::WriteResourceFile(got);
    // Unlike the comparison with the golden file, this one goes by index: writing and reading back
    // must also keep the order of the entries.
    std::vector<win32::ResourceEntry> back;
    ASSERT_TRUE(win32::ReadResourceFile(table.data(), table.size(), back, why)) << why;
    ASSERT_EQ(back.size(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(back[i].data, got[i].data) << Name(got[i]);
}

// A stem added here needs both files in the data folder, and belongs in the list of
// WindresGoldenFiles too, so that its golden is also checked for being current.
INSTANTIATE_TEST_SUITE_P(Scripts, WindresGolden, testing::Values("strings", "dialogs", "menus", "images"));

// The readers over the GNU compiler's bytes: a template walked item by item
// and a menu level by level give what the script says.
TEST(GoldenReaders, DialogAndMenuFromTheGnuCompiler) {
    std::ifstream in(kData + "/dialogs.res", std::ios::binary);
    const std::vector<std::uint8_t> golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<win32::ResourceEntry> entries;
    std::string why;
    ASSERT_TRUE(win32::ReadResourceFile(golden.data(), golden.size(), entries, why)) << why;
    // Points into entries, which is filled again for the menus further down, so it must not be
    // used after that.
    const win32::ResourceEntry* all = nullptr;
    for (const auto& e : entries)
        if (e.type == win32::ResourceId::Ordinal(win32::kResourceDialog) && e.name == win32::ResourceId::Ordinal(100)) all = &e;
    ASSERT_NE(all, nullptr);
    win32::DialogTemplate d;
    ASSERT_TRUE(win32::ReadDialogTemplate(all->data.data(), all->data.size(), d, why)) << why;
    EXPECT_EQ(d.title, u"All the controls");
    EXPECT_EQ(d.face, u"MS Shell Dlg");
    ASSERT_EQ(d.items.size(), 33u);
    // An extended template keeps 32-bit control ids, so the id -1 of a static label reads back as
    // 0xFFFFFFFF and not as 0xFFFF.
    EXPECT_EQ(d.items[0].id, 0xFFFFFFFFu);
    EXPECT_EQ(d.items[0].title, win32::ResourceId::Text(u"&Name:"));
    EXPECT_EQ(d.items[3].id, 1001u);
    EXPECT_EQ(d.items[32].id, 1031u);
    EXPECT_EQ(d.items[32].windowClass, win32::ResourceId::Text(u"BUTTON"));
    EXPECT_EQ(d.items[30].windowClass, win32::ResourceId::Text(u"{8856F961-340A-11D0-A96B-00C04FD705A2}"));
    EXPECT_EQ(d.items[30].helpId, 77u);

    std::ifstream menus(kData + "/menus.res", std::ios::binary);
    const std::vector<std::uint8_t> m((std::istreambuf_iterator<char>(menus)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(win32::ReadResourceFile(m.data(), m.size(), entries, why)) << why;
    for (const auto& e : entries) {
        if (!(e.type == win32::ResourceId::Ordinal(win32::kResourceMenu))) continue;
        // Declared inside the loop so that each resource is read into an empty menu.
        win32::Menu menu;
        ASSERT_TRUE(win32::ReadMenu(e.data.data(), e.data.size(), menu, why)) << why;
        ASSERT_EQ(menu.items.size(), 2u);
        ASSERT_TRUE(menu.items[0].popup);
        // The file holds plain and extended menus, and the expected numbers differ by kind: 203
        // and four popup items for an extended menu, 105 and five for a plain one.
        EXPECT_EQ(menu.items[1].id, menu.extended ? 203u : 105u);
        EXPECT_EQ(menu.items[0].items.size(), menu.extended ? 4u : 5u);
    }
}

// Layouts the golden files pin, checked by hand on the compiled bytes so a
// probe in the writer shows where it is.
TEST(CompiledLayout, StringBlocksAreNumberedFromOne) {
    // A block holds 16 strings: id / 16 + 1 is its number and id % 16 the slot. Ids 0 and 15 share
    // block 1, 16 opens block 2, and 65535 falls in slot 15 of block 4096, the last one possible.
    const auto got = CompileText("STRINGTABLE BEGIN 0 \"a\" 15 \"b\" 16 \"c\" 65535 \"z\" END\n");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].name, win32::ResourceId::Ordinal(1));
    EXPECT_EQ(got[1].name, win32::ResourceId::Ordinal(2));
    EXPECT_EQ(got[2].name, win32::ResourceId::Ordinal(4096));
    win32::StringBlock block;
    std::string why;
    ASSERT_TRUE(win32::ReadStringBlock(got[2].data.data(), got[2].data.size(), block, why));
    EXPECT_EQ(block.texts[15], u"z");
}

TEST(CompiledLayout, DialogItemsStartOnFourByteBoundaries) {
    // A title of odd length leaves the header at 2 mod 4: the item is padded.
    const auto got = CompileText("1 DIALOGEX 0,0,10,10 CAPTION \"ab\" BEGIN LTEXT \"x\", 7, 1,2,3,4 END\n");
    ASSERT_EQ(got.size(), 1u);
    const std::vector<std::uint8_t>& d = got[0].data;
    // header 26, menu 2, class 2, "ab" 6 = 36: already aligned; the item's
    // style sits at 36 + 8.
    ASSERT_GE(d.size(), 48u);
    // The eight bytes skipped are the item's help id and extended style. The value is WS_CHILD,
    // WS_VISIBLE and WS_GROUP, which LTEXT gets without asking. The top byte is widened to
    // unsigned before the shift, since shifting it as an int could reach the sign bit.
    EXPECT_EQ(d[44] | d[45] << 8 | d[46] << 16 | static_cast<std::uint32_t>(d[47]) << 24, 0x50020000u);
    const auto odd = CompileText("1 DIALOGEX 0,0,10,10 CAPTION \"abc\" BEGIN LTEXT \"x\", 7, 1,2,3,4 END\n");
    const std::vector<std::uint8_t>& e = odd[0].data;
    // 26 + 2 + 2 + 8 = 38: two pad bytes, the item at 40.
    EXPECT_EQ(e[38], 0);
    EXPECT_EQ(e[39], 0);
    // The same style as above, now at 40 + 8 because of the padding.
    EXPECT_EQ(e[48] | e[49] << 8 | e[50] << 16 | static_cast<std::uint32_t>(e[51]) << 24, 0x50020000u);
}

TEST(CompiledLayout, MenuLastItemsCarryTheEndFlag) {
    // The popup is followed by another item, so it must not carry the end flag itself, while the
    // last item inside it must.
    const auto got = CompileText("1 MENU BEGIN POPUP \"a\" BEGIN MENUITEM \"b\", 5 END MENUITEM \"c\", 6 END\n");
    win32::Menu menu;
    std::string why;
    ASSERT_TRUE(win32::ReadMenu(got[0].data.data(), got[0].data.size(), menu, why)) << why;
    ASSERT_EQ(menu.items.size(), 2u);
    ASSERT_EQ(menu.items[0].items.size(), 1u);
    EXPECT_EQ(menu.items[1].id, 6u);
    // popup "a" (flags 0x10), item "b" (0x80, last of the popup), item "c"
    // (0x80, last of the menu).
    const std::vector<std::uint8_t>& d = got[0].data;
    // The offsets follow from the sizes: a 4-byte header, then the popup with 2 bytes of flags and
    // 4 of text, which puts "b" at 10. An item also has a 2-byte id, 8 bytes in all, which puts
    // "c" at 18.
    EXPECT_EQ(d[4], 0x10);
    EXPECT_EQ(d[10], 0x80);
    EXPECT_EQ(d[18], 0x80);
}

TEST(CompiledLayout, DialogInitRecords) {
    // One record is control, message, a 32-bit length written as the words 4 and 0, then the data.
    // The words 0x6f46 and 0x006f are stored low byte first and give 'F', 'o', 'o', 0. The final 0
    // ends the list and is no record.
    const auto got = CompileText("100 DLGINIT BEGIN 1001, 0x403, 4, 0, 0x6f46, 0x006f, 0 END\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, win32::ResourceId::Ordinal(win32::kResourceDialogInit));
    std::vector<win32::DialogInitRecord> records;
    std::string why;
    ASSERT_TRUE(win32::ReadDialogInit(got[0].data.data(), got[0].data.size(), records, why)) << why;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].control, 1001);
    EXPECT_EQ(records[0].message, 0x403);
    EXPECT_EQ(records[0].data, (std::vector<std::uint8_t>{'F', 'o', 'o', 0}));
}

TEST(CompiledLayout, PushBoxKeepsItsOwnText) {
    // windres titles a PUSHBOX with the text of the control before it; the
    // control's own text is what a dialog shows.
    const auto got = CompileText("1 DIALOGEX 0,0,9,9 BEGIN GROUPBOX \"g\", 1, 0,0,1,1 PUSHBOX \"p\", 2, 0,0,1,1 END\n");
    win32::DialogTemplate d;
    std::string why;
    ASSERT_TRUE(win32::ReadDialogTemplate(got[0].data.data(), got[0].data.size(), d, why)) << why;
    ASSERT_EQ(d.items.size(), 2u);
    EXPECT_EQ(d.items[1].title, win32::ResourceId::Text(u"p"));
    // The upper half is WS_CHILD, WS_VISIBLE and WS_TABSTOP; the low bits are the button type.
    EXPECT_EQ(d.items[1].style, 0x5001000Cu);
}

struct BadScript {
    const char* text;
    // Begins with line and column, since the test puts only the file name before it.
    const char* message;  // what follows "inline.rc:"
};

class ScriptErrors : public testing::TestWithParam<BadScript> {};

// A construct the compiler does not know stops it with file, line, column.
TEST_P(ScriptErrors, NameFileLineAndColumn) {
    const BadScript& c = GetParam();
    try {
        // The result is dropped: reaching the next line at all means that the bad script was
        // accepted.
        CompileText(c.text);
        FAIL() << "compiled: " << c.text;
    } catch (const rc::Error& e) {
        // The whole message is compared, not a part of it, so a change of wording or of the
        // reported column shows up here.
        EXPECT_EQ(std::string(e.what()), kData + "/inline.rc:" + c.message);
    }
}

// Lines and columns count from 1 and point at the offending token: in "1 RCDATA BEGIN 1 / 0 END"
// the slash is at column 18. A bad directive is reported at the word after '#', hence 1:2. A
// missing #endif has no place of its own and gives 0:0.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptErrors,
    testing::Values(BadScript{"1 CURSOR \"x.cur\"\n", "1:3: CURSOR resources are not supported"},
                    BadScript{"1 DIALOG 0,0,1,1 BEGIN END\n", "1:3: DIALOG templates are not supported: use DIALOGEX"},
                    BadScript{"#pragma code_page(1252)\n", "1:2: code page statements are refused: scripts are UTF-8"},
                    BadScript{"#define F(x) x\n", "1:2: function-like macro F is not supported"},
                    BadScript{"#frob\n", "1:2: unknown directive #frob"},
                    BadScript{"\n1 DIALOGEX 0,0,1,1 BEGIN WIDGET 1 END\n", "2:26: a control statement expected, not 'WIDGET'"},
                    BadScript{"1 DIALOGEX 0,0,1,1 STYLE WS_NOPE BEGIN END\n", "1:26: unknown name WS_NOPE"},
                    BadScript{"STRINGTABLE BEGIN 1 \"a\" 1 \"b\" END\n", "1:25: string 1 is defined twice"},
                    BadScript{"STRINGTABLE BEGIN 1 \"open\nEND\n", "1:21: text not closed on its line"},
                    BadScript{"STRINGTABLE BEGIN 1 \"\xff\" END\n", "1:21: text is not UTF-8"},
                    BadScript{"1 ICON \"none.ico\"\n", "1:8: file none.ico not found"},
                    BadScript{"1 MENU BEGIN MENUITEM \"a\" 5 END\n", "1:27: ',' expected before 5"},
                    BadScript{"1 ACCELERATORS BEGIN \"ab\", 5 END\n", "1:22: an accelerator's key is one character or ^ and one"},
                    BadScript{"#if 1\n1 RCDATA BEGIN 1 END\n", "0:0: #if without #endif"},
                    BadScript{"/* open\n", "1:1: comment not closed"},
                    BadScript{"1 RCDATA BEGIN 1 / 0 END\n", "1:18: division by zero"}));

TEST(Preprocessor, DefinesConditionsAndIncludes) {
    // B expands to (3 + 1), so it serves as the resource name 4 and, or-ed with 0x10, as the value
    // 0x14. The #else branch must be skipped, and since A is defined the #ifndef fails and its
    // #elif 1 supplies resource 5.
    const auto got = CompileText(
        "#define A 3\n#define B (A + 1)\n#ifdef A\n#if B == 4 && !defined(C)\n"
        "B RCDATA BEGIN A, B | 0x10 END\n#else\n1 RCDATA BEGIN 0 END\n#endif\n#endif\n"
        "#ifndef A\n2 RCDATA BEGIN 0 END\n#elif 1\n5 RCDATA BEGIN 7 END\n#endif\n");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, win32::ResourceId::Ordinal(4));
    EXPECT_EQ(got[0].data, (std::vector<std::uint8_t>{3, 0, 0x14, 0}));
    EXPECT_EQ(got[1].name, win32::ResourceId::Ordinal(5));
}

TEST(Constants, SortedAndFound) {
    const auto all = rc::Constants();
    // Strictly ascending, so a name listed twice fails as well as one out of order.
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].name, all[i].name);
    ASSERT_NE(rc::FindConstant("WS_CHILD"), nullptr);
    EXPECT_EQ(rc::FindConstant("WS_CHILD")->value, 0x40000000u);
    // Names are looked up with their case: the lower-case spelling is a different name and is not
    // found.
    EXPECT_EQ(rc::FindConstant("ws_child"), nullptr);
}

}  // namespace

namespace {

// The kept goldens are what the GNU compiler makes of the scripts today.
TEST(WindresGoldenFiles, AreCurrent) {
    // An array and not a pointer to a literal, because mkdtemp writes the unique name over the X
    // characters.
    char folder[] = "/tmp/quillon-rc-goldens-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string command = kData + "/make-goldens.sh " + QUILLON_RC + " " + folder;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* stem : {"strings", "dialogs", "menus", "images"}) {
        // A file that cannot be opened reads as empty, so an output the script did not make
        // differs from a golden that has content.
        auto bytes = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        };
        EXPECT_EQ(bytes(std::string(folder) + "/" + stem + ".res"), bytes(kData + "/" + stem + ".res")) << stem;
    }
    // Reached even when a comparison above failed, since those do not stop the test; a failed
    // command returns earlier and leaves the folder.
    std::filesystem::remove_all(folder);
}

}  // namespace
