// lookupindex info as a user runs it: what it prints, its exit codes, and the
// structure a damaged file fails in.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/engine/geocode/format/SampleLookupFile.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kLookupIndex = QUILLON_LOOKUPINDEX, kShp2kvo = QUILLON_SHP2KVO;

struct ToolRun {
    int status = -1;
    std::string out, err;
};

ToolRun Exec(const std::string& command, const testsupport::TempDir& dir) {
    const std::string out = dir.File("stdout"), err = dir.File("stderr");
    const int st = std::system((command + " >" + out + " 2>" + err).c_str());
    ToolRun r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream o(out), e(err);
    r.out.assign(std::istreambuf_iterator<char>(o), {});
    r.err.assign(std::istreambuf_iterator<char>(e), {});
    return r;
}

std::string Put(const testsupport::TempDir& dir, const char* name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(LookupIndexInfo, PrintsHeaderDirectorySectionsAndStorages) {
    testsupport::TempDir dir;
    const auto sample = geocode::testing::SampleLookupFile();
    const std::string index = Put(dir, "sample.lix", sample);
    ToolRun r = Exec(kLookupIndex + " info " + index, dir);
    // The key storage ends where the RID storage begins.
    geocode::CLookupFileReader reader(sample.data(), sample.size(), "sample");
    geocode::SLookupFile f;
    geocode::ReadLookupFile(reader, f);
    const std::string keys = "key storage at 28: 2500 elements, 1000 per block, 3 blocks, " +
                             std::to_string(f.indexHeader.rids - f.indexHeader.keys) + " bytes\n";
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {"Version: 0x300\n", "Data set: {00112233-4455-6677-8899-AABBCCDDEEFF}\n",
                             "Directory at ", ": 5 sections\n", "Filter field 0: Country (required), sources CC\n",
                             "Feature field 0: Name (required), sources NAME, ALT_NAME\n", "Index entries: 1\n",
                             "  fields [0]: feature position 28, filter base 32, posting position 36, filter number 0\n",
                             "Alias maps: pairs per feature field 2; 2 combination lists\n", "Diacritic pairs: 2\n",
                             "Conversion maps: pairs per field 0, 1\n",
                             keys.c_str(), "CID storage at ", ": 0 elements, 500 per block, 0 blocks, 12 bytes\n",
                             "Storage token storage 0 at "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    // The directory in GUID byte order.
    const std::size_t conv = r.out.find("{0234C90C"), alias = r.out.find("{E6392375");
    EXPECT_LT(conv, alias);

    // Against a table: the GUIDs differ.
    ASSERT_EQ(Exec(kShp2kvo + " -q " QUILLON_TEST_DATA_DIR "/shapefiles/nc.shp " + dir.File("out"), dir).status, 0);
    r = Exec(kLookupIndex + " info " + index + " --table " + dir.File("out/nc.kvo"), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("another data set {"), std::string::npos) << r.out;
}

TEST(LookupIndexInfo, ExitCodesAndDamagedFiles) {
    testsupport::TempDir dir;
    auto bytes = geocode::testing::SampleLookupFile();
    EXPECT_EQ(Exec(kLookupIndex + " info", dir).status, 2);
    EXPECT_EQ(Exec(kLookupIndex + " frobnicate x", dir).status, 2);
    ToolRun r = Exec(kLookupIndex + " info " + dir.File("none.lix"), dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("none.lix: no such file"), std::string::npos) << r.err;
    EXPECT_EQ(Exec(kLookupIndex + " --help", dir).status, 0);

    bytes.resize(bytes.size() - 8);
    const std::string cut = Put(dir, "cut.lix", bytes);
    r = Exec(kLookupIndex + " info " + cut, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ERROR: lookupindex: " + cut + ": section directory: "), std::string::npos) << r.err;
    // A key storage whose block-position table is damaged.
    auto damaged = geocode::testing::SampleLookupFile();
    const std::uint32_t table = 28 + (damaged[28] | damaged[29] << 8 | damaged[30] << 16 | damaged[31] << 24);
    for (std::uint32_t i = 0; i < 4; ++i) damaged[table + i] = 0xFF;
    r = Exec(kLookupIndex + " info " + Put(dir, "table.lix", damaged), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("table.lix: key storage: "), std::string::npos) << r.err;

    bytes.resize(10);
    r = Exec(kLookupIndex + " info " + Put(dir, "short.lix", bytes), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("short.lix: file: "), std::string::npos) << r.err;
}

}  // namespace
