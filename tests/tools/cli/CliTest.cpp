// The command-line programs as a user runs them: help, exit codes, messages
// that name the file and the cause, no silent overwrite.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/engine/table/TableTestUtil.h"

namespace {

namespace fs = std::filesystem;

// The status stays -1 unless the command ended by exiting.
struct Result {
    int status = -1;
    std::string out, err;
};

// Runs the command through the shell and reads both streams back. The same two files serve the
// next call in that folder, where the redirection truncates them, so the text is copied into the
// Result before returning. Arguments are not quoted: a path with a space would split.
Result Exec(const std::string& command, const tabletest::ScratchDir& dir) {
    const std::string out = dir.File("stdout"), err = dir.File("stderr");
    const int st = std::system((command + " >" + out + " 2>" + err).c_str());
    Result r;
    // std::system gives a wait status, not an exit code: on Linux an exit with 2 arrives as 0x200,
    // and WEXITSTATUS takes the 2 out of it.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream o(out), e(err);
    r.out.assign(std::istreambuf_iterator<char>(o), {});
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    return r;
}

const std::string kShp2kvo = QUILLON_SHP2KVO, kKvoinfo = QUILLON_KVOINFO;
const std::string kData = QUILLON_TEST_DATA_DIR "/shapefiles";

TEST(CommandLine, HelpVersionAndUsageErrors) {
    tabletest::ScratchDir dir;
    for (const std::string& p : {kShp2kvo, kKvoinfo}) {
        Result r = Exec(p + " --help", dir);
        EXPECT_EQ(r.status, 0);
        // Searching backwards from position 0 can match only at the start, so 0 means that the
        // help begins with this text.
        EXPECT_EQ(r.out.rfind("Usage: ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("Exit status"), std::string::npos);
        EXPECT_EQ(Exec(p + " --version", dir).status, 0);
        r = Exec(p + " --no-such-option x y", dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("unknown option --no-such-option"), std::string::npos) << r.err;
    }
    // One argument only: with no output folder named, the command is a usage error.
    EXPECT_EQ(Exec(kShp2kvo + " " + kData, dir).status, 2);
    const Result r = Exec(kShp2kvo + " " + dir.File("nothing.shp") + " " + dir.File("out"), dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("nothing.shp: No such file or directory"), std::string::npos) << r.err;
}

TEST(CommandLine, ConvertsInspectsAndRefusesToOverwrite) {
    tabletest::ScratchDir dir;
    const std::string out = dir.File("out");
    Result r = Exec(kShp2kvo + " " + kData + "/nc.shp " + out, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("0...10...20...30...40...50...60...70...80...90...100 - done."), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(out + "/nc.kvo") && fs::exists(out + "/nc.kvi") && fs::exists(out + "/nc.prj"));

    // The same conversion again, now meeting the nc.kvo of the first run. With -q the output must
    // be empty, while the error still reaches standard error.
    r = Exec(kShp2kvo + " -q " + kData + "/nc.shp " + out, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("ERROR: shp2kvo: " + out + "/nc.kvo: exists"), std::string::npos) << r.err;
    // Replaces the first table by a V2 one, which the kvoinfo checks below read, so this run has
    // to come before them.
    EXPECT_EQ(Exec(kShp2kvo + " -q --overwrite -v V2 " + kData + "/nc.shp " + out, dir).status, 0);

    r = Exec(kKvoinfo + " " + out + "/nc.kvo", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Version: V2 (0x200)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Rows: 100"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SHAPE: SHAPE, coding"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Extent: ("), std::string::npos) << r.out;
    r = Exec(kKvoinfo + " -al " + out + "/nc.kvo", dir);
    EXPECT_NE(r.out.find("Row 99:"), std::string::npos);
    EXPECT_NE(r.out.find("NAME = \"Ashe\""), std::string::npos) << r.out.substr(0, 2000);

    // A shapefile without its .dbf: the error names the file and the cause.
    fs::create_directories(dir.File("nodbf"));
    for (const char* ext : {".shp", ".shx"}) fs::copy_file(kData + "/nc" + ext, dir.File("nodbf/nc") + ext);
    // The input here is a folder, not a .shp path, and the message must still name the one missing
    // file inside it.
    r = Exec(kShp2kvo + " -q " + dir.File("nodbf") + " " + dir.File("out2"), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ERROR: shp2kvo: " + dir.File("nodbf/nc.dbf") + ": No such file or directory"), std::string::npos) << r.err;
    // A missing input gives 1 from kvoinfo, whereas shp2kvo answers 2 for it.
    EXPECT_EQ(Exec(kKvoinfo + " " + dir.File("nothing.kvo"), dir).status, 1);
}

}  // namespace
