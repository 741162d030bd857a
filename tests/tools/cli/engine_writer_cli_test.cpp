// shp2kvo --engine-writer as a user runs it: point and line layers written
// and listed by kvoinfo -al, polygon layers refused naming the layer.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Each test builds a shell command from tool paths set at build time, runs it through RunCommand
// and judges the Outcome by exit status, captured text and files on disk. In the first test the
// table written by one command is the input of the next, so an ASSERT on each status stops the
// test before a listing of nothing. The output tables and the captured streams share one temporary
// folder per test.
struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome RunCommand(const std::string& command, const testsupport::TempDir& dir) {
    const std::string out = dir.File(".stdout"), err = dir.File(".stderr");
    const int st = std::system((command + " >" + out + " 2>" + err).c_str());
    Outcome r;
    // -1 stands for a shell that did not exit normally, so it can match neither the 0 nor the 1
    // that the tests expect.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream o(out), e(err);
    r.out.assign(std::istreambuf_iterator<char>(o), {});
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    fs::remove(out);
    fs::remove(err);
    return r;
}

const std::string kShp2kvo = QUILLON_SHP2KVO, kKvoinfo = QUILLON_KVOINFO;
const std::string kData = QUILLON_TEST_DATA_DIR;

}  // namespace

TEST(EngineWriterCommand, WritesPointAndLineLayersThatKvoinfoLists) {
    testsupport::TempDir dir;
    const std::string out = dir.File("out");
    Outcome r = RunCommand(kShp2kvo + " --engine-writer -q " + kData + "/ontario/roads.shp " + out, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("LENGTH"), std::string::npos) << r.err;  // kept as text, with a warning
    EXPECT_TRUE(fs::exists(out + "/roads.kvo") && fs::exists(out + "/roads.kvi") && fs::exists(out + "/roads.prj"));
    r = RunCommand(kKvoinfo + " -al " + out + "/roads.kvo", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The literal is split because a hex escape takes every hex digit after it, and b, e and c
    // would join \xa9.
    EXPECT_NE(r.out.find("Qu\xc3\xa9" "bec"), std::string::npos);
    EXPECT_NE(r.out.find("PROV_FR"), std::string::npos);

    r = RunCommand(kShp2kvo + " --engine-writer -q " + kData + "/ontario/popplaces.shp " + out, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunCommand(kKvoinfo + " -al " + out + "/popplaces.kvo", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Montr\xc3\xa9" "al"), std::string::npos);
}

TEST(EngineWriterCommand, RefusesPolygonLayersNamingThem) {
    testsupport::TempDir dir;
    const std::string out = dir.File("out");
    const Outcome r = RunCommand(kShp2kvo + " --engine-writer -q " + kData + "/ontario/ontdrainage.shp " + out, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ontdrainage"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("polygon"), std::string::npos) << r.err;
    // A refused layer must leave neither half of a table.
    EXPECT_FALSE(fs::exists(out + "/ontdrainage.kvo"));
    EXPECT_FALSE(fs::exists(out + "/ontdrainage.kvi"));
}
