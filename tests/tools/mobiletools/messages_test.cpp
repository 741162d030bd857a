// What a user reads from a Create Mobile Basemap run: no failure on a clean
// run, the reader's own reason for a bad document, paths as they were typed,
// and a leftover document that opens again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "platform/host/carto/interfaces.h"
#include "platform/win32/paths.h"
#include "tests/support/TempDir.h"
#include "tests/tools/mobiletools/CliSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace mobiletools::testing;

const fs::path kData = QUILLON_TEST_DATA_DIR;

class RunMessages : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kData / "ontario" / "roads.shp")) GTEST_SKIP() << "no Ontario data";
        root_ = scratch_.Path();
        fs::create_directories(root_ / "maps");
        fs::copy_file(kData / "mapdocs" / "ontario.dyx", root_ / "maps" / "ontario.dyx");
        // The copy's paths are relative to the bundled folder: point them at it.
        std::ifstream in(root_ / "maps" / "ontario.dyx");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        text = std::regex_replace(text, std::regex("\"\\.\\./ontario"), "\"" + (kData / "ontario").string());
        std::ofstream(root_ / "maps" / "ontario.dyx") << text;
    }

    // A run in the folder root_ with the document and output folder as typed.
    Result Run(const std::string& document, const std::string& out, const fs::path& cwd, bool verbose = false) {
        std::vector<std::string> args{"run", "CreateMobileBasemap", "in_map_document=" + document, "out_folder=" + out};
        if (verbose) args.push_back("--verbose");
        return Program(args, root_, nullptr, cwd);
    }
    testsupport::TempDir scratch_{"mobiletools_messages"};
    fs::path root_;
};

TEST_F(RunMessages, ACleanRunReportsNoFailureAndItsLeftoverDocumentOpensAgain) {
    fs::create_directories(root_ / "out");
    const Result r = Run("maps/ontario.dyx", "out/", root_, true);
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.err.find("failed"), std::string::npos) << r.err;
    // Only layers with label classes can have hidden labels.
    EXPECT_EQ(r.err.find("hidden"), std::string::npos) << r.err;

    // "out/" names the folder out: the leftover document is out.dyx beside it.
    ASSERT_TRUE(fs::exists(root_ / "out.dyx")) << r.out;
    EXPECT_FALSE(fs::exists(root_ / "_.dyx"));
    const std::string text = Read(root_ / "out.dyx");
    EXPECT_EQ(text.find('\\'), std::string::npos) << text;
    auto doc = hostcarto::NewMapDocument();
    ASSERT_EQ(doc->Open(win32::FromHostPath((root_ / "out.dyx").string())), S_OK) << hostgp::ToUtf8(doc->LastError());
    ASSERT_EQ(doc->FocusMap()->LayerCount(), 1);
    auto group = doc->FocusMap()->LayerAt(0).As<hostcarto::IGroupLayer>();
    ASSERT_TRUE(group);
    ASSERT_GE(group->Count(), 1);
    auto layer = group->Child(0).As<hostcarto::IFeatureLayer>();
    ASSERT_TRUE(layer);
    EXPECT_EQ(fs::path(win32::HostPath(layer->GetSource().workspace)), fs::canonical(kData / "ontario"));

    // And the program reads it again, up to its layers: the one layer is out
    // of the frame's scale range.
    fs::create_directories(root_ / "again");
    const Result again = Run("out.dyx", "again", root_);
    EXPECT_EQ(again.exit, 1) << again.err;
    EXPECT_NE(again.err.find("ERROR 70011: No visible layers"), std::string::npos) << again.err;
}

TEST_F(RunMessages, TheCurrentFolderAsOutputNamesTheDocumentAfterIt) {
    fs::create_directories(root_ / "here");
    const Result r = Run("../maps/ontario.dyx", ".", root_ / "here");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(fs::exists(root_ / "here.dyx"));
    EXPECT_FALSE(fs::exists(root_ / "_.dyx"));
}

TEST_F(RunMessages, DocumentProblemsAreSaidInWordsWithThePathAsTyped) {
    std::string text = Read(root_ / "maps" / "ontario.dyx");
    text = std::regex_replace(text, std::regex("<break upper=\"[^\"]*\""), "<break");
    std::ofstream(root_ / "maps" / "bad.dyx") << text;
    std::ofstream(root_ / "maps" / "broken.dyx") << "<mapdocument version=\"1\">\n<dataframe>\n</mapdocument>\n";
    fs::create_directories(root_ / "out");
    const struct {
        const char* document;
        const char* said;
    } cases[] = {
        {"maps/bad.dyx", "maps/bad.dyx: <break> (line "},
        {"maps/broken.dyx", "maps/broken.dyx is not XML: line 3, column "},
        {"maps/none.dyx", "maps/none.dyx does not exist"},
        {"maps", "maps is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        const Result r = Run(c.document, "out", root_, true);
        EXPECT_EQ(r.exit, 2) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("80004005"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Unspecified error"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\\'), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(root_.string()), std::string::npos) << "shown as typed: " << r.err;
    }
}

}  // namespace
