/*
 * Checks on the real file system that temporary files and folders are new, lie where requested,
 * carry the right permissions and report failure as std::system_error. Names that contain a
 * process id let a later run remove what dead runs left behind, and the test obtains a dead id
 * from a child that has already been waited for. The fixture's own folder comes from
 * CreateTempFolder, so a fault there affects all the tests.
 */
#include "engine/core/io/TempFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <system_error>

#include "platform/win32/files.h"
#include "platform/win32/paths.h"

namespace {

namespace fs = std::filesystem;

class TempFilesTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = decore::CreateTempFolder(fs::temp_directory_path().string(), "tempfiles_test_"); }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_;
};

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Keeps only the permission bits, without the file type and the special bits.
    return st.st_mode & 0777;
}

TEST_F(TempFilesTest, FilesAndFoldersAreNewAndPrivate) {
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i) {
        const decore::TempFile f = decore::CreateTempFile(dir_, ".spill_");
        // The descriptor comes back open for writing, and closing it is up to the caller.
        ASSERT_GE(f.fd, 0);
        EXPECT_EQ(::write(f.fd, "abc", 3), 3);
        ::close(f.fd);
        EXPECT_EQ(fs::path(f.path).parent_path(), fs::path(dir_));
        EXPECT_EQ(fs::path(f.path).filename().string().rfind(".spill_", 0), 0u);
        // The prefix .spill_ has 7 characters, which leaves 6 for the part that makes the name
        // unique.
        EXPECT_EQ(fs::path(f.path).filename().string().size(), 13u);
        EXPECT_EQ(fs::file_size(f.path), 3u);
        EXPECT_EQ(ModeOf(f.path), 0600u);
        names.insert(f.path);

        const std::string folder = decore::CreateTempFolder(dir_, "run_");
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_EQ(fs::path(folder).filename().string().rfind("run_", 0), 0u);
        EXPECT_EQ(ModeOf(folder), 0700u);
        names.insert(folder);
    }
    // Three rounds with one file and one folder each give 6 entries only if no name repeats.
    EXPECT_EQ(names.size(), 6u);
}

TEST_F(TempFilesTest, FailuresNameTheFolderAndTheCause) {
    const std::string missing = dir_ + "/none";
    struct Case {
        std::function<void()> make;
        std::string what;
    } cases[] = {
        {[&] { decore::CreateTempFile(missing, "x"); }, "cannot create a temporary file in " + missing},
        {[&] { decore::CreateTempFolder(missing, "x"); }, "cannot create a temporary folder in " + missing},
    };
    for (const Case& c : cases) {
        try {
            c.make();
            ADD_FAILURE() << c.what;
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
            // A system_error appends the description of its code to the given text after a colon,
            // so the whole message can be compared.
            EXPECT_EQ(std::string(e.what()), c.what + ": " + std::strerror(ENOENT));
        }
    }
}

// The folder part is kept as written, including a leading ./, and the target's own name goes last,
// so its extension survives.
TEST_F(TempFilesTest, RunTemporariesCarryTheProcessId) {
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(decore::RunTemporaryName("kvo2shp"), ".kvo2shp-" + pid);
    EXPECT_EQ(decore::RunTemporaryBeside("out/roads.prj", "shptable"), "out/.shptable-" + pid + "-roads.prj");
    EXPECT_EQ(decore::RunTemporaryBeside("./roads.rows", "shptable"), "./.shptable-" + pid + "-roads.rows");
}

TEST_F(TempFilesTest, DeadRunsTemporariesGoOthersStay) {
    const pid_t child = ::fork();
    // Leaves at once, without running the exit handlers or flushing the output buffers that the
    // child copied from the test process.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // The child has been reaped by now. Before that, it would still count as an existing process.
    const std::string dead = std::to_string(child), alive = std::to_string(::getpid()), parent = std::to_string(::getppid());
    // An entry goes only if its name is a dot, the tool, a dash and a dead id, followed by the end
    // or another dash. A live id, another tool, text glued to the id, a missing id or a missing
    // dot each keep it.
    struct Entry {
        std::string name;
        bool folder, removed;
    } entries[] = {
        {".tool-" + dead, true, true},
        {".tool-" + dead + "-roads.shp", false, true},
        {".tool-" + alive + "-roads.shp", false, false},
        {".tool-" + parent, true, false},
        {".other-" + dead, true, false},
        {".tool-" + dead + "x", false, false},
        {".tool-", false, false},
        {"tool-" + dead, false, false},
    };
    for (const Entry& e : entries) {
        // Folders get a subfolder, so the cleanup has to remove them with their contents.
        if (e.folder) fs::create_directories(fs::path(dir_) / e.name / "inside");
        else std::ofstream(fs::path(dir_) / e.name) << "x";
    }
    EXPECT_EQ(decore::RemoveDeadTemporaries(dir_, "tool"), 2);
    for (const Entry& e : entries) EXPECT_EQ(fs::exists(fs::path(dir_) / e.name), !e.removed) << e.name;
}

}  // namespace

namespace {

// A file written beside its target and renamed over it has the mode a new
// file gets under the umask, like the platform's temporary names.
TEST_F(TempFilesTest, TemporariesBesideATargetGetTheModeOfANewFile) {
    // Clearing the mask bits from 0666 gives 0644, 0600 and 0664 in turn.
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        SCOPED_TRACE(mask);
        // The umask applies to the whole process, so it is put back right after the two creations,
        // before a failing assertion could leave the test.
        const mode_t before = ::umask(mask);
        const decore::TempFile f = decore::CreateTempBeside(dir_ + "/out.kvo");
        char16_t name[4096] = {};
        // With 0 as the number, the function picks a unique name and also creates the file, so
        // there is a mode to check.
        const UINT number = GetTempFileNameW(win32::FromHostPath(dir_).c_str(), u"lvl", 0, name);
        ::umask(before);
        ASSERT_GE(f.fd, 0);
        ::close(f.fd);
        EXPECT_EQ(fs::path(f.path).parent_path(), fs::path(dir_));
        EXPECT_EQ(fs::path(f.path).filename().string().rfind(".out.kvo.", 0), 0u) << f.path;
        EXPECT_EQ(ModeOf(f.path), 0666u & ~mask);
        ASSERT_NE(number, 0u);
        EXPECT_EQ(ModeOf(win32::HostPath(name)), 0666u & ~mask);
        fs::remove(f.path);
        fs::remove(win32::HostPath(name));
    }
    try {
        decore::CreateTempBeside(dir_ + "/none/out.kvo");
        ADD_FAILURE() << "made in a missing folder";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        // The message names the target itself, not just its folder as CreateTempFile does.
        EXPECT_NE(std::string(e.what()).find("cannot create a temporary file beside " + dir_ + "/none/out.kvo"),
                  std::string::npos);
    }
}

}  // namespace
