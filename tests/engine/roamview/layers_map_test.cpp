// The layers map of a run: the layers each extraction task names, and the
// data-set numbers of the tasks that share a Kvo file.
#include <gtest/gtest.h>

#include "engine/roamview/Converter.h"
#include "engine/roamview/DocumentWriter.h"
#include "tests/engine/roamview/fakes.h"

namespace {

using roamview::CLayersMap;
using roamview::SLayerInfo;

// Fills a map from a fake project and checks both lookups, then tests renumbering on hand-made
// entries and the name and path helpers on their own. Only the first test goes through the DDA
// fakes, so it also checks the reference count.
TEST(LayersMapTest, LayerListsAndLookups) {
    rvtest::ExtractionTask task;  // outlives the project, which releases it
    rvtest::Project project;
    task.source = u"C:\\data\\rivers.shp";
    task.output = u"D:\\out\\rivers";
    task.properties.values = {{u"TASK_LAYERS", u" Roads; Rivers;;Lakes"}};
    project.AddTask(&task);
    CLayersMap map;
    map.Fill(&project);
    // Two entries, not three: the empty item between the semicolons ends the list, so Lakes is
    // never read.
    ASSERT_EQ(map.Entries().size(), 2u);
    EXPECT_EQ(map.Entries()[0].layerName, u"Roads");
    EXPECT_EQ(map.Entries()[1].layerName, u"Rivers");
    EXPECT_EQ(map.Entries()[1].dataSetName, u"rivers.shp");
    EXPECT_EQ(map.Entries()[1].kvoFile, u"D:\\out\\rivers.kvo");
    EXPECT_EQ(map.Entries()[1].dataSetIndex, 1);  // GENSHAPES not "TRUE"

    SLayerInfo found;
    EXPECT_TRUE(map.FindByFile(u" rivers ", u"RIVERS.KVO", &found));  // trimmed, case ignored
    EXPECT_EQ(found.layerName, u"Rivers");
    EXPECT_FALSE(map.FindByFile(u"Lakes", u"rivers.kvo", &found));
    // The title is the file name without folder and extension, so Rivers.dbf matches rivers.shp.
    EXPECT_TRUE(map.FindByDataSet(u"Roads", u"E:/other/Rivers.dbf", &found));  // titles compared
    EXPECT_FALSE(map.FindByDataSet(u"Roads", u"roads", &found));
    // One from construction plus one from AddTask, so Fill has released what it got from GetTask.
    EXPECT_EQ(task.refs, 2);  // the project's reference only
}

// Distinct indexes are packed to 1, 2 and so on in ascending order, and equal ones stay equal: 3,
// 3, 7 becomes 1, 1, 2.
TEST(LayersMapTest, SharedKvoFilesAreRenumbered) {
    struct Case {
        std::vector<std::pair<const char16_t*, int>> in;  // layer, SHAPEFIELD + 1
        std::vector<std::pair<const char16_t*, int>> out;
    } cases[] = {
        // The entry that had index 2 comes first with index 1.
        {{{u"A", 4}, {u"B", 2}}, {{u"B", 1}, {u"A", 2}}},
        {{{u"A", 3}, {u"B", 3}, {u"C", 7}}, {{u"A", 1}, {u"B", 1}, {u"C", 2}}},
        {{{u"A", 5}}, {{u"A", 1}}},
    };
    for (const auto& c : cases) {
        CLayersMap map;
        for (auto [name, index] : c.in) map.Append({name, u"d.shp", u"D:\\out\\d.kvo", index});
        map.Renumber();
        // Must be an ASSERT, since the loop below indexes Entries() by the expected size.
        ASSERT_EQ(map.Entries().size(), c.out.size());
        for (size_t i = 0; i < c.out.size(); ++i) {
            EXPECT_EQ(map.Entries()[i].layerName, c.out[i].first) << i;
            EXPECT_EQ(map.Entries()[i].dataSetIndex, c.out[i].second) << i;
        }
    }
}

TEST(LayersMapTest, DataSetNumberOfAClassName) {
    // Trailing digits plus one, or 1 when there are none or nothing precedes them, as with "5";
    // too large a number stops at the int maximum.
    const std::pair<const char16_t*, int> cases[] = {
        {u"roads_10", 11}, {u"roads_1", 2}, {u"roads", 1}, {u"r0", 1}, {u"r5", 6}, {u"5", 1}, {u"", 1}, {u"a99999999999", 0x7FFFFFFF},
    };
    for (auto [name, n] : cases) EXPECT_EQ(roamview::DataSetNumberOfName(name), n) << n;
}

TEST(LayersMapTest, PathHelpers) {
    using namespace roamview;
    EXPECT_EQ(FileNamePart(u"C:/maps/city.dyx"), u"city.dyx");
    // A drive colon ends the folder part just as a slash does.
    EXPECT_EQ(FileNamePart(u"C:city"), u"city");
    EXPECT_EQ(WithoutExtension(u"C:\\maps\\city"), u"C:\\maps\\city");
    // The dot belongs to the folder, so nothing is cut.
    EXPECT_EQ(WithoutExtension(u"C:\\a.b\\city"), u"C:\\a.b\\city");
    EXPECT_EQ(WithoutExtension(u"city.x.dyx"), u"city.x");
    // Slashes become backslashes, "." goes, ".." removes the folder before it, and the closing
    // separator is dropped.
    EXPECT_EQ(CanonicalFolder(u"D:/out/./a/../"), u"D:\\out");
    EXPECT_EQ(CanonicalFolder(u"\\out\\b\\..\\c\\"), u"\\out\\c");
}

}  // namespace
