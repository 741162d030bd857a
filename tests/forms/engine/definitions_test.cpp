/*
 * Checks how a definition file is looked up by name and kind. The folder searched comes first,
 * then the folders that a list file in the root names for that kind, and a file counts only when
 * it lies inside the permitted places. The fixture builds a real folder tree in a temporary
 * directory, and Find runs the search from the root with those places. Each search reports through
 * a DefinitionSearch, which carries the found path, a status, a message and the paths tried. List
 * files and definitions have to be written before the search that should see them.
 */
#include "forms/engine/Definitions.h"

#include <filesystem>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

namespace forms {
namespace {

namespace fs = std::filesystem;

// root/ (the definition root), root/sub/, host/ (named by the host),
// elsewhere/ (named by nobody).
class DefinitionFiles : public ::testing::Test {
protected:
    // create_directory makes one level at a time, so "root" has to stand before "root/sub" in the
    // list. The elsewhere folder is created but entered in none of the places, which makes it the
    // folder every refusal is tested with.
    void SetUp() override {
        for (const char* folder : {"root", "root/sub", "host", "elsewhere", "input"}) fs::create_directory(dir.File(folder));
        places.root = dir.Win("root");
        places.hostFolders = {dir.Win("host")};
        places.inputFolder = dir.Win("input");
    }
    // Gives the found path, empty when there is none. The caller keeps the search object to look
    // at the status and message afterwards.
    std::u16string Find(const std::u16string& name, const std::u16string& kind, DefinitionSearch& search) {
        SearchDefinitionFile(places, dir.Win("root"), name, kind, search);
        return search.found;
    }
    testsupport::TempDir dir;
    DefinitionPlaces places;
};

TEST_F(DefinitionFiles, FolderListsAreSearchedInOrderWithinThePlaces) {
    const std::string host = testsupport::Narrow(dir.Win("host"));
    const std::string elsewhere = testsupport::Narrow(dir.Win("elsewhere"));
    // The list mixes an absolute folder outside the places, a folder relative to the root with
    // blanks around it, and an absolute host folder. The xfd entry climbs out of the root with
    // "..".
    dir.Write("root/XAD.LOC", "[loc]\nXADef = " + elsewhere + " ; sub;" + host + "\nxfd=..\\elsewhere\n");
    dir.Write("root/Direct", "<a/>");
    // The same name lies in three folders, so the path returned shows which one won: elsewhere is
    // listed first but refused, and sub comes before host.
    for (const char* folder : {"elsewhere", "root/sub", "host"}) dir.Write(std::string(folder) + "/Listed", "<a/>");
    dir.Write("host/OnlyHost", "<a/>");
    dir.Write("elsewhere/Far", "<a/>");
    struct Case {
        const char16_t* name;
        const char16_t* kind;
        std::u16string found;  // empty: not found (409)
    } cases[] = {
        {u"Direct", u"XADef", dir.Win("root/Direct")},
        {u"\\some\\folder\\Direct", u"xadef", dir.Win("root/Direct")},  // the file part only
        {u"Listed", u" XADEF ", dir.Win("root/sub/Listed")},           // the outside folder is passed over
        {u"OnlyHost", u"XADef", dir.Win("host/OnlyHost")},
        {u"Far", u"XADef", u""},
        {u"Far", u"xfd", u""},  // ".." leaves the places
        {u"Listed", u"XFDef", u""},  // no entry of the kind
        {u"", u"XADef", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::Narrow(std::u16string(c.name) + u" " + c.kind));
        // A new search object for each case, so that no status or path is carried over from the
        // case before.
        DefinitionSearch search;
        EXPECT_EQ(Find(c.name, c.kind, search), c.found);
        EXPECT_EQ(search.status, c.found.empty() ? kStatusDefinitionNotFound : 0);
    }
    DefinitionSearch search;
    Find(u"Far", u"XADef", search);
    // The message names the paths in the order they were tried, the root first. The refused folder
    // is named too, although Far really exists there.
    EXPECT_EQ(search.message, u"Definition 'Far' not found; tried: " + dir.Win("root") + u"\\Far " + dir.Win("elsewhere") +
                                  u"\\Far (outside the definition folders) " + dir.Win("root") + u"\\sub\\Far " +
                                  dir.Win("host") + u"\\Far");
}

// Each test gets its own fixture and tree, so there is no XAD.LOC here and Ptq.LOC is the list
// that gets read. Its section is written in capitals, which makes no difference.
TEST_F(DefinitionFiles, SecondListNameIsUsedWithoutTheFirst) {
    dir.Write("root/Ptq.LOC", "[LOC]\nXFDef=sub\n");
    dir.Write("root/sub/Form", "<a/>");
    DefinitionSearch search;
    EXPECT_EQ(Find(u"Form", u"XFDef", search), dir.Win("root/sub/Form"));
}

// Lines are counted from 1 and the section line counts: in the first case "[loc]" is 1, the entry
// 2 and the bare "sub" 3. The valid entry before it does not save the list.
TEST_F(DefinitionFiles, UnreadableListsGiveTheirPathAndLine) {
    struct Case {
        const char* text;
        std::u16string message;
    } cases[] = {
        {"[loc]\nXADef=sub\nsub\n", u"Err reading " + dir.Win("root") + u"\\XAD.LOC: line 3: a line without \"=\""},
        {"[other]\nXADef=sub\n", u"Err reading " + dir.Win("root") + u"\\XAD.LOC: no section \"loc\""},
    };
    for (const Case& c : cases) {
        dir.Write("root/XAD.LOC", c.text);
        DefinitionSearch search;
        // Missing exists in no folder, so the search has to go on from the root to the list.
        EXPECT_EQ(Find(u"Missing", u"XADef", search), u"");
        EXPECT_EQ(search.status, kStatusLocUnreadable);
        EXPECT_EQ(search.message, c.message);
    }
}

// A definition lying in the current folder is never taken from there.
TEST_F(DefinitionFiles, TheCurrentFolderIsNotSearched) {
    dir.Write("elsewhere/Here", "<a/>");
    // Both the dot and the empty entry after the semicolon could be mistaken for the current
    // folder of the process.
    dir.Write("root/XAD.LOC", "[loc]\nXADef=.;\n");
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process, so it is put back right after the search
    // and before the results are checked.
    fs::current_path(dir.File("elsewhere"));
    DefinitionSearch search;
    const std::u16string found = Find(u"Here", u"XADef", search);
    fs::current_path(before);
    EXPECT_EQ(found, u"");
    EXPECT_EQ(search.status, kStatusDefinitionNotFound);
    // And a folder outside the places is refused as the folder searched.
    DefinitionSearch outside;
    EXPECT_FALSE(SearchDefinitionFile(places, dir.Win("elsewhere"), u"Here", u"XADef", outside));
    // One path tried means that the refusal ends the search: the list in the root is not
    // consulted.
    EXPECT_EQ(outside.tried, std::vector<std::u16string>{dir.Win("elsewhere") + u"\\Here (outside the definition folders)"});
}

// The links have paths inside the root but lead to elsewhere, one as a file and one through a
// listed folder. Comparing path text alone would let both through.
TEST_F(DefinitionFiles, LinksOutOfThePlacesAreRefused) {
    dir.Write("elsewhere/Linked", "<a/>");
    fs::create_symlink(dir.File("elsewhere/Linked"), dir.File("root/Linked"));
    fs::create_directory_symlink(dir.File("elsewhere"), dir.File("root/jump"));
    dir.Write("root/XAD.LOC", "[loc]\nXADef=jump\n");
    DefinitionSearch search;
    EXPECT_EQ(Find(u"Linked", u"XADef", search), u"");
    // Allows judges a path whose file does not exist, and it resolves ".." before it compares.
    EXPECT_TRUE(places.Allows(dir.Win("input") + u"\\x.XFDef"));
    EXPECT_FALSE(places.Allows(dir.Win("input") + u"\\..\\elsewhere\\x"));
}

// Both kinds of slash separate folders, and a path that ends in one has an empty file part.
TEST(DefinitionNames, FilePartOfAPath) {
    struct Case {
        const char16_t* path;
        const char16_t* file;
    } cases[] = {{u"C:\\a\\b.XADef", u"b.XADef"}, {u"a/b", u"b"}, {u"bare", u"bare"}, {u"dir\\", u""}};
    for (const Case& c : cases) EXPECT_EQ(FileNameOfPath(c.path), c.file);
}

}  // namespace
}  // namespace forms
