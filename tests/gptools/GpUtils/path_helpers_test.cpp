/*
 * Runs the path helpers over tables of Windows paths and compares the pieces, the rewritten paths
 * and the comparisons with expected results. The disk tests build a scratch folder, pass it to the
 * helpers as a path starting with C:, and then look at the same folder through std::filesystem, so
 * they also depend on the platform layer mapping such paths back to the local disk.
 */
#include "gptools/GpUtils/PathHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"

namespace gp = gputils::path;
using decore::str_t;

namespace {

std::u16string U(const str_t& s) { return std::u16string(s.w_str()); }

// folderKeep is the result of GetFolder with true, folder the result with false. The flag affects
// only a trailing backslash; the colon of a bare drive stays either way.
struct SplitCase {
    const char16_t* path;
    const char16_t* folderKeep;
    const char16_t* folder;
    const char16_t* name;
    const char16_t* title;
    const char16_t* extension;
};

TEST(PathHelpers, SplitsPathsOnBackslashAndColonOnly) {
    // The split comes at the last backslash or colon: C:/data/roads.shp breaks after C: and keeps
    // its slashes in the file name. The extension starts at the last dot of the name, so a.kvo.prj
    // gives .prj.
    const SplitCase cases[] = {
        {u"C:\\data\\roads.shp", u"C:\\data\\", u"C:\\data", u"roads.shp", u"roads", u".shp"},
        {u"C:roads.shp", u"C:", u"C:", u"roads.shp", u"roads", u".shp"},
        {u"C:roads", u"C:", u"C:", u"roads", u"roads", u""},
        {u"roads.shp", u"", u"", u"roads.shp", u"roads", u".shp"},
        {u"C:\\data.old\\roads", u"C:\\data.old\\", u"C:\\data.old", u"roads", u"roads", u""},
        {u"a.kvo.prj", u"", u"", u"a.kvo.prj", u"a.kvo", u".prj"},
        {u"C:/data/roads.shp", u"C:", u"C:", u"/data/roads.shp", u"/data/roads", u".shp"},
        {u"", u"", u"", u"", u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(str_t(c.path).c_str()));
        EXPECT_EQ(U(gp::GetFolder(c.path, true)), c.folderKeep);
        EXPECT_EQ(U(gp::GetFolder(c.path, false)), c.folder);
        EXPECT_EQ(U(gp::GetFileName(c.path)), c.name);
        EXPECT_EQ(U(gp::GetFileTitle(c.path)), c.title);
        EXPECT_EQ(U(gp::GetExtension(c.path)), c.extension);
    }
}

TEST(PathHelpers, ChangesExtensionAndTitleInPlace) {
    struct {
        const char16_t* path;
        const char16_t* extension;
        const char16_t* expected;
    } extensions[] = {
        {u"C:\\data\\roads.shp", u".dbf", u"C:\\data\\roads.dbf"},
        {u"roads", u".xml", u"roads.xml"},
        {u"C:\\data.old\\roads", u".kvo", u"C:\\data.old\\roads.kvo"},
    };
    // A dot in a folder name starts no extension: C:\data.old\roads gains .kvo at the end instead
    // of being cut at .old.
    for (const auto& c : extensions) {
        str_t p(c.path);
        gp::ChangeExtension(p, c.extension);
        EXPECT_EQ(U(p), c.expected);
    }
    struct {
        const char16_t* path;
        const char16_t* title;
        const char16_t* expected;
    } titles[] = {
        {u"C:\\data\\roads.shp", u"rivers", u"C:\\data\\rivers.shp"},
        {u"C:roads.shp", u"rivers", u"C:rivers.shp"},
        {u"roads", u"rivers", u"rivers"},
    };
    for (const auto& c : titles) {
        str_t p(c.path);
        gp::SetFileTitle(p, c.title);
        EXPECT_EQ(U(p), c.expected);
    }
    str_t self(u"C:\\a\\b.c");
    self = self;
    EXPECT_EQ(U(self), u"C:\\a\\b.c");
}

TEST(PathHelpers, MakePathAddsMissingSeparatorsAndRefusesOverlongResults) {
    // A drive gets its colon but no backslash after it, so C and data join as C:data.
    EXPECT_EQ(U(gp::MakePath(u"C", u"data", u"roads", u"shp")), u"C:data\\roads.shp");
    EXPECT_EQ(U(gp::MakePath(u"", u"C:\\data\\", u"roads", u".shp")), u"C:\\data\\roads.shp");
    EXPECT_EQ(U(gp::MakePath(u"", u"", u"roads", u"")), u"roads");
    std::u16string longName(300, u'x');
    EXPECT_TRUE(gp::MakePath(u"C", u"d", longName.c_str(), u"shp").empty());
}

TEST(PathHelpers, ComparisonsIgnoreCaseButNotSeparators) {
    EXPECT_TRUE(gp::PathEquals(u"C:\\Data", u"c:\\data"));
    EXPECT_FALSE(gp::PathEquals(u"C:/data", u"C:\\data"));
    EXPECT_TRUE(gp::PathLess(u"a\\b", u"B\\a"));
    // Texts that differ only in case are equal, so neither may sort before the other; ordered
    // containers rely on this.
    EXPECT_FALSE(gp::PathLess(u"B", u"b"));
}

class PathHelpersDisk : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = scratch_.Path();
    }
    // The folder as a drive-rooted Windows text.
    str_t Win(const std::string& rel) const {
        // rel has to be relative, because joining an absolute path would replace root_. A root of
        // /tmp/x and a rel of dir give C:\tmp\x\dir.
        std::string s = "C:" + (root_ / rel).string();
        for (auto& ch : s)
            if (ch == '/') ch = '\\';
        return str_t(s.c_str());
    }
    testsupport::TempDir scratch_{"gptools_paths"};
    std::filesystem::path root_;
};

TEST_F(PathHelpersDisk, CreateFoldersMakesEveryMissingFolderButNeverTheFileName) {
    // What follows the last separator counts as a file name and is not created; the path ending in
    // a backslash below has none, so u is made too.
    gp::CreateFolders(Win("out\\a\\b\\file.kvo"));
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "out" / "a" / "b"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "out" / "a" / "b" / "file.kvo"));
    gp::CreateFolders(Win("t\\u\\"));
    EXPECT_TRUE(std::filesystem::is_directory(root_ / "t" / "u"));
}

TEST_F(PathHelpersDisk, ExistsAndIsDirectoryTellFilesFromFolders) {
    std::filesystem::create_directories(root_ / "dir");
    { std::FILE* f = std::fopen((root_ / "file.txt").c_str(), "w"); std::fclose(f); }
    EXPECT_TRUE(gp::Exists(Win("dir")));
    EXPECT_TRUE(gp::IsDirectory(Win("dir")));
    EXPECT_TRUE(gp::Exists(Win("file.txt")));
    EXPECT_FALSE(gp::IsDirectory(Win("file.txt")));
    EXPECT_FALSE(gp::Exists(Win("missing")));
    EXPECT_FALSE(gp::IsDirectory(Win("missing")));
    EXPECT_FALSE(gp::Exists(str_t()));
}

}  // namespace
