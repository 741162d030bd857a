// Write sets across a folder: the hidden temporaries of dead writes to any
// target go, held sets and other files stay; a file replaced in one step
// leaves the older file when it cannot be written, and no temporary.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "extractor/kvowriter/WriteSet.h"
#include "platform/win32/paths.h"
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

}  // namespace
}  // namespace kvodb_utils
