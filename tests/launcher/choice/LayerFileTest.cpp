/*
 * Runs AnalyzeLayerFile on a sample file and on files written to a temporary folder, checking its
 * result and the verdicts it leaves behind.
 */
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "launcher/choice/LayerFile.h"
#include "tests/support/TempDir.h"

namespace {

// The groups are closed again, so the text is well formed at any depth and only the depth can make
// it fail.
std::string NestedGroups(int depth) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<layerfile version=\"1\">";
    for (int i = 0; i < depth; ++i) s += "<group name=\"g\" visible=\"true\" minScale=\"0\" maxScale=\"0\">";
    s += "<rasterlayer name=\"r\" visible=\"true\" minScale=\"0\" maxScale=\"0\" file=\"x.tif\"/>";
    for (int i = 0; i < depth; ++i) s += "</group>";
    return s + "</layerfile>\n";
}

TEST(AnalyzeLayerFile, ReadsTheFileAndKeepsTheStartingVerdicts) {
    launcher::LayerVerdicts v;
    std::string error;
    EXPECT_TRUE(launcher::AnalyzeLayerFile(QUILLON_TEST_DATA_DIR "/mapdocs/roads.lyr", v, &error)) << error;
    EXPECT_FALSE(v.usesGlobe);
    EXPECT_TRUE(v.mapCompatible);

    testsupport::TempDir dir("analyze-layer");
    std::ofstream(dir.File("groups.lyr")) << NestedGroups(100);
    EXPECT_TRUE(launcher::AnalyzeLayerFile(dir.File("groups.lyr"), v, &error)) << error;
    for (const char* name : {"deep.lyr", "bad.lyr"}) {
        // The first letter picks the content: "deep.lyr" gets 5000 groups, "bad.lyr" a tag that is
        // cut off.
        std::ofstream(dir.File(name)) << (name[0] == 'd' ? NestedGroups(5000) : std::string("<layerfile"));
        error.clear();
        // Called without an error string here, which is optional. The verdicts carry over from the
        // earlier calls and must still hold their starting values.
        EXPECT_FALSE(launcher::AnalyzeLayerFile(dir.File(name), v)) << name;
        EXPECT_TRUE(v.mapCompatible);
        EXPECT_FALSE(v.usesGlobe);
    }
    EXPECT_FALSE(launcher::AnalyzeLayerFile(dir.File("missing.lyr"), v, &error));
}

}  // namespace
