// Write sets across a folder: the hidden temporaries of dead writes to any
// target go, held sets and other files stay; a file replaced in one step
// leaves the older file when it cannot be written, and no temporary.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/io/StagedOutput.h"
#include "extractor/kvowriter/WriteSet.h"
#include "platform/win32/paths.h"
#include "tests/support/FolderTree.h"
#include "tests/support/KilledInstall.h"
#include "tests/support/TempDir.h"

namespace kvodb_utils {
namespace {

namespace fs = std::filesystem;

struct WriteSetFolder : ::testing::Test {
    testsupport::TempDir scratch{"writeset"};
    const fs::path folder{scratch.Path()};
    std::u16string Wide(const fs::path& p) const { return win32::FromHostPath(p.string()); }
    std::set<std::string> Names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
        return out;
    }
    void Touch(const std::string& name) { std::ofstream(folder / name) << "x"; }
};

TEST_F(WriteSetFolder, DeadSetsOfEveryTargetAreRemoved) {
    const std::string dead = "0123abcd-0000-4000-8000-00000000cafe", live = "0123abcd-0000-4000-8000-00000000beef";
    const std::set<std::string> stay = {
        ".water.kvo_" + live + ".kvo-tmp",
        ".water.kvo_" + live + ".lock",
        "roads.kvo_" + dead + ".kvo",                 // the visible form: for its own target only
        ".roads.kvo_" + dead + ".kvo-tmp.keep",       // not of the writer's names
        ".roads.kvo_0123.kvo-tmp",                    // no GUID
        "roads.kvo",
    };
    const std::set<std::string> gone = {
        ".roads.kvo_" + dead + ".kvo-tmp", ".roads.kvo_" + dead + ".kvi-tmp", ".roads.kvo_" + dead + ".mbpos-tmp",
        ".roads.kvo_" + dead + ".kvo-tmp.old", ".roads.kvo_" + dead + ".lock", ".roads.prj_" + dead + ".file-tmp",
        ".a_b.kvo_" + dead + ".kvi-tmp.old",
    };
    for (const auto& n : stay) Touch(n);
    for (const auto& n : gone) Touch(n);
    const int fd = ::open((folder / (".water.kvo_" + live + ".lock")).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(RemoveFolderWriteLeftovers(Wide(folder).c_str()), static_cast<int>(gone.size()));
    ::close(fd);
    EXPECT_EQ(Names(), stay);
}

// A table writer killed in its commit, at each point of it: the next write
// into the folder puts the older table and index back while the newer set
// is not all in, keeps the newer set once it is, and leaves no temporary.
TEST_F(WriteSetFolder, ATableCommitKilledAtAnyPointLeavesTheOlderOrTheNewerSet) {
    const std::string guid = "0123abcd-0000-4000-8000-00000000cafe";
    struct Case {
        const char* what;
        std::string name;                          // the writer's target
        std::map<std::string, std::string> files;  // "" names the set's prefix
        std::map<std::string, std::string> after;
    };
    const std::string t = ".t.kvo_" + guid, r = ".r.kvr_" + guid;
    const std::vector<Case> cases = {
        {"table set aside",
         "t.kvo",
         {{t + ".kvo-tmp.old", "old table"}, {"t.kvi", "old index"}, {t + ".kvo-tmp", "new"}, {t + ".kvi-tmp", "new"}},
         {{"t.kvo", "old table"}, {"t.kvi", "old index"}}},
        {"both set aside",
         "t.kvo",
         {{t + ".kvo-tmp.old", "old table"}, {t + ".kvi-tmp.old", "old index"}, {t + ".kvo-tmp", "new"}, {t + ".kvi-tmp", "new"}},
         {{"t.kvo", "old table"}, {"t.kvi", "old index"}}},
        {"table in, index not",
         "t.kvo",
         {{t + ".kvo-tmp.old", "old table"}, {t + ".kvi-tmp.old", "old index"}, {"t.kvo", "new table"}, {t + ".kvi-tmp", "new"}},
         {{"t.kvo", "old table"}, {"t.kvi", "old index"}}},
        {"table in, index not, no older index",
         "t.kvo",
         {{t + ".kvo-tmp.old", "old table"}, {"t.kvo", "new table"}, {t + ".kvi-tmp", "new"}},
         {{"t.kvo", "old table"}}},
        {"both in",
         "t.kvo",
         {{t + ".kvo-tmp.old", "old table"}, {t + ".kvi-tmp.old", "old index"}, {"t.kvo", "new table"}, {"t.kvi", "new index"}},
         {{"t.kvo", "new table"}, {"t.kvi", "new index"}}},
        {"companion table set aside",
         "r.kvr",
         {{r + ".kvo-tmp.old", "old table"}, {r + ".kvo-tmp", "new"}},
         {{"r.kvr", "old table"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
        for (const auto& [name, text] : c.files) std::ofstream(folder / name) << text;
        Touch(c.name == "t.kvo" ? t + ".lock" : r + ".lock");  // held by no one
        RemoveFolderWriteLeftovers(Wide(folder).c_str());
        std::map<std::string, std::string> after;
        for (const auto& [name, bytes] : testsupport::FolderTree(folder)) after[name] = bytes;
        EXPECT_EQ(after, c.after);
    }
}

TEST_F(WriteSetFolder, AFileIsReplacedInOneStep) {
    const fs::path target = folder / "roads.prj";
    std::ofstream(target) << "older";
    const std::string text = "PROJCS[\"x\"]";
    ASSERT_TRUE(ReplaceFileContents(Wide(target).c_str(), text.data(), text.size()));
    std::ifstream in(target);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), text);
    EXPECT_EQ(Names(), std::set<std::string>{"roads.prj"});
    // A folder that does not exist: nothing is made.
    EXPECT_FALSE(ReplaceFileContents(Wide(folder / "none" / "roads.prj").c_str(), text.data(), text.size()));
    EXPECT_FALSE(fs::exists(folder / "none"));
    // A folder in the target's place is never replaced.
    fs::create_directories(folder / "dir.prj" / "inside");
    EXPECT_FALSE(ReplaceFileContents(Wide(folder / "dir.prj").c_str(), text.data(), text.size()));
    EXPECT_TRUE(fs::exists(folder / "dir.prj" / "inside"));
    EXPECT_EQ(Names(), (std::set<std::string>{"roads.prj", "dir.prj"}));
}

void Put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// An install killed before each of its renames (a child process ended at
// that step), then the next write into the folder: the folder holds the
// older set or the newer one, whole, and nothing of the install. The newer
// set has no .prj: the older one's goes with its set.
TEST_F(WriteSetFolder, AnInstallKilledAtAnyStepLeavesTheOlderOrTheNewerSetWhole) {
    Put(folder / "roads.kvo", "older table");
    Put(folder / "roads.kvi", "older index");
    Put(folder / "roads.prj", "older projection");
    Put(folder / "roads.idx" / "Name.ixx", "older attribute index");
    Put(folder / "roads.lyr", "no part of the set");
    const std::map<std::string, std::string> older = testsupport::FolderTree(folder);
    const std::vector<std::string> olderNames = {"roads.kvo", "roads.kvi", "roads.prj", "roads.xml", "roads.idx"};
    testsupport::TempDir keep{"writeset_older"};
    const fs::path saved = fs::path(keep.Path()) / "older";
    fs::copy(folder, saved, fs::copy_options::recursive);
    const auto install = [&] {
        decore::StagedOutput out;
        if (!out.Begin((folder / "roads").string())) return 2;
        const fs::path staged = out.StagedBase();
        Put(staged.string() + ".kvo", "newer table");
        Put(staged.string() + ".kvi", "newer index");
        Put(staged.string() + ".idx/Kind.ixx", "newer attribute index");
        std::string cause;
        return out.Install(olderNames, &cause) ? 0 : 1;
    };
    int olderSeen = 0, newerSeen = 0;
    int step = 0;
    for (;; ++step) {
        SCOPED_TRACE(step);
        const int code = testsupport::RunKilledAtInstallStep(step, install);
        ASSERT_TRUE(code == 0 || code == 9) << code;
        RemoveFolderWriteLeftovers(Wide(folder).c_str());
        const std::map<std::string, std::string> now = testsupport::FolderTree(folder);
        if (now == older) {
            ++olderSeen;
        } else {
            EXPECT_EQ(now, (std::map<std::string, std::string>{{"roads.kvo", "newer table"},
                                                               {"roads.kvi", "newer index"},
                                                               {"roads.idx", ""},
                                                               {"roads.idx/Kind.ixx", "newer attribute index"},
                                                               {"roads.lyr", "no part of the set"}}));
            ++newerSeen;
        }
        // Back to the older set for the next step.
        fs::remove_all(folder);
        fs::copy(saved, folder, fs::copy_options::recursive);
        if (code == 0) break;
    }
    // Journal, four entries aside, the mark, three entries in, the journal's end.
    EXPECT_EQ(step, 10);
    EXPECT_EQ(olderSeen, 6);
    EXPECT_EQ(newerSeen, 5);
}

// A new entry whose place holds an entry of the other kind is refused
// before anything moves; a discarded stage leaves nothing behind.
TEST_F(WriteSetFolder, AnInstallThatCannotBeWholeChangesNothing) {
    Put(folder / "roads.kvo" / "inside", "a folder in the table's place");
    Put(folder / "roads.kvi", "older index");
    const std::map<std::string, std::string> before = testsupport::FolderTree(folder);
    {
        decore::StagedOutput out;
        ASSERT_TRUE(out.Begin((folder / "roads").string()));
        const fs::path staged = out.StagedBase();
        Put(staged.string() + ".kvo", "newer table");
        Put(staged.string() + ".kvi", "newer index");
        std::string cause;
        EXPECT_FALSE(out.Install({"roads.kvo", "roads.kvi"}, &cause));
        EXPECT_NE(cause.find("roads.kvo is a folder"), std::string::npos) << cause;
    }
    EXPECT_EQ(testsupport::FolderTree(folder), before);
    {
        decore::StagedOutput out;
        ASSERT_TRUE(out.Begin((folder / "roads").string()));
        Put(out.StagedBase() + ".kvi", "never installed");
    }
    EXPECT_EQ(testsupport::FolderTree(folder), before);
}

}  // namespace
}  // namespace kvodb_utils
