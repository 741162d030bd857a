// The program's `form`: the dialog the form engine builds for an input file
// and the definitions beside it, each tab chosen by a scripted click,
// against the reviewed renders of tests/data/forms/png/.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/tools/render/png_golden.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int Exec(const std::string& command, const testsupport::TempDir& dir, std::string& err) {
    const int status = std::system((command + " 2>" + dir.File("err.txt")).c_str());
    err = ReadAll(dir.File("err.txt"));
    return WEXITSTATUS(status);
}

// Renders the fixture's dialog with each of its three tabs chosen (the tab
// strip is window #strip) against render-<fixture>-1..3 of
// tests/data/forms/png.
void ExpectTabRenders(const std::string& fixture, int strip) {
    const std::string program = QUILLON_RENDER;
    const std::string data = QUILLON_TEST_DATA_DIR;
    const std::string input = data + "/forms/render/" + fixture + ".xml";
    testsupport::TempDir dir;
    // Where each tab lies on the strip.
    const int at[] = {20, 75, 130};
    for (int tab = 1; tab <= 3; ++tab) {
        SCOPED_TRACE(tab);
        const std::string name = "render-" + fixture + "-" + std::to_string(tab);
        {
            std::ofstream script(dir.File(name + ".uis"));
            script << "Click #" << strip << " at " << at[tab - 1] << " 10\n";
        }
        std::string err;
        const int code = Exec(program + " form '" + input + "' --input " + dir.File(name + ".uis") + " --png " +
                                  dir.File(name + ".png") + " --tree " + dir.File(name + ".tree"),
                              dir, err);
        ASSERT_EQ(code, 0) << err;
        const std::string golden = data + "/forms/png/" + name;
        if (std::getenv("UI_UPDATE_GOLDENS")) {
            std::ofstream(golden + ".png", std::ios::binary) << ReadAll(dir.File(name + ".png"));
            std::ofstream(golden + ".tree", std::ios::binary) << ReadAll(dir.File(name + ".tree"));
        }
        const std::string tree = ReadAll(dir.File(name + ".tree"));
        EXPECT_EQ(tree, ReadAll(golden + ".tree"));
        EXPECT_NE(tree.find("[focus tabs=3 cur=" + std::to_string(tab - 1) + "]"), std::string::npos) << tree;
        int width = 0, goldenWidth = 0;
        EXPECT_EQ(rendertest::HashOfPng(dir.File(name + ".png"), &width), rendertest::HashOfPng(golden + ".png", &goldenWidth))
            << "the render differs from " << golden << ".png";
        EXPECT_EQ(width, goldenWidth);
    }
}

// The order fixture's three tabs: Customer (heading, text box, check box),
// Items (the entry selector of five keyed entries over the members'
// boxes), Delivery (a date, a float with its currency attribute, a note).
TEST(RenderForm, TheDialogOfAnInputAndItsDefinitionsTabByTab) {
    ExpectTabRenders("order", 43);
}

// The groups fixture: on each tab a heading and two frames around their
// elements, on the second the entry selector with its ADD and REMOVE
// buttons.
TEST(RenderForm, TheGroupDialogWithItsButtonsTabByTab) { ExpectTabRenders("groups", 58); }

// A file that is not there, and a definition the engine refuses: exit 1
// with the file and the cause.
TEST(RenderForm, RefusedInputsNameTheFileAndTheCause) {
    const std::string program = QUILLON_RENDER;
    testsupport::TempDir dir;
    std::string err;
    EXPECT_EQ(Exec(program + " form " + dir.File("missing.xml") + " --png " + dir.File("m.png"), dir, err), 1);
    EXPECT_NE(err.find("form " + dir.File("missing.xml") + ": "), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("m.png")));
    dir.Write("bad.xml", "<order><who>Ann</who>");
    EXPECT_EQ(Exec(program + " form " + dir.File("bad.xml"), dir, err), 1);
    EXPECT_NE(err.find("form " + dir.File("bad.xml") + ": "), std::string::npos) << err;
    EXPECT_EQ(Exec(program + " form", dir, err), 2);
    EXPECT_NE(err.find("form takes <input.xml>"), std::string::npos) << err;
}

}  // namespace
