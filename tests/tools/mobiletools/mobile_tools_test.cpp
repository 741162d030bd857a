// Create Mobile Basemap through the program over copies of the bundled
// Ontario data: damaged shapefiles, file names whose extensions are in
// another case, and output folders longer than the desktop's path limit.
#include <gtest/gtest.h>
#include <shapefil.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "extractor/kvowriter/TableReadBack.h"
#include "tests/support/TempDir.h"
#include "tests/tools/mobiletools/CliSupport.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = QUILLON_TEST_DATA_DIR;

using mobiletools::testing::Read;

// A scratch folder with copies of the Ontario document and data, side by
// side as in tests/data.
class BasemapFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kData / "ontario" / "roads.shp")) GTEST_SKIP() << "no Ontario data";
        root_ = scratch_.Path();
        fs::create_directories(root_ / "mapdocs");
        fs::copy(kData / "ontario", root_ / "ontario");
        fs::copy_file(kData / "mapdocs" / "ontario.dyx", Document());
    }
    void TearDown() override {
        if (!root_.empty()) fs::remove_all(root_);
    }

    fs::path Document() const { return root_ / "mapdocs" / "ontario.dyx"; }
    fs::path Layer(const std::string& file) const { return root_ / "ontario" / file; }

    // The program's exit code and its standard error, the output folder made
    // first; standard output goes to a file.
    struct Result {
        int exit = -1;
        std::string err;
    };
    Result Run(const fs::path& out) const {
        fs::create_directories(out);
        auto quoted = [](const std::string& text) {
            std::string q = "'";
            for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
            return q + "'";
        };
        const std::string command = quoted(MOBILETOOLS_PROGRAM) + " run CreateMobileBasemap " +
                                    quoted("in_map_document=" + Document().string()) + " " +
                                    quoted("out_folder=" + out.string()) + " 2>&1 >" +
                                    quoted((root_ / "stdout.txt").string());
        Result r;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return r;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.err.append(buffer, n);
        const int status = ::pclose(pipe);
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }

    testsupport::TempDir scratch_{"basemap_files"};
    fs::path root_;
};

