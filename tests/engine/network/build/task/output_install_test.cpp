// Installing a build's outputs as one set: a run stopped before any rename
// of the install leaves an older set under its entry point or none, never a
// mix, and the next run's recovery completes the newer set.
#include "engine/network/build/task/OutputInstall.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kNames = {"streets.rs", "streets.rds", "streets.rsx", "streets.kvo", "streets.idi"};

void Put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string Get(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The older set has a control file and an index the newer one lacks; the
// newer set has a level file the older one lacks.
void MakeOlder(const fs::path& out) {
    Put(out / "streets.rs", "old");
    Put(out / "streets.rds", "old");
    Put(out / "streets.rsx/streets.tpc", "old");
    Put(out / "streets.kvo", "old");
    Put(out / "streets.idi", "old");
    Put(out / "other.txt", "kept");
}
void MakeNewer(const fs::path& staged) {
    Put(staged / "streets.rs", "new");
    Put(staged / "streets.rsx/streets.tpc", "new");
    Put(staged / "streets.rsx/streets2.tpc", "new");
    Put(staged / "streets.kvo", "new");
}

// "old", "new" or "none" (no entry point); "mixed" when the entry point
// names a set whose other members are of the other generation.
std::string Generation(const fs::path& out) {
    if (!fs::exists(out / "streets.rs")) return "none";
    const std::string g = Get(out / "streets.rs");
    const bool old = g == "old";
    const bool same = Get(out / "streets.kvo") == g && Get(out / "streets.rsx/streets.tpc") == g &&
                      fs::exists(out / "streets.rds") == old && fs::exists(out / "streets.idi") == old &&
                      fs::exists(out / "streets.rsx/streets2.tpc") == !old;
    return same ? g : "mixed";
}

TEST(OutputInstall, AStopBeforeAnyRenameLeavesOneGenerationAndRecoveryCompletesTheNewer) {
    bool finished = false;
    for (int stop = 0; !finished; ++stop) {
        SCOPED_TRACE(stop);
        testsupport::TempDir dir("install");
        const fs::path out = dir.File("out"), staged = out / ".netbuild-1-streets";
        MakeOlder(out);
        MakeNewer(staged);
        const pid_t pid = fork();
        if (pid == 0) {
            int step = 0;
            netbuild::InstallStepHook() = [&] {
                if (step++ == stop) _exit(3);  // killed before this rename
            };
            std::string error;
            _exit(netbuild::InstallOutputs(out.string(), staged.string(), kNames, "netbuild-streets", error) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        const std::string g = Generation(out);
        if (WEXITSTATUS(status) == 0) {
            finished = true;
            EXPECT_EQ(g, "new");
        } else {
            ASSERT_EQ(WEXITSTATUS(status), 3);
            EXPECT_NE(g, "mixed");
            std::string error;
            ASSERT_TRUE(netbuild::RecoverOutputs(out.string(), "netbuild-streets", error)) << error;
            if (stop == 0) {
                // Stopped before its staging folder became the pending set:
                // the older set stays, the staging folder is a dead run's.
                EXPECT_EQ(g, "old");
                EXPECT_EQ(Generation(out), "old");
                EXPECT_TRUE(fs::exists(staged));
                continue;
            }
            EXPECT_EQ(Generation(out), "new");
        }
        // Nothing of the install is left; what is not in the set stays.
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"other.txt", "streets.kvo", "streets.rs", "streets.rsx"}));
        EXPECT_EQ(Get(out / "other.txt"), "kept");
        ASSERT_LT(stop, 20);
    }
}

TEST(OutputInstall, IntoAnEmptyFolderAndWithoutAnythingPending) {
    testsupport::TempDir dir("install");
    const fs::path out = dir.File("out"), staged = out / ".stage";
    MakeNewer(staged);
    std::string error;
    ASSERT_TRUE(netbuild::RecoverOutputs(out.string(), "netbuild-streets", error)) << error;
    ASSERT_TRUE(netbuild::InstallOutputs(out.string(), staged.string(), kNames, "netbuild-streets", error)) << error;
    EXPECT_EQ(Generation(out), "new");
    EXPECT_FALSE(fs::exists(staged));
    // A damaged journal is refused, naming it, and nothing is moved.
    Put(out / ".netbuild-streets.new/.journal", "streets.rs\n");
    EXPECT_FALSE(netbuild::RecoverOutputs(out.string(), "netbuild-streets", error));
    EXPECT_NE(error.find(".netbuild-streets.new/.journal: the install journal is damaged"), std::string::npos) << error;
    EXPECT_EQ(Generation(out), "new");
}

}  // namespace