int DbfRecords(const fs::path& dbf) {
    DBFHandle h = DBFOpen(dbf.c_str(), "rb");
    if (!h) return -1;
    const int n = DBFGetRecordCount(h);
    DBFClose(h);
    return n;
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A damaged road layer fails the run with one message naming the file and
// the cause, and no driver messages.
TEST_F(BasemapFiles, ADamagedShapefileFailsTheRun) {
    const fs::path shp = Layer("roads.shp"), dbf = Layer("roads.dbf");
    const int rows = DbfRecords(kData / "ontario" / "roads.dbf");
    // Four little-endian bytes of a file.
    auto patch = [](const fs::path& file, std::streamoff at, unsigned value) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                               static_cast<char>(value >> 24)};
        f.seekp(at);
        f.write(bytes, 4);
    };
    struct Case {
        const char* name;
        std::function<void()> damage;
        fs::path file;
        std::string cause;
    } cases[] = {
        {"truncated shp", [&] { fs::resize_file(shp, fs::file_size(shp) / 2); }, shp, "lies past the end of the file"},
        {"truncated dbf", [&] { fs::resize_file(dbf, fs::file_size(dbf) / 2); }, dbf, "the file holds"},
        {"dbf claims ten more", [&] { patch(dbf, 4, static_cast<unsigned>(rows + 10)); }, dbf,
         "header claims " + std::to_string(rows + 10) + " records, the file holds " + std::to_string(rows)},
        // The point count of the first road (inside the frame) far past its
        // record: found only when the record is read.
        {"points past the record", [&] { patch(shp, 100 + 8 + 40, 0x7FFFFFF0u); }, shp, "shape 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* ext : {".shp", ".dbf"})
            fs::copy_file(kData / "ontario" / (std::string("roads") + ext), Layer(std::string("roads") + ext),
                          fs::copy_options::overwrite_existing);
        c.damage();
        const fs::path out = root_ / c.name;
        const Result r = Run(out);
        EXPECT_EQ(r.exit, 1) << r.err;
        EXPECT_NE(r.err.find(c.file.string() + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("ERROR 1:"), std::string::npos) << r.err;
        EXPECT_EQ(Occurrences(r.err, c.file.string()), 1u) << r.err;
        EXPECT_FALSE(fs::exists(out / "roads.kvo"));
    }
}

// A layer whose files are spelt with upper-case extensions (all of them, or
// all but the projection), named in the document with or without its
// extension, gives the same outputs as the layer spelt in lower case.
TEST_F(BasemapFiles, ExtensionsInAnyCaseGiveTheSameOutputs) {
    struct Case {
        const char* name;
        std::vector<std::string> extensions;
        const char* dataset;
    } cases[] = {
        {"upper", {".SHP", ".SHX", ".DBF", ".PRJ", ".CPG"}, "popplaces"},
        {"mixed", {".SHP", ".SHX", ".DBF", ".prj", ".cpg"}, "popplaces.SHP"},
        {"named with its extension", {".shp", ".shx", ".dbf", ".prj", ".cpg"}, "popplaces.shp"},
    };
    const std::string document = Read(Document());
    ASSERT_EQ(Run(root_ / "baseline").exit, 0);
    const int rows = shptable::ReadTable((root_ / "baseline" / "popplaces.kvo").string()).rows;
    ASSERT_GT(rows, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(root_ / "ontario"))
            if (e.path().stem() == "popplaces") fs::remove(e.path());
        for (const std::string& ext : c.extensions) {
            std::string lower = ext;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            fs::copy_file(kData / "ontario" / ("popplaces" + lower), Layer("popplaces" + ext));
        }
        std::string text = document;
        const std::string from = "dataset=\"popplaces\"";
        text.replace(text.find(from), from.size(), std::string("dataset=\"") + c.dataset + "\"");
        std::ofstream(Document(), std::ios::binary | std::ios::trunc) << text;

        const fs::path out = root_ / c.name;
        const Result r = Run(out);
        ASSERT_EQ(r.exit, 0) << r.err;
        for (const char* ext : {".kvo", ".kvi", ".prj"})
            EXPECT_TRUE(fs::exists(out / (std::string("popplaces") + ext))) << ext;
        for (const auto& e : fs::directory_iterator(out))
            EXPECT_EQ(e.path().filename().string().find(".shp"), std::string::npos) << e.path();
        EXPECT_EQ(Read(out / "popplaces.prj"), Read(kData / "ontario" / "roads.prj"));
        EXPECT_EQ(shptable::ReadTable((out / "popplaces.kvo").string()).rows, rows);
        const std::string roamview = Read(out / "ontario.roamview");
        EXPECT_NE(roamview.find("popplaces.kvo"), std::string::npos);
        EXPECT_EQ(roamview.find(".shp"), std::string::npos);
        EXPECT_EQ(roamview.find(".SHP"), std::string::npos);
    }
}

// Output folders near and past the desktop's 260 characters: the
// extraction's temporary files lie in a folder of its own inside, longer
// still.
TEST_F(BasemapFiles, LongOutputFolders) {
    for (const std::size_t length : {231u, 300u}) {
        SCOPED_TRACE(length);
        std::string folder = (root_ / ("out" + std::to_string(length))).string();
        while (folder.size() + 51 < length) folder += "/" + std::string(50, 'o');
        folder += "/" + std::string(length - folder.size() - 1, 'p');
        ASSERT_EQ(folder.size(), length);
        const Result r = Run(folder);
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_TRUE(fs::exists(fs::path(folder) / "ontario.roamview"));
        for (const char* table : {"boundaries", "ontdrainage", "popplaces", "qcdrainage", "roads"}) {
            for (const char* ext : {".kvo", ".kvi", ".prj"})
                EXPECT_TRUE(fs::exists(fs::path(folder) / (std::string(table) + ext))) << table << ext;
            EXPECT_GT(shptable::ReadTable((fs::path(folder) / (std::string(table) + ".kvo")).string()).rows, 0) << table;
        }
    }
}

}  // namespace
